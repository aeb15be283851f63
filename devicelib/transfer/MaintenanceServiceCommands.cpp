/*
 * Each command is one exchange on the serial port: stale input is dropped, one extended packet
 * goes out, and the answer is judged before any value from it reaches the caller. Requests that
 * expect only an acknowledgement go through acknowledged(), except the PIN, whose frame has to be
 * wiped. Requests that return data read the header first to learn how many bytes follow, or, for
 * the clock, a whole answer of fixed size. A wrong answer ends in an exception whose text begins
 * with the caller's class name.
 */
#include "devicelib/transfer/MaintenanceServiceCommands.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "devicelib/core/ExtendedPacket.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/CodePage.h"
#include "devicelib/platform/Text.h"
#include "devicelib/port/SerialPort.h"
#include "devicelib/transfer/DeviceFileName.h"
#include "devicelib/transfer/MaintenanceSecretBytes.h"

namespace ZoDor {
namespace {

using Commands = MaintenanceServiceCommands;
using Packet = ExtendedPacket;

// Sends a request without data and reads the acknowledgement; the input is cleared after it
// either way. False when the answer is not the acknowledgement.
bool acknowledged(SerialPort& port, std::uint8_t deviceType, std::uint8_t command,
                  std::span<const std::uint8_t> data = {}) {
    // Bytes left from an earlier exchange would otherwise be read as the start of this answer.
    port.clearBuffers();
    Packet::send(port, deviceType, command, data);
    const Packet::Answer answer = Packet::read(port, Packet::kAckSize);
    // Cleared before the answer is judged, so that the rest of a longer, unexpected answer cannot
    // reach the next command.
    port.clearBuffers();
    return Packet::isAcknowledgement(answer);
}

// An answer that held the PIN, wiped when it goes.
struct SecretAnswer {
    // Moves the bytes out of the answer into the wiping holder, so that no second copy of the PIN
    // is made.
    explicit SecretAnswer(Packet::Answer read)
        : received(read.received), bytes(std::move(read.bytes)) {}

    std::size_t received;
    MaintenanceSecretBytes bytes;
};

}  // namespace

void Commands::setBluetoothPin(SerialPort& port, std::uint8_t deviceType,
                               std::wstring_view className, std::wstring_view pin) {
    const std::wstring prefix = operationPrefix(className, L"setBluetoothPin");
    // Cut at the NUL before counting, so that characters behind it are neither sent nor part of
    // the checksum.
    pin = DeviceFileName::untilNul(pin);
    const std::size_t n = std::min(pin.size(), kMaxPinChars);

    MaintenanceSecretBytes data;
    // Room for the checksum and the whole PIN: growing later would free a buffer that still holds
    // PIN bytes.
    data.bytes().reserve(n + 1);
    // Holds the place of the checksum, which is known only after the loop.
    data.bytes().push_back(0);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto byte = static_cast<std::uint8_t>(pin[i] & 0xFF);
        data.bytes().push_back(byte);
        sum = static_cast<std::uint8_t>(sum + byte);
    }
    // For the PIN "12" the sum is 0x31 + 0x32 = 0x63 and the checksum 0x9D, together 0x100. An
    // empty PIN has sum 0, and the cast turns 0x100 into 0.
    data.bytes()[0] = static_cast<std::uint8_t>(0x100 - sum);

    port.clearBuffers();
    {
        // The built frame contains the PIN too. The inner scope wipes it as soon as it is written,
        // before the wait for the answer, and also when writing throws.
        const MaintenanceSecretBytes frame(
            Packet::build(deviceType, kSetBluetoothPin, data.bytes()));
        port.writeBuffer(frame.bytes().data(), static_cast<std::uint32_t>(frame.bytes().size()));
    }
    const Packet::Answer answer = Packet::read(port, Packet::kAckSize);
    port.clearBuffers();
    if (!Packet::isAcknowledgement(answer)) {
        raise<ErrorOnSettingBluetoothPin>({prefix, kPinNotSetText});
    }
}

void Commands::getBluetoothPin(SerialPort& port, std::uint8_t deviceType,
                               std::wstring_view className, wchar_t* buffer, std::size_t capacity) {
    // With capacity 0 the exchange still runs, but the length test below can never pass, so the
    // null pointer is not written through.
    if (buffer == nullptr) {
        capacity = 0;
    }
    // Empty from the start: a failure, or a PIN that does not fit, leaves it so. The PIN is
    // copied last, when nothing can fail any more.
    copyBounded(buffer, capacity, L"");
    const std::wstring prefix = operationPrefix(className, L"getBluetoothPin");
    port.clearBuffers();
    Packet::send(port, deviceType, kGetBluetoothPin);
    const std::optional<std::uint8_t> length =
        Packet::readHeader(port, deviceType, kGetBluetoothPin);
    if (!length) {
        raise<ErrorOnReceivingBluetoothPin>({prefix, kPinWrongAnswerText});
    }
    // The PIN (L - 1 bytes) and the end byte.
    const SecretAnswer rest(Packet::read(port, *length));
    // A length of 0 has to be refused here, since the subtraction below would wrap round to a huge
    // count.
    if (*length == 0 || rest.received < *length) {
        raise<ErrorOnReceivingBluetoothPin>({prefix, kPinWrongSizeText});
    }
    // The length counts the end byte, whose place the terminator takes: a length of 5 means four
    // characters and needs a capacity of at least 5.
    if (*length <= capacity) {
        const std::size_t pinChars = *length - 1U;
        for (std::size_t i = 0; i < pinChars; ++i) {
            buffer[i] = widenByte(rest.bytes.bytes()[i]);
        }
        buffer[pinChars] = L'\0';
    }
}

