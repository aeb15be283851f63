#pragma once

#include <cstdint>
#include <string_view>

#include "devicelib/transfer/BrailleSystemVersion20010MaintenanceStrategy.h"

namespace ZoDor {

// The 428 generation: the 20010 commands, and the device tells the names of the tables in its
// slots and switches to the table of a slot.
//
// Stateless. Services: 14, 16, 19, 22.
class BrailleSystemVersion428MaintenanceStrategy
    : public BrailleSystemVersion20010MaintenanceStrategy {
public:
    static constexpr std::wstring_view kClassName = L"BrailleSystemVersion428MaintenanceStrategy";
    static constexpr std::uint8_t kActivateTable = 0x44;
    static constexpr std::uint8_t kGetTableNames = 0x45;
    // The device rebuilds its translation after switching tables.
    static constexpr std::uint32_t kActivateWaitMs = 3000;

    static constexpr std::wstring_view kNoLengthText = L"no length received";
    static constexpr std::wstring_view kNamesText = L"error on receiving braille table names";

    // Slot 0 to 9 (0 is the device's own; above 9 InvalidArgumentException before any byte is
    // sent); then the 3000 ms the device needs.
    void activateBrailleTable(SerialPort& port, std::uint8_t slot) override;
    // The answer is a 16-bit length (low byte first) and that many bytes: for slots 1 to 9 in
    // turn a length byte and that many name bytes (ANSI code page); 0 leaves the slot free.
    // Bytes after the ninth entry are not read as names. ErrorInProtocolException for a
    // missing length ("no length received"), for fewer bytes than it says, and for entries
    // that run past them ("error on receiving braille table names"; `names` is then left
    // empty). Confirmed with ACK SYNC.
    void getBrailleTablesNames(SerialPort& port, BrailleTablesNames& names) override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<DeviceMaintenanceStrategy> clone() const override;
};

}  // namespace ZoDor
