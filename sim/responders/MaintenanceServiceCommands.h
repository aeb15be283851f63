#pragma once

#include "sim/responders/ExtendedCommandSet.h"

namespace kxsim {

// The service commands in extended packets (DisplayState::maintenance), for the families whose
// firmware knows them (MaintenanceProtocol.h):
//
//   0x46 checksum, PIN  stores the Bluetooth PIN (at most 40 bytes) when PIN and checksum add
//                       up to 0 modulo 256; acknowledged, refused (0x15 in place of 0x7E)
//                       otherwise
//   0x47                the PIN in a 0x47 frame
//   0x42                battery information, a 0x42 frame of 16 data bytes:
//                         0-1 voltage in mV, 2-3 design capacity in mAh (high bytes first),
//                         4 charge in percent, 5 state (0 on battery, 1 charging, 2 charged,
//                         3 battery test running), 6 health in percent, 7-8 charge cycles
//                         (high byte first), 9-15 reserved (0)
//   0x43                starts the battery test; acknowledged
//   0x44 date           sets the clock: year (low byte first), month, day, hour, minute,
//                       second; acknowledged, or refused for a date that is not one
//   0x45                the clock in a 0x45 frame: year (HIGH byte first), month, day, hour,
//                       minute, second
//
// A request with the wrong data length is taken and not answered.
class MaintenanceServiceCommands final : public ExtendedCommandSet {
public:
    bool handle(std::uint8_t command, std::span<const std::uint8_t> data,
                DisplayContext& context) override;
};

}  // namespace kxsim
