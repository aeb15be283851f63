#pragma once

#include <cstdint>
#include <string_view>

#include "devicelib/transfer/BrailleSystemVersion2005MaintenanceStrategy.h"

namespace ZoDor {

// The 20010 generation: the 2005 commands, and the device tells two values about the tables
// it holds (GET_USED_TABLES). Their meaning is the device's; they are passed on as they arrive.
//
// Stateless. Services: 14, 16, 19.
class BrailleSystemVersion20010MaintenanceStrategy
    : public BrailleSystemVersion2005MaintenanceStrategy {
public:
    static constexpr std::wstring_view kClassName = L"BrailleSystemVersion20010MaintenanceStrategy";
    static constexpr std::uint8_t kGetUsedTables = 0x0F;
    static constexpr std::wstring_view kMissingSyncText = L"Missing SYNC";

    // GET_USED_TABLES, confirmed; then the two values and SYNC (else ErrorInProtocolException
    // "Missing SYNC"), which the computer confirms with ACK SYNC.
    void getUsedBrailleTables(SerialPort& port, int& firstValue, int& secondValue) override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<DeviceMaintenanceStrategy> clone() const override;
};

}  // namespace ZoDor
