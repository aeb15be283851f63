#pragma once

#include <cstdint>
#include <string_view>

#include "devicelib/core/DeviceMaintenanceStrategy.h"

namespace ZoDor {

// The maintenance commands of the Vellix displays: uploading a braille table (the device keeps
// tables by name; slot and backward search play no part), deleting the flash memory and the
// factory reset. Commands are 0x05 and a command byte; the answers follow the Vellix
// acknowledgement rules (VellixAcknowledgement) and error table. The other maintenance
// operations are not supported, except that the mass-storage protocol is never active and
// locking or releasing it does nothing.
//
// Stateless. Services: 2, 3, 14.
class VellixMaintenanceStrategy : public DeviceMaintenanceStrategy {
public:
    static constexpr std::wstring_view kClassName = L"VellixMaintenanceStrategy";
    static constexpr std::uint8_t kCommand = 0x05;
    static constexpr std::uint8_t kStartTable = 0x04;
    static constexpr std::uint8_t kDeleteFlash = 0x03;
    static constexpr std::uint8_t kFactoryReset = 0x0F;
    static constexpr std::uint8_t kResetProtocol = 0xFF;
    static constexpr std::uint8_t kSync = 0x16;
    static constexpr std::uint8_t kEnd = 0x04;
    // The device erases before it answers.
    static constexpr std::uint32_t kDeleteFlashWaitMs = 250;

    // The table as one block under the first eight characters of `tableName` (the low byte of
    // each). A start that is not acknowledged is tried once more after a protocol reset; a
    // device with no room for another table answers MaxNumberOfBrailleTablesLoadedException.
    void receiveBrailleTable(SerialPort& port,
                             std::span<const std::uint8_t, kBrailleTableSize> dotPatterns,
                             std::wstring_view tableName, int slot, bool searchBackwards) override;
    void getUsedBrailleTables(SerialPort& port, int& firstValue, int& secondValue) override;
    void activateBrailleTable(SerialPort& port, std::uint8_t slot) override;
    void getBrailleTablesNames(SerialPort& port, BrailleTablesNames& names) override;
    void deleteFlash(SerialPort& port) override;
    // Sends the reset; the device does not answer it.
    void doFactoryReset(SerialPort& port) override;
    bool isBrailleSystemFamily() const override;
    void setBluetoothPin(SerialPort& port, std::wstring_view pin) override;
    void getBluetoothPin(SerialPort& port, wchar_t* buffer, std::size_t capacity) override;
    void requestBatteryInfo(SerialPort& port, BatteryInfo* info) override;
    void startBatteryTestMode(SerialPort& port) override;
    void setRealTimeClock(SerialPort& port, const DeviceDateTime& dateTime) override;
    void getRealTimeClock(SerialPort& port, DeviceDateTime* dateTime) override;
    bool isMassStorageProtocolActive(SerialPort& port) override;
    void lockMassStorageProtocol(SerialPort& port) override;
    void releaseMassStorageProtocol(SerialPort& port) override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<DeviceMaintenanceStrategy> clone() const override;
};

}  // namespace ZoDor
