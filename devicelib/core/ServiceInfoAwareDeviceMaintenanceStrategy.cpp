#include "devicelib/core/ServiceInfoAwareDeviceMaintenanceStrategy.h"

#include <algorithm>
#include <array>

#include "devicelib/core/ExtendedPacket.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/port/SerialPort.h"

namespace ZoDor {

namespace {

constexpr std::uint8_t kWriteRecord = 0x30;
constexpr std::uint8_t kReadRecord = 0x31;

// A device that cannot deliver its record answers with 0xFE (or its type code) first.
constexpr std::uint8_t kRefusal = 0xFE;
// The answer: 4 header bytes, the 20-byte record, the end byte; read as 2, then up to 23.
constexpr std::size_t kFirstRead = 2;
constexpr std::size_t kRestRead = 23;
constexpr std::size_t kMinAnswer = 5;
constexpr std::size_t kRecordOffset = 4;

}  // namespace

void ServiceInfoAwareDeviceMaintenanceStrategy::receiveServiceInformation(SerialPort& port,
                                                                          const ServiceInfo& info) {
    const ServiceInfo::Stream record = info.writeObject();
    port.clearBuffers();
    // Header bytes one by one, the record as one block: over USB-HID every write is a
    // report of its own, so this split is part of the exchange.
    port.writeByte(ExtendedPacket::kStart);
    port.writeByte(deviceType_);
    port.writeByte(static_cast<std::uint8_t>(record.size() + 1));
    port.writeByte(kWriteRecord);
    port.writeBuffer(record.data(), static_cast<std::uint32_t>(record.size()));
    port.writeByte(ExtendedPacket::kEnd);

    const ExtendedPacket::Answer answer = ExtendedPacket::read(port, ExtendedPacket::kAckSize);
    const auto expected = ExtendedPacket::acknowledgement(deviceType_);
    if (!answer.complete() || !std::equal(expected.begin(), expected.end(), answer.bytes.begin())) {
        throw ServiceInfoNotSent();
    }
}

void ServiceInfoAwareDeviceMaintenanceStrategy::sendServiceInformation(SerialPort& port,
                                                                       ServiceInfo& info) {
    port.clearBuffers();
    ExtendedPacket::send(port, deviceType_, kReadRecord);

    std::array<std::uint8_t, kFirstRead + kRestRead> answer{};
    const std::size_t first =
        std::min<std::size_t>(port.readBuffer(answer.data(), kFirstRead), kFirstRead);
    if (first == 0) {
        throw CannotReadFromPortException();
    }
    if (answer[0] == kRefusal || answer[0] == deviceType_) {
        port.clearBuffers();
        throw ServiceInfoNotReceived();
    }
    // The rest goes right after what arrived, so that a short first read cannot shift it.
    const std::size_t rest = std::min<std::size_t>(
        port.readBuffer(answer.data() + first, static_cast<std::uint32_t>(kRestRead)), kRestRead);
    const std::size_t total = first + rest;
    if (total < kMinAnswer || answer[0] != ExtendedPacket::kStart || answer[1] != deviceType_ ||
        answer[3] != kReadRecord || answer[total - 1] != ExtendedPacket::kEnd) {
        throw ServiceInfoNotReceived();
    }
    info.readObject(answer.data() + kRecordOffset, total - kRecordOffset - 1);
}

bool ServiceInfoAwareDeviceMaintenanceStrategy::isServiceSupported(int code) const {
    return code == ServiceCode::kServiceInformation;
}

std::unique_ptr<ServiceInfoMaintenanceStrategy> ServiceInfoAwareDeviceMaintenanceStrategy::clone()
    const {
    return std::make_unique<ServiceInfoAwareDeviceMaintenanceStrategy>(*this);
}

}  // namespace ZoDor
