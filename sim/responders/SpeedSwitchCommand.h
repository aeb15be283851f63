#pragma once

#include "sim/model/ModelTable.h"
#include "sim/responders/ExtendedCommandSet.h"

namespace kxsim {

// The speed switch of the file protocols from the 20010 generation on: command 0x0D with one
// speed code (0x19 19200, 0x57 57600, 0x11 115200). The display acknowledges at the rate it
// has and then runs its line at the new one (DisplayState::line). An unknown code is not
// answered; a generation without the switch does not know the command.
class SpeedSwitchCommand final : public ExtendedCommandSet {
public:
    explicit SpeedSwitchCommand(Family family) : family_(family) {}
    bool handle(std::uint8_t command, std::span<const std::uint8_t> data,
                DisplayContext& context) override;

private:
    Family family_;
};

}  // namespace kxsim
