#pragma once

#include <cstdint>
#include <optional>

namespace kxsim {

// A date and time as the display's real-time clock keeps it.
struct DeviceDateTime {
    std::uint16_t year = 0;
    std::uint8_t month = 0;  // 1-12
    std::uint8_t day = 0;    // 1-31
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;

    bool operator==(const DeviceDateTime&) const = default;
};

// The display's real-time clock. It runs on the process clock (ZoDor::currentClock), so that
// a virtual clock moves it on in tests: once set, it reads the time it was set to plus the
// whole seconds the process clock has counted since. Before it is first set it reads the
// process clock's local time, as a display whose clock was set at the factory.
class DeviceClock {
public:
    DeviceDateTime now() const;

    // Sets the clock; a date that is not a calendar date (month 13, 30 February, hour 24, a
    // year before 2000 or after 2099) is refused with false and changes nothing.
    bool set(const DeviceDateTime& time);

    static bool isValid(const DeviceDateTime& time);

private:
    std::optional<DeviceDateTime> setTo_;
    std::uint32_t setAtTick_ = 0;
};

}  // namespace kxsim
