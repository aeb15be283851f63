/*
 * Reads the serial number from the device with a fixed request, a limited number of attempts and
 * an answer of fixed length, and keeps it for getSerialNumber(). Setting a number and asking for
 * the delivery year are reported as unsupported services.
 */
#include "devicelib/core/VellixSerialNumberRequestStrategy.h"

#include <array>

#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/CodePage.h"
#include "devicelib/port/SerialPort.h"

namespace ZoDor {

namespace {

constexpr std::array<std::uint8_t, 2> kSerialRequest = {0x05, 0x05};

}  // namespace

void VellixSerialNumberRequestStrategy::requestFromDevice(SerialPort& port) {
    // Forgets an earlier number first, so that a failed request cannot leave an old one behind.
    serialNumber_ = std::wstring_view{};
    try {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            // Repeated for each attempt, so that a retry does not start with remains of the
            // previous one.
            port.clearBuffers();
            port.writeBuffer(kSerialRequest.data(),
                             static_cast<std::uint32_t>(kSerialRequest.size()));
            std::array<std::uint8_t, kSerialChars> answer{};
            // Only a full answer counts; a shorter one leads to the next attempt, and after the
            // last the number stays empty.
            if (port.readBuffer(answer.data(), kSerialChars) == kSerialChars) {
                std::wstring serial;
                for (std::uint8_t byte : answer) {
                    serial.push_back(widenByte(byte));
                }
                serialNumber_ = serial;
                return;
            }
        }
    } catch (const KxException&) {
        // The try block encloses the loop, so a KxException ends all attempts and shows only as an
        // empty number.
        serialNumber_ = std::wstring_view{};
    }
}

std::wstring VellixSerialNumberRequestStrategy::getSerialNumber() const {
    return serialNumber_.str();
}

void VellixSerialNumberRequestStrategy::setSerialNumber(SerialPort&, std::wstring_view) {
    serviceNotSupported(L"VellixSerialNumberRequestStrategy::setSerialNumber ");
}

bool VellixSerialNumberRequestStrategy::hasValidSerialNumber() const { return true; }

bool VellixSerialNumberRequestStrategy::hasDefaultSerialNumber() const { return false; }

int VellixSerialNumberRequestStrategy::getDeliveryYear() const {
    serviceNotSupported(L"VellixSerialNumberRequestStrategy::getDeliveryYear ");
}

bool VellixSerialNumberRequestStrategy::isServiceSupported(int code) const {
    return code == ServiceCode::kReadSerialNumber;
}

std::unique_ptr<SerialNumberRequestStrategy> VellixSerialNumberRequestStrategy::clone() const {
    return std::make_unique<VellixSerialNumberRequestStrategy>(*this);
}

}  // namespace ZoDor
