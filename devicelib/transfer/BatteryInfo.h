#pragma once

#include <cstdint>

namespace ZoDor {

// The battery state a device reports: five numbers whose meaning is the device's. The first
// two come from data bytes 0-1 and 2-3 (high byte first), the other three from bytes 4, 5, 6.
struct BatteryInfo {
    std::uint16_t value1 = 0;
    std::uint16_t value2 = 0;
    std::uint32_t value3 = 0;
    std::uint32_t value4 = 0;
    std::uint32_t value5 = 0;

    friend bool operator==(const BatteryInfo&, const BatteryInfo&) = default;
};

}  // namespace ZoDor
