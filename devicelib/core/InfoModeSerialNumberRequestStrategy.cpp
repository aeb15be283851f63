/*
 * Fetches a serial number from the device in a short byte exchange and keeps it as text.
 * requestFromDevice runs the whole exchange: handshake, one block read, the leave byte, then a
 * buffer clear. The other methods do not touch a port; they work from the stored text or give
 * fixed answers. An empty stored text means that no number was obtained, and getSerialNumber then
 * reports the service as not supported.
 */
#include "devicelib/core/InfoModeSerialNumberRequestStrategy.h"

#include <array>

#include "devicelib/core/SerialNumberText.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/CodePage.h"
#include "devicelib/port/SerialPort.h"

namespace ZoDor {

namespace {

constexpr std::uint8_t kEnterInfoMode = 0xAE;
constexpr std::uint8_t kInfoModeReady = 0x4F;  // "O"
constexpr std::array<std::uint8_t, 6> kInfoRequest = {'I', 'N', 'F', 'O', ' ', 'N'};
constexpr std::array<std::uint8_t, 5> kInfoAnswer = {'I', 'N', 'F', 'O', 'I'};
constexpr std::uint32_t kInfoBlockLength = 40;
constexpr std::uint8_t kLeaveInfoMode = 0xFF;

// Enters INFO mode; false when the device does not answer as expected. Port failures leave.
bool enterInfoMode(SerialPort& port) {
    // Replies are compared byte by byte, so a byte left over from earlier traffic would fail the
    // handshake.
    port.clearBuffers();
    port.writeByte(kEnterInfoMode);
    if (port.readByte() != kInfoModeReady) {
        return false;
    }
    port.writeBuffer(kInfoRequest.data(), static_cast<std::uint32_t>(kInfoRequest.size()));
    for (std::uint8_t expected : kInfoAnswer) {
        if (port.readByte() != expected) {
            return false;
        }
    }
    return true;
}

}  // namespace

void InfoModeSerialNumberRequestStrategy::requestFromDevice(SerialPort& port) {
    // Cleared first, so that a failed repeat request cannot leave the previous number in place.
    serialNumber_ = std::wstring_view{};
    try {
        if (enterInfoMode(port)) {
            // A failed block read is caught here and not by the outer handler, so the leave byte
            // below is still sent.
            try {
                // Bytes that do not arrive stay 0 and end the number.
                std::array<std::uint8_t, kInfoBlockLength> block{};
                port.readBuffer(block.data(), kInfoBlockLength);
                std::wstring serial;
                // Bytes '1', '2', '3', 0 give "123"; without a zero the loop stops at i = 12 and
                // bytes 12 to 39 are ignored.
                for (std::size_t i = 0; i < kMaxSerialChars && block[i] != 0; ++i) {
                    serial.push_back(widenByte(block[i]));
                }
                serialNumber_ = serial;
            } catch (const KxException&) {
                serialNumber_ = std::wstring_view{};
            }
        }
        // Sent after a refused handshake too, since the mismatch may come after the device has
        // reacted to the enter byte. If this write throws, a number already read is dropped.
        port.writeByte(kLeaveInfoMode);
    } catch (const KxException&) {
        serialNumber_ = std::wstring_view{};
        return;
    }
    try {
        port.clearBuffers();
    } catch (const KxException&) {
        // The number has arrived; a failure to discard what follows does not undo it.
    }
}

std::wstring InfoModeSerialNumberRequestStrategy::getSerialNumber() const {
    if (serialNumber_.empty()) {
        serviceNotSupported(L"InfoModeSerialNumberRequestStrategy::getSerialNumber -- ");
    }
    return serialNumber_.str();
}

void InfoModeSerialNumberRequestStrategy::setSerialNumber(SerialPort&, std::wstring_view) {
    serviceNotSupported(L"InfoModeSerialNumberRequestStrategy::setSerialNumber -- ");
}

bool InfoModeSerialNumberRequestStrategy::hasValidSerialNumber() const { return true; }

bool InfoModeSerialNumberRequestStrategy::hasDefaultSerialNumber() const { return false; }

int InfoModeSerialNumberRequestStrategy::getDeliveryYear() const {
    return SerialNumberText::deliveryYear(serialNumber_.view());
}

bool InfoModeSerialNumberRequestStrategy::isServiceSupported(int code) const {
    return code == ServiceCode::kReadSerialNumber;
}

// The copy carries the number already read, so cloning needs no port.
std::unique_ptr<SerialNumberRequestStrategy> InfoModeSerialNumberRequestStrategy::clone() const {
    return std::make_unique<InfoModeSerialNumberRequestStrategy>(*this);
}

}  // namespace ZoDor
