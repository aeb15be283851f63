/*
 * Finds out by one query whether the display is the Bluetooth variant. requestFromDevice checks
 * the fixed-size answer and stores the flag together with a mark that it is valid;
 * isBluetoothVersion reads only these two and causes no traffic.
 */
#include "devicelib/core/DiRevAzIsBluetoothVersionRequestStrategy.h"

#include "devicelib/core/ExtendedPacket.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/port/SerialPort.h"

namespace ZoDor {

namespace {

constexpr std::uint8_t kReadVariant = 0xC1;
constexpr std::size_t kVariantByte = 11;
constexpr std::uint8_t kBluetoothBits = 0x03;

}  // namespace

void DiRevAzIsBluetoothVersionRequestStrategy::requestFromDevice(SerialPort& port) {
    try {
        port.clearBuffers();
        ExtendedPacket::send(port, deviceType_, kReadVariant);
        const ExtendedPacket::Answer answer = ExtendedPacket::read(port, kAnswerSize);
        // The answer is read as one block, header included, so start byte, device type and command
        // are checked here at their frame offsets 0, 1 and 3.
        if (!answer.complete() || answer.at(0) != ExtendedPacket::kStart ||
            answer.at(1) != deviceType_ || answer.at(3) != kReadVariant) {
            return;
        }
        answered_ = true;
        // Either of the two low bits is enough: 0x06 & 0x03 gives 2, hence true, while 0x04 gives
        // 0, hence false.
        isBluetooth_ = (answer.at(kVariantByte) & kBluetoothBits) != 0;
    } catch (const KxException&) {
        answered_ = false;
        throw;
    }
}

bool DiRevAzIsBluetoothVersionRequestStrategy::isBluetoothVersion() const {
    if (!answered_) {
        serviceNotSupported(L"DiRevAzIsBluetoothVersionRequestStrategy::isBluetoothVersion -- ");
    }
    return isBluetooth_;
}

bool DiRevAzIsBluetoothVersionRequestStrategy::isServiceSupported(int code) const {
    return code == ServiceCode::kBluetoothVariant;
}

std::unique_ptr<IsBluetoothVersionRequestStrategy> DiRevAzIsBluetoothVersionRequestStrategy::clone()
    const {
    return std::make_unique<DiRevAzIsBluetoothVersionRequestStrategy>(*this);
}

}  // namespace ZoDor
