/*
 * Stands in where a device offers no maintenance services: the operations hand their own name to
 * serviceNotSupported and do not use the port. The two yes-or-no queries about family and service
 * support answer false instead, so callers can ask first without an error.
 */
#include "devicelib/core/NoDeviceMaintenanceStrategy.h"

namespace ZoDor {

void NoDeviceMaintenanceStrategy::receiveBrailleTable(
    SerialPort&, std::span<const std::uint8_t, kBrailleTableSize>, std::wstring_view, int, bool) {
    serviceNotSupported(L"NoDeviceMaintenanceStrategy::receiveBrailleTable -- ");
}

// The output references are left untouched.
void NoDeviceMaintenanceStrategy::getUsedBrailleTables(SerialPort&, int&, int&) {
    serviceNotSupported(L"NoDeviceMaintenanceStrategy::getUsedBrailleTables -- ");
}

void NoDeviceMaintenanceStrategy::activateBrailleTable(SerialPort&, std::uint8_t) {
    serviceNotSupported(L"NoDeviceMaintenanceStrategy::activateBrailleTable -- ");
}

void NoDeviceMaintenanceStrategy::getBrailleTablesNames(SerialPort&, BrailleTablesNames&) {
    serviceNotSupported(L"NoDeviceMaintenanceStrategy::getBrailleTablesNames -- ");
}

void NoDeviceMaintenanceStrategy::deleteFlash(SerialPort&) {
    serviceNotSupported(L"NoDeviceMaintenanceStrategy::deleteFlash -- ");
}

void NoDeviceMaintenanceStrategy::doFactoryReset(SerialPort&) {
    serviceNotSupported(L"NoDeviceMaintenanceStrategy::doFactoryReset -- ");
}

// A plain answer, not an error: KestrixDevice::isBrailleSystemFamily forwards here and must work
// for any device.
bool NoDeviceMaintenanceStrategy::isBrailleSystemFamily() const { return false; }

void NoDeviceMaintenanceStrategy::setBluetoothPin(SerialPort&, std::wstring_view) {
    serviceNotSupported(L"NoDeviceMaintenanceStrategy::setBluetoothPin -- ");
}

void NoDeviceMaintenanceStrategy::getBluetoothPin(SerialPort&, wchar_t* buffer,
                                                  std::size_t capacity) {
    // The caller's buffer holds the empty text whenever the operation fails.
    if (buffer != nullptr && capacity > 0) {
        // Has to come before serviceNotSupported, which does not come back. The test above allows
        // a null buffer or a capacity of 0, where there is no room even for the terminator.
        buffer[0] = L'\0';
    }
    serviceNotSupported(L"NoDeviceMaintenanceStrategy::getBluetoothPin -- ");
}

void NoDeviceMaintenanceStrategy::requestBatteryInfo(SerialPort&, BatteryInfo*) {
    serviceNotSupported(L"NoDeviceMaintenanceStrategy::requestBatteryInfo -- ");
}

void NoDeviceMaintenanceStrategy::startBatteryTestMode(SerialPort&) {
    serviceNotSupported(L"NoDeviceMaintenanceStrategy::startBatteryTestMode -- ");
}

void NoDeviceMaintenanceStrategy::setRealTimeClock(SerialPort&, const DeviceDateTime&) {
    serviceNotSupported(L"NoDeviceMaintenanceStrategy::setRealTimeClock -- ");
}

void NoDeviceMaintenanceStrategy::getRealTimeClock(SerialPort&, DeviceDateTime*) {
    serviceNotSupported(L"NoDeviceMaintenanceStrategy::getRealTimeClock -- ");
}

// There is no return statement although the result is bool, so this relies on serviceNotSupported
// never returning. A caller gets the error, not false.
bool NoDeviceMaintenanceStrategy::isMassStorageProtocolActive(SerialPort&) {
    serviceNotSupported(L"NoDeviceMaintenanceStrategy::isMassStorageProtocolActive -- ");
}

void NoDeviceMaintenanceStrategy::lockMassStorageProtocol(SerialPort&) {
    serviceNotSupported(L"NoDeviceMaintenanceStrategy::lockMassStorageProtocol -- ");
}

// Fails like the lock operation, so with this strategy neither half of the pair reaches the
// device.
void NoDeviceMaintenanceStrategy::releaseMassStorageProtocol(SerialPort&) {
    serviceNotSupported(L"NoDeviceMaintenanceStrategy::releaseMassStorageProtocol -- ");
}

// False for every code, in line with the operations above, which all refuse.
bool NoDeviceMaintenanceStrategy::isServiceSupported(int) const { return false; }

// Builds a fresh object and carries nothing over from this one; the caller owns the result.
std::unique_ptr<DeviceMaintenanceStrategy> NoDeviceMaintenanceStrategy::clone() const {
    return std::make_unique<NoDeviceMaintenanceStrategy>();
}

}  // namespace ZoDor
