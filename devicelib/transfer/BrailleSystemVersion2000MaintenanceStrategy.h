#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "devicelib/core/DeviceMaintenanceStrategy.h"

namespace ZoDor {

// The maintenance commands of the first BrailleSystem generation: uploading a braille table
// into one of the device's nine slots, as a file whose attribute byte names the slot. Commands
// and frames are those of the BrailleSystem file protocol (BrailleSystemFrame), confirmed as
// there, but a NAK code goes through the maintenance error table (codes 1 to 26).
//
// Every other maintenance command is not supported; the mass-storage protocol is never active.
// The not-supported texts of the braille-table and device-service commands carry the class
// name with a single colon ("BrailleSystemVersion2000MaintenanceStrategy:setBluetoothPin -- "),
// those of deleteFlash, doFactoryReset and the mass-storage lock with two; the later
// generations and the DiRevAz and Qdx families keep these texts.
//
// Stateless. Services: 14.
class BrailleSystemVersion2000MaintenanceStrategy : public DeviceMaintenanceStrategy {
public:
    static constexpr std::wstring_view kClassName = L"BrailleSystemVersion2000MaintenanceStrategy";
    static constexpr std::uint8_t kFirstSlot = 1;
    static constexpr std::uint8_t kLastSlot = 9;
    static constexpr std::uint8_t kTableAttribute = 0x80;
    static constexpr std::uint8_t kSlotMask = 0x0F;
    static constexpr std::uint8_t kBackwardSearchAttribute = 0x40;
    static constexpr std::size_t kTableBlockSize = 78;
    // Ends the upload on the device's side; it is not answered.
    static constexpr std::uint8_t kEndOfTableUpload = 0xFF;
    // The devices build the upload header in 81 bytes: the name fits in what the frame leaves.
    static constexpr std::size_t kHeaderBufferSize = 81;
    static constexpr std::size_t kMaxTableNameBytes = kHeaderBufferSize - 7;

    static constexpr std::wstring_view kSlotOutOfRangeText =
        L"Slotnumber for braille table transmission is out of range.";
    static constexpr std::wstring_view kNoBackwardSearchText =
        L"Backward search in braille tables is not implemented in the target device's firmware "
        L"version";

    // Slot 1 to 9 (else InvalidArgumentException); backward search only where service 16 is
    // supported (else WrongProtocolVersionException); a name of more than kMaxTableNameBytes
    // bytes in the ANSI code page IllegalTargetFileNameException "TargetFilename too long.";
    // each refused before any byte is sent. The 256 dot patterns go in blocks of 78 bytes.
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
    bool isMassStorageProtocolActive(SerialPort& port) override;
    void lockMassStorageProtocol(SerialPort& port) override;
    void releaseMassStorageProtocol(SerialPort& port) override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<DeviceMaintenanceStrategy> clone() const override;

    // "<className>:<operation> -- ", the single-colon prefix of the table and service commands.
    static std::wstring singleColonPrefix(std::wstring_view className, std::wstring_view operation);

protected:
    // Waits for the device's confirmation of `expected` (the maintenance error table).
    static void confirm(SerialPort& port, std::uint8_t expected, std::wstring_view prefix);
    // Writes the command byte alone and waits for its confirmation.
    static void writeCommand(SerialPort& port, std::uint8_t command, std::wstring_view prefix);

    // The table upload; `datedHeader` puts seven zero date bytes before the attribute (the
    // DiRevAz header), which leaves the name `maxNameBytes`.
    void uploadBrailleTable(SerialPort& port,
                            std::span<const std::uint8_t, kBrailleTableSize> dotPatterns,
                            std::wstring_view tableName, int slot, bool searchBackwards,
                            bool datedHeader, std::size_t maxNameBytes);
};

}  // namespace ZoDor
