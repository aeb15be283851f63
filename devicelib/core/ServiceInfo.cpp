/*
 * Converts the service-information record to and from its fixed 20-byte stream. Reading checks the
 * whole stream before it assigns a field, so a rejected stream leaves the record as it was. Both
 * directions share the offsets and bit masks below, and a change to the layout has to keep them in
 * step.
 */
#include "devicelib/core/ServiceInfo.h"

#include "devicelib/core/error/ServiceInfoException.h"

namespace ZoDor {

namespace {

constexpr std::wstring_view kReadPrefix = L"ServiceInfo::readObject() -- ";

// Byte offsets of the stream.
constexpr std::size_t kCode = 0;
// The number travels low byte first: 0x34, 0x12 reads as 0x1234.
constexpr std::size_t kNumberLow = 1;
constexpr std::size_t kNumberHigh = 2;
constexpr std::size_t kDate1 = 3;
constexpr std::size_t kValue5 = 5;
constexpr std::size_t kDate2 = 6;
constexpr std::size_t kDate3 = 8;
constexpr std::size_t kDate4 = 10;
constexpr std::size_t kValue12 = 12;
constexpr std::size_t kDate5 = 13;
constexpr std::size_t kBits = 15;
// Bytes 16 to 19 must be zero; readObject rejects a stream in which one of them is not.
constexpr std::size_t kReservedFirst = 16;

constexpr std::uint8_t kFlagBit = 0x01;
constexpr std::uint8_t kState1Bit = 0x02;
constexpr std::uint8_t kState2Bit = 0x04;

ServiceDate readDate(const std::uint8_t* at) {
    ServiceDate date;
    date.setMonth(at[0]);
    // Sets the year outright, whatever setMonth did to it, so the year byte alone decides the
    // year.
    date.setYear(at[1]);
    return date;
}

std::optional<ServiceDate> readOptionalDate(const std::uint8_t* at) {
    // A month byte of 0 marks an absent date; its year byte is then ignored. date1 does not take
    // this path because it is always present.
    if (at[0] == 0) {
        return std::nullopt;
    }
    return readDate(at);
}

void writeDate(std::uint8_t* at, const std::optional<ServiceDate>& date) {
    if (!date) {
        at[0] = 0;
        at[1] = 0;
        return;
    }
    at[0] = static_cast<std::uint8_t>(date->getMonth() & 0xFF);
    at[1] = date->getYearCode();
}

}  // namespace

void ServiceInfo::readObject(const std::uint8_t* bytes, std::size_t length) {
    // Must precede every access to the bytes. A longer buffer is accepted, and what follows byte
    // 19 is not looked at.
    if (bytes == nullptr || length < kStreamSize) {
        raise<WrongStreamSize>({kReadPrefix, L"Wrong size of stream for reading data"});
    }
    bool corrupted = bytes[kCode] == 0;
    for (std::size_t i = kReservedFirst; i < kStreamSize; ++i) {
        corrupted = corrupted || bytes[i] != 0;
    }
    if (corrupted) {
        raise<ServiceInfoCorrupted>({kReadPrefix, L"Serviceinformation is corrupted"});
    }

    code = bytes[kCode];
    number = static_cast<std::uint16_t>(bytes[kNumberLow] | (bytes[kNumberHigh] << 8));
    date1 = readDate(bytes + kDate1);
    value5 = bytes[kValue5];
    date2 = readOptionalDate(bytes + kDate2);
    date3 = readOptionalDate(bytes + kDate3);
    date4 = readOptionalDate(bytes + kDate4);
    value12 = bytes[kValue12];
    date5 = readOptionalDate(bytes + kDate5);
    const std::uint8_t bits = bytes[kBits];
    flag = (bits & kFlagBit) != 0;
    // The 0x02 bit wins when both state bits are set. A byte of 0x05 gives flag true and state 2;
    // the remaining bits are ignored.
    state = (bits & kState1Bit) != 0 ? 1 : (bits & kState2Bit) != 0 ? 2 : 0;
}

ServiceInfo::Stream ServiceInfo::writeObject() const {
    // The zero fill supplies the reserved bytes that readObject insists on.
    Stream stream{};
    stream[kCode] = code;
    stream[kNumberLow] = static_cast<std::uint8_t>(number & 0xFF);
    stream[kNumberHigh] = static_cast<std::uint8_t>(number >> 8);
    writeDate(stream.data() + kDate1, date1);
    stream[kValue5] = value5;
    writeDate(stream.data() + kDate2, date2);
    writeDate(stream.data() + kDate3, date3);
    writeDate(stream.data() + kDate4, date4);
    stream[kValue12] = value12;
    writeDate(stream.data() + kDate5, date5);
    std::uint8_t bits = flag ? kFlagBit : 0;
    if (state == 1) {
        // A state other than 1 or 2 sets neither bit and so reads back as 0.
        bits |= kState1Bit;
    } else if (state == 2) {
        bits |= kState2Bit;
    }
    stream[kBits] = bits;
    return stream;
}

}  // namespace ZoDor
