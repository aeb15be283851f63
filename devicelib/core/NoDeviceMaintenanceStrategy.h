/*
 * Gives a device that has no maintenance commands an object that still fills the
 * DeviceMaintenanceStrategy interface. Callers work through the base type, and isServiceSupported
 * and isBrailleSystemFamily are the two questions they can put to it without a port. Whatever
 * takes a port ends in an exception.
 */
#pragma once

#include "devicelib/core/DeviceMaintenanceStrategy.h"

namespace ZoDor {

// For devices without maintenance commands: every device operation throws
// WrongProtocolVersionException with "NoDeviceMaintenanceStrategy::<operation> -- "; no
// service is supported and isBrailleSystemFamily is false. Stateless.
class NoDeviceMaintenanceStrategy final : public DeviceMaintenanceStrategy {
public:
    // The span has a fixed extent, so a caller must hand over exactly kBrailleTableSize patterns
    // even though the call fails.
    void receiveBrailleTable(SerialPort& port,
                             std::span<const std::uint8_t, kBrailleTableSize> dotPatterns,
                             std::wstring_view tableName, int slot, bool searchBackwards) override;
    void getUsedBrailleTables(SerialPort& port, int& firstValue, int& secondValue) override;
    void activateBrailleTable(SerialPort& port, std::uint8_t slot) override;
    void getBrailleTablesNames(SerialPort& port, BrailleTablesNames& names) override;
    void deleteFlash(SerialPort& port) override;
    void doFactoryReset(SerialPort& port) override;
    bool isBrailleSystemFamily() const override;
    void setBluetoothPin(SerialPort& port, std::wstring_view pin) override;
    void getBluetoothPin(SerialPort& port, wchar_t* buffer, std::size_t capacity) override;
    void requestBatteryInfo(SerialPort& port, BatteryInfo* info) override;
    void startBatteryTestMode(SerialPort& port) override;
    void setRealTimeClock(SerialPort& port, const DeviceDateTime& dateTime) override;
    void getRealTimeClock(SerialPort& port, DeviceDateTime* dateTime) override;
    // Throws like the other port operations instead of answering false, so a caller must not use
    // it as a harmless probe.
    bool isMassStorageProtocolActive(SerialPort& port) override;
    void lockMassStorageProtocol(SerialPort& port) override;
    void releaseMassStorageProtocol(SerialPort& port) override;
    bool isServiceSupported(int code) const override;
    // The caller owns the copy.
    std::unique_ptr<DeviceMaintenanceStrategy> clone() const override;
};

}  // namespace ZoDor
