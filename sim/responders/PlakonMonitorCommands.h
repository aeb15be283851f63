#pragma once

#include "sim/responders/ExtendedCommandSet.h"

namespace kxsim {

// The BrailleSystem monitor output in extended packets: 0x07 (no data) switches it on, 0x0A
// off (which ends a running stream). Nothing is answered. See PlakonMonitorResponder.
class PlakonMonitorCommands final : public ExtendedCommandSet {
public:
    bool handle(std::uint8_t command, std::span<const std::uint8_t> data,
                DisplayContext& context) override;
};

}  // namespace kxsim
