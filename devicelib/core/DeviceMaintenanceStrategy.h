#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "devicelib/core/error/ServiceNotSupported.h"
#include "devicelib/transfer/BatteryInfo.h"
#include "devicelib/transfer/BrailleTablesNames.h"
#include "devicelib/transfer/DeviceDateTime.h"

namespace ZoDor {

class SerialPort;

// Braille table slots and the other maintenance commands of a display (clock, battery,
// Bluetooth PIN, flash, factory reset, mass-storage lock).
//
// Owned by its KestrixDevice; never owns or keeps a port. Called on the device's
// transaction thread.
class DeviceMaintenanceStrategy {
public:
    static constexpr std::size_t kBrailleTableSize = 256;

    virtual void receiveBrailleTable(SerialPort& port,
                                     std::span<const std::uint8_t, kBrailleTableSize> dotPatterns,
                                     std::wstring_view tableName, int slot,
                                     bool searchBackwards) = 0;
    // The two values are the device's; they are passed through uninterpreted.
    virtual void getUsedBrailleTables(SerialPort& port, int& firstValue, int& secondValue) = 0;
    virtual void activateBrailleTable(SerialPort& port, std::uint8_t slot) = 0;
    // Clears `names` and fills it.
    virtual void getBrailleTablesNames(SerialPort& port, BrailleTablesNames& names) = 0;
    virtual void deleteFlash(SerialPort& port) = 0;
    virtual void doFactoryReset(SerialPort& port) = 0;
    virtual bool isBrailleSystemFamily() const = 0;
    virtual void setBluetoothPin(SerialPort& port, std::wstring_view pin) = 0;
    // Writes the PIN into `buffer` of `capacity` characters, terminated; on failure the
    // buffer holds the empty text.
    virtual void getBluetoothPin(SerialPort& port, wchar_t* buffer, std::size_t capacity) = 0;
    // `info` may be null: the strategy then reports a parameter error.
    virtual void requestBatteryInfo(SerialPort& port, BatteryInfo* info) = 0;
    virtual void startBatteryTestMode(SerialPort& port) = 0;
    virtual void setRealTimeClock(SerialPort& port, const DeviceDateTime& dateTime) = 0;
    // `dateTime` may be null: the strategy then returns without traffic.
    virtual void getRealTimeClock(SerialPort& port, DeviceDateTime* dateTime) = 0;
    virtual bool isMassStorageProtocolActive(SerialPort& port) = 0;
    virtual void lockMassStorageProtocol(SerialPort& port) = 0;
    virtual void releaseMassStorageProtocol(SerialPort& port) = 0;

    virtual bool isServiceSupported(int code) const = 0;
    virtual std::unique_ptr<DeviceMaintenanceStrategy> clone() const = 0;
    // Throws WrongProtocolVersionException with `prefix` + the not-supported text.
    [[noreturn]] virtual void serviceNotSupported(std::wstring_view prefix) const {
        throwServiceNotSupported(prefix);
    }
    virtual ~DeviceMaintenanceStrategy() = default;

protected:
    DeviceMaintenanceStrategy() = default;
    DeviceMaintenanceStrategy(const DeviceMaintenanceStrategy&) = default;
    DeviceMaintenanceStrategy& operator=(const DeviceMaintenanceStrategy&) = default;
};

}  // namespace ZoDor
