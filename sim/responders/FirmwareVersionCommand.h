#pragma once

#include "sim/responders/ExtendedCommandSet.h"

namespace kxsim {

// DiRevAz firmware version: 0xC2 -> answer frame 0xC2 with major, minor, mode.
class FirmwareVersionCommand final : public ExtendedCommandSet {
public:
    bool handle(std::uint8_t command, std::span<const std::uint8_t> data,
                DisplayContext& context) override;
};

}  // namespace kxsim