void Commands::requestBatteryInfo(SerialPort& port, std::uint8_t deviceType,
                                  std::wstring_view className, BatteryInfo* info) {
    const std::wstring prefix = operationPrefix(className, L"requestBatteryInfo");
    if (info == nullptr) {
        raise<ErrorOnReceivingBatteryInfo>({prefix, kBatteryParameterText});
    }
    port.clearBuffers();
    Packet::send(port, deviceType, kBatteryInfo);
    const std::optional<std::uint8_t> length = Packet::readHeader(port, deviceType, kBatteryInfo);
    if (!length) {
        raise<ErrorOnReceivingBatteryInfo>({prefix, kBatteryWrongAnswerText});
    }
    const Packet::Answer frame = Packet::read(port, *length);
    // An announced length of 20 with 17 bytes received passes. An announced length of 5 with five
    // received passes here too, but is refused by the next test.
    const bool wholeFrame = frame.received == *length || frame.received == kBatteryFrameSize;
    // Fewer than the seven bytes the numbers come from cannot be taken, whatever L says.
    if (!wholeFrame || frame.received < kBatteryDataBytes) {
        raise<ErrorOnReceivingBatteryInfo>({prefix, kBatteryFrameSizeText});
    }
    const auto& b = frame.bytes;
    // The record is written only after all checks, so a failure leaves the caller's values as they
    // were. Both two-byte numbers arrive high byte first: 0x01, 0x2C gives 300.
    info->value1 = static_cast<std::uint16_t>((b[0] << 8) | b[1]);
    info->value2 = static_cast<std::uint16_t>((b[2] << 8) | b[3]);
    info->value3 = b[4];
    info->value4 = b[5];
    info->value5 = b[6];
}

void Commands::startBatteryTestMode(SerialPort& port, std::uint8_t deviceType,
                                    std::wstring_view className) {
    if (!acknowledged(port, deviceType, kBatteryTestMode)) {
        raise<ErrorStartingBatteryTestMode>(
            {operationPrefix(className, L"startBatteryTestMode"), kTestModeText});
    }
}

void Commands::setRealTimeClock(SerialPort& port, std::uint8_t deviceType,
                                std::wstring_view className, const DeviceDateTime& dateTime) {
    // The length byte counts the end byte as well, hence seven data bytes for a length of 8. The
    // year 2024 (0x07E8) goes out as 0xE8, 0x07, the reverse of the order in which
    // getRealTimeClock reads it.
    const std::uint8_t date[kClockLength - 1] = {static_cast<std::uint8_t>(dateTime.year & 0xFF),
                                                 static_cast<std::uint8_t>(dateTime.year >> 8),
                                                 dateTime.month,
                                                 dateTime.day,
                                                 dateTime.hour,
                                                 dateTime.minute,
                                                 dateTime.second};
    if (!acknowledged(port, deviceType, kSetClock, date)) {
        raise<ErrorOnSettingDateTime>(
            {operationPrefix(className, L"setRealTimeClock"), kClockNotSetText});
    }
}

void Commands::getRealTimeClock(SerialPort& port, std::uint8_t deviceType,
                                std::wstring_view className, DeviceDateTime* dateTime) {
    if (dateTime == nullptr) {
        return;
    }
    // Hour, minute and second are not reset, so after a failure they still hold what the caller
    // had in them; a zero month or day is the sign that no date came.
    dateTime->year = 0;
    dateTime->month = 0;
    dateTime->day = 0;
    port.clearBuffers();
    Packet::send(port, deviceType, kGetClock);
    const Packet::Answer answer = Packet::read(port, kClockAnswerSize);
    // Completeness is tested first; with all 12 bytes present, the indexes up to 10 below stay
    // inside the answer.
    if (!answer.complete() || Packet::parseHeader(answer, deviceType, kGetClock) != kClockLength) {
        raise<ErrorOnReceivingDateTime>(
            {operationPrefix(className, L"getRealTimeClock"), kClockInvalidText});
    }
    const auto& b = answer.bytes;
    // The four header bytes come first, so the date starts at index 4: 0x07, 0xE8 gives 2024.
    // Index 11 is the end byte and is not evaluated.
    dateTime->year = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
    dateTime->month = b[6];
    dateTime->day = b[7];
    dateTime->hour = b[8];
    dateTime->minute = b[9];
    dateTime->second = b[10];
}

}  // namespace ZoDor
