/*
 * Reads and writes a device's serial number in extended packets and keeps the last known number in
 * serialNumber_. requestFromDevice has to run first, or setSerialNumber succeed, because the
 * getters work on the kept text and never talk to the device. A failed read shows up later, as an
 * empty number that makes getSerialNumber throw.
 */
#include "devicelib/core/PacketSerialNumberRequestStrategy.h"

#include <vector>

#include "devicelib/core/ExtendedPacket.h"
#include "devicelib/core/SerialNumberText.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/CodePage.h"
#include "devicelib/port/SerialPort.h"

namespace ZoDor {

namespace {

constexpr std::uint8_t kReadSerialNumber = 0x41;
constexpr std::uint8_t kWriteSerialNumber = 0x40;

}  // namespace

std::uint8_t PacketSerialNumberRequestStrategy::checksum(std::span<const std::uint8_t> serial) {
    std::uint8_t sum = 0;
    for (std::uint8_t byte : serial) {
        sum = static_cast<std::uint8_t>(sum + byte);
    }
    // For the bytes 0x31 and 0x32 the sum is 0x63 and the result 0x9D. A sum of 0 gives 0x100,
    // which the cast turns into 0.
    return static_cast<std::uint8_t>(0x100 - sum);
}

void PacketSerialNumberRequestStrategy::requestFromDevice(SerialPort& port) {
    // Emptied first, so that each early return below leaves no number from an earlier read.
    serialNumber_ = std::wstring_view{};
    try {
        // Bytes left over from an earlier exchange would otherwise be read as the header.
        port.clearBuffers();
        ExtendedPacket::send(port, deviceType_, kReadSerialNumber);
        const std::optional<std::uint8_t> length =
            ExtendedPacket::readHeader(port, deviceType_, kReadSerialNumber);
        // The number and the end byte: at most 40 bytes, and never nothing.
        if (!length || *length == 0 || *length > kMaxSerialChars) {
            return;
        }
        const ExtendedPacket::Answer body = ExtendedPacket::read(port, *length);
        // The last byte must be the end byte: with a length byte one short, the last digit
        // of the number would pass for it.
        if (!body.complete() || body.bytes.back() != ExtendedPacket::kEnd) {
            return;
        }
        std::wstring serial;
        // Stops before the end byte: a length of 9 yields 8 characters. A length of 1 yields an
        // empty number.
        for (std::size_t i = 0; i + 1 < body.bytes.size(); ++i) {
            serial.push_back(widenByte(body.bytes[i]));
        }
        serialNumber_ = serial;
    } catch (const KxException&) {
        serialNumber_ = std::wstring_view{};
        throw;
    }
}

std::wstring PacketSerialNumberRequestStrategy::getSerialNumber() const {
    // Empty means not read yet or read without success; both are reported as an unsupported
    // service, although isServiceSupported says true.
    if (serialNumber_.empty()) {
        serviceNotSupported(prefix(L"getSerialNumber"));
    }
    return serialNumber_.str();
}

void PacketSerialNumberRequestStrategy::setSerialNumber(SerialPort& port,
                                                        std::wstring_view serialNumber) {
    const std::wstring_view kept = serialNumber.substr(0, kMaxSerialChars);
    std::vector<std::uint8_t> bytes;
    for (wchar_t c : kept) {
        // Only the low byte survives: 0x0142 is sent as 0x42, while the kept number holds the full
        // character.
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    }
    std::vector<std::uint8_t> data;
    // The checksum goes ahead of the characters and covers them alone.
    data.push_back(checksum(bytes));
    data.insert(data.end(), bytes.begin(), bytes.end());

    port.clearBuffers();
    ExtendedPacket::send(port, deviceType_, kWriteSerialNumber, data);
    const ExtendedPacket::Answer answer = ExtendedPacket::read(port, ExtendedPacket::kAckSize);
    if (!ExtendedPacket::isAcknowledgement(answer)) {
        throw ErrorOnSettingSerialNumber(prefix(L"setSerialNumber"));
    }
    // Must stay after the acknowledgement check, so that a refused write leaves the old number in
    // place.
    serialNumber_ = kept;
}

bool PacketSerialNumberRequestStrategy::hasValidSerialNumber() const {
    return SerialNumberText::isValid(serialNumber_.view());
}

bool PacketSerialNumberRequestStrategy::hasDefaultSerialNumber() const {
    const std::wstring_view defaultSerial = defaultSerialNumber();
    // A model without a factory number never counts as having the default one, so the comparison
    // is skipped.
    return !defaultSerial.empty() &&
           SerialNumberText::matchesDefault(serialNumber_.view(), defaultSerial);
}

int PacketSerialNumberRequestStrategy::getDeliveryYear() const {
    return SerialNumberText::deliveryYear(serialNumber_.view());
}

bool PacketSerialNumberRequestStrategy::isServiceSupported(int code) const {
    return code == ServiceCode::kReadSerialNumber || code == ServiceCode::kWriteSerialNumber;
}

std::wstring PacketSerialNumberRequestStrategy::prefix(std::wstring_view operation) const {
    return composeMessage({className(), L"::", operation, L" -- "});
}

}  // namespace ZoDor
