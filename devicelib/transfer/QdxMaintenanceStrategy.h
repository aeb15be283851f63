#pragma once

#include <cstdint>
#include <string_view>

#include "devicelib/transfer/BrailleSystemVersion428MaintenanceStrategy.h"

namespace ZoDor {

// The maintenance commands of the Qdx and Planova displays: the Bluetooth PIN, the battery and
// the battery test mode, in extended packets as the DiRevAz family sends them
// (MaintenanceServiceCommands). The braille-table commands, the clock and the mass-storage
// lock return at once without any traffic and without an error: the family has no such
// commands, and its callers may call them all the same.
//
// Holds the device-type code and the legacy flag (set at creation, copied by clone).
// Services: 23 to 26.
class QdxMaintenanceStrategy : public BrailleSystemVersion428MaintenanceStrategy {
public:
    static constexpr std::wstring_view kClassName = L"QdxMaintenanceStrategy";

    QdxMaintenanceStrategy(std::uint8_t deviceType, bool noProtocolVersion);

    void receiveBrailleTable(SerialPort& port,
                             std::span<const std::uint8_t, kBrailleTableSize> dotPatterns,
                             std::wstring_view tableName, int slot, bool searchBackwards) override;
    void getUsedBrailleTables(SerialPort& port, int& firstValue, int& secondValue) override;
    void activateBrailleTable(SerialPort& port, std::uint8_t slot) override;
    void getBrailleTablesNames(SerialPort& port, BrailleTablesNames& names) override;
    void setBluetoothPin(SerialPort& port, std::wstring_view pin) override;
    void getBluetoothPin(SerialPort& port, wchar_t* buffer, std::size_t capacity) override;
    void requestBatteryInfo(SerialPort& port, BatteryInfo* info) override;
    void startBatteryTestMode(SerialPort& port) override;
    void setRealTimeClock(SerialPort& port, const DeviceDateTime& dateTime) override;
    void getRealTimeClock(SerialPort& port, DeviceDateTime* dateTime) override;
    void lockMassStorageProtocol(SerialPort& port) override;
    void releaseMassStorageProtocol(SerialPort& port) override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<DeviceMaintenanceStrategy> clone() const override;

    std::uint8_t deviceType() const { return deviceType_; }
    bool noProtocolVersion() const { return noProtocolVersion_; }

private:
    std::uint8_t deviceType_;
    bool noProtocolVersion_;
};

}  // namespace ZoDor
