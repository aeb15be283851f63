#pragma once

#include <cstdint>
#include <string_view>

#include "devicelib/transfer/BrailleSystemVersion428MaintenanceStrategy.h"

namespace ZoDor {

// The maintenance commands of the DiRevAz displays. Their device-service commands (Bluetooth
// PIN, battery, battery test mode, clock) travel in extended packets addressed with the
// device-type code (MaintenanceServiceCommands). The braille-table commands are those of the
// 428 generation, the table upload with the dated header of the DiRevAz file protocol (seven
// zero date bytes, which leaves 67 bytes for the name); firmware that did not answer the
// protocol-version request (the legacy flag) has none of them.
//
// Holds the device-type code and the legacy flag, both set at creation and copied by clone.
// Services: 23 to 28; and 14, 16, 19, 22 without the legacy flag.
class DiRevAzMaintenanceStrategy : public BrailleSystemVersion428MaintenanceStrategy {
public:
    static constexpr std::wstring_view kClassName = L"DiRevAzMaintenanceStrategy";
    static constexpr std::size_t kDateBytes = 7;
    static constexpr std::size_t kMaxDatedTableNameBytes = kMaxTableNameBytes - kDateBytes;

    DiRevAzMaintenanceStrategy(std::uint8_t deviceType, bool noProtocolVersion);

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
    bool isServiceSupported(int code) const override;
    std::unique_ptr<DeviceMaintenanceStrategy> clone() const override;

    std::uint8_t deviceType() const { return deviceType_; }
    bool noProtocolVersion() const { return noProtocolVersion_; }

private:
    std::uint8_t deviceType_;
    bool noProtocolVersion_;
};

}  // namespace ZoDor
