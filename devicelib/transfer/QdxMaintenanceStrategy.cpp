/*
 * Forwards the PIN and battery commands to the shared command class, adding the stored device-type
 * code and this class's name for the messages. The remaining device commands are overridden with
 * empty bodies, so that the inherited versions do not run.
 */
#include "devicelib/transfer/QdxMaintenanceStrategy.h"

#include "devicelib/transfer/MaintenanceServiceCodes.h"
#include "devicelib/transfer/MaintenanceServiceCommands.h"

namespace ZoDor {

using Strategy = QdxMaintenanceStrategy;
using Commands = MaintenanceServiceCommands;

// The flag changes no command here; it is only kept for its accessor and for clone().
Strategy::QdxMaintenanceStrategy(std::uint8_t deviceType, bool noProtocolVersion)
    : deviceType_(deviceType), noProtocolVersion_(noProtocolVersion) {}

void Strategy::receiveBrailleTable(SerialPort&, std::span<const std::uint8_t, kBrailleTableSize>,
                                   std::wstring_view, int, bool) {}

// Both numbers keep the values the caller gave them, so they should be initialised before the
// call.
void Strategy::getUsedBrailleTables(SerialPort&, int&, int&) {}

void Strategy::activateBrailleTable(SerialPort&, std::uint8_t) {}

void Strategy::getBrailleTablesNames(SerialPort&, BrailleTablesNames&) {}

void Strategy::setBluetoothPin(SerialPort& port, std::wstring_view pin) {
    Commands::setBluetoothPin(port, deviceType_, kClassName, pin);
}

void Strategy::getBluetoothPin(SerialPort& port, wchar_t* buffer, std::size_t capacity) {
    Commands::getBluetoothPin(port, deviceType_, kClassName, buffer, capacity);
}

void Strategy::requestBatteryInfo(SerialPort& port, BatteryInfo* info) {
    Commands::requestBatteryInfo(port, deviceType_, kClassName, info);
}

void Strategy::startBatteryTestMode(SerialPort& port) {
    Commands::startBatteryTestMode(port, deviceType_, kClassName);
}

void Strategy::setRealTimeClock(SerialPort&, const DeviceDateTime&) {}

// Unlike the shared clock command, this does not zero the date; the record stays untouched.
void Strategy::getRealTimeClock(SerialPort&, DeviceDateTime*) {}

void Strategy::lockMassStorageProtocol(SerialPort&) {}

void Strategy::releaseMassStorageProtocol(SerialPort&) {}

bool Strategy::isServiceSupported(int code) const {
    return maintenance_service::contains(maintenance_service::kQdx, code);
}

// The copy shares no state with this object, and the caller owns it.
std::unique_ptr<DeviceMaintenanceStrategy> Strategy::clone() const {
    return std::make_unique<QdxMaintenanceStrategy>(deviceType_, noProtocolVersion_);
}

}  // namespace ZoDor
