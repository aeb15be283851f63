/*
 * Carries out the maintenance commands in two groups. The braille-table methods first check the
 * legacy flag and then use the implementation of the 428 base class. The Bluetooth, battery and
 * clock methods pass straight on to MaintenanceServiceCommands, with the device type and the class
 * name for messages. isServiceSupported() mirrors this split, so a method moved from one group to
 * the other needs its service code moved too.
 */
#include "devicelib/transfer/DiRevAzMaintenanceStrategy.h"

#include "devicelib/core/error/KxException.h"
#include "devicelib/transfer/MaintenanceServiceCodes.h"
#include "devicelib/transfer/MaintenanceServiceCommands.h"

namespace ZoDor {
namespace {

using Strategy = DiRevAzMaintenanceStrategy;
using Commands = MaintenanceServiceCommands;

std::wstring prefixOf(std::wstring_view operation) {
    return operationPrefix(Strategy::kClassName, operation);
}

}  // namespace

Strategy::DiRevAzMaintenanceStrategy(std::uint8_t deviceType, bool noProtocolVersion)
    : deviceType_(deviceType), noProtocolVersion_(noProtocolVersion) {}

void Strategy::receiveBrailleTable(SerialPort& port,
                                   std::span<const std::uint8_t, kBrailleTableSize> dotPatterns,
                                   std::wstring_view tableName, int slot, bool searchBackwards) {
    if (noProtocolVersion_) {
        // This call has to leave by an exception: nothing else keeps a display with the legacy
        // flag from going on to the upload.
        serviceNotSupported(prefixOf(L"receiveBrailleTable"));
    }
    // The name limit is the base class's less the 7 date bytes, 67 in all, because date and name
    // share the same header space.
    uploadBrailleTable(port, dotPatterns, tableName, slot, searchBackwards, true,
                       kMaxDatedTableNameBytes);
}

void Strategy::getUsedBrailleTables(SerialPort& port, int& firstValue, int& secondValue) {
    if (noProtocolVersion_) {
        serviceNotSupported(prefixOf(L"getUsedBrailleTables"));
    }
    // The class name in front is needed: an unqualified call would be dispatched to this override
    // again and never end.
    BrailleSystemVersion428MaintenanceStrategy::getUsedBrailleTables(port, firstValue, secondValue);
}

void Strategy::activateBrailleTable(SerialPort& port, std::uint8_t slot) {
    if (noProtocolVersion_) {
        serviceNotSupported(prefixOf(L"activateBrailleTable"));
    }
    BrailleSystemVersion428MaintenanceStrategy::activateBrailleTable(port, slot);
}

void Strategy::getBrailleTablesNames(SerialPort& port, BrailleTablesNames& names) {
    if (noProtocolVersion_) {
        serviceNotSupported(prefixOf(L"getBrailleTablesNames"));
    }
    BrailleSystemVersion428MaintenanceStrategy::getBrailleTablesNames(port, names);
}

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

void Strategy::setRealTimeClock(SerialPort& port, const DeviceDateTime& dateTime) {
    Commands::setRealTimeClock(port, deviceType_, kClassName, dateTime);
}

void Strategy::getRealTimeClock(SerialPort& port, DeviceDateTime* dateTime) {
    Commands::getRealTimeClock(port, deviceType_, kClassName, dateTime);
}

bool Strategy::isServiceSupported(int code) const {
    // These codes hold with or without the legacy flag, so they are tested first. Code 23 is true
    // either way, while 14 reaches the return below and is true only without the flag.
    if (maintenance_service::contains(maintenance_service::kDiRevAz, code)) {
        return true;
    }
    return !noProtocolVersion_ &&
           BrailleSystemVersion428MaintenanceStrategy::isServiceSupported(code);
}

std::unique_ptr<DeviceMaintenanceStrategy> Strategy::clone() const {
    // Both values are passed on, so the copy supports the same services and addresses the same
    // device type.
    return std::make_unique<DiRevAzMaintenanceStrategy>(deviceType_, noProtocolVersion_);
}

}  // namespace ZoDor
