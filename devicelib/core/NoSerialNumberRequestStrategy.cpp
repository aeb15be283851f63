/*
 * Refuses every question about a serial number, for devices that cannot supply one. The exception
 * comes from the inherited serviceNotSupported, and isServiceSupported answers false for any code
 * without throwing.
 */
#include "devicelib/core/NoSerialNumberRequestStrategy.h"

namespace ZoDor {

std::wstring NoSerialNumberRequestStrategy::getSerialNumber() const {
    serviceNotSupported(L"NoSerialNumberRequestStrategy::getSerialNumber -- ");
}

void NoSerialNumberRequestStrategy::setSerialNumber(SerialPort&, std::wstring_view) {
    serviceNotSupported(L"NoSerialNumberRequestStrategy::setSerialNumber -- ");
}

// Throws rather than return false, which would claim that a number was looked at and found
// invalid.
bool NoSerialNumberRequestStrategy::hasValidSerialNumber() const {
    serviceNotSupported(L"NoSerialNumberRequestStrategy::hasValidSerialNumber ");
}

bool NoSerialNumberRequestStrategy::hasDefaultSerialNumber() const {
    serviceNotSupported(L"NoSerialNumberRequestStrategy::hasDefaultSerialNumber ");
}

int NoSerialNumberRequestStrategy::getDeliveryYear() const {
    serviceNotSupported(L"NoSerialNumberRequestStrategy::getDeliveryYear -- ");
}

bool NoSerialNumberRequestStrategy::isServiceSupported(int) const { return false; }

std::unique_ptr<SerialNumberRequestStrategy> NoSerialNumberRequestStrategy::clone() const {
    return std::make_unique<NoSerialNumberRequestStrategy>();
}

}  // namespace ZoDor
