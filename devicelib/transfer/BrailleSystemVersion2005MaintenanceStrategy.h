#pragma once

#include <string_view>

#include "devicelib/transfer/BrailleSystemVersion2000MaintenanceStrategy.h"

namespace ZoDor {

// The 2005 generation: the 2000 commands, and braille tables may be searched backwards
// (attribute 0x80 | slot | 0x40).
//
// Stateless. Services: 14, 16.
class BrailleSystemVersion2005MaintenanceStrategy
    : public BrailleSystemVersion2000MaintenanceStrategy {
public:
    static constexpr std::wstring_view kClassName = L"BrailleSystemVersion2005MaintenanceStrategy";

    bool isServiceSupported(int code) const override;
    std::unique_ptr<DeviceMaintenanceStrategy> clone() const override;
};

}  // namespace ZoDor
