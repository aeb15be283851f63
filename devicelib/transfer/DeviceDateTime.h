#pragma once

#include <cstdint>

namespace ZoDor {

// A date and time as the device clock keeps it. On the wire it is seven bytes; the byte order
// of the year differs between setting and reading the clock, so the maintenance strategies
// encode it, not this record.
struct DeviceDateTime {
    std::uint16_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;

    friend bool operator==(const DeviceDateTime&, const DeviceDateTime&) = default;
};

}  // namespace ZoDor
