#pragma once

#include "sim/responders/ExtendedCommandSet.h"

namespace kxsim {

// The DiRevAz monitor requests, each answered by the acknowledgement: 0x07 (no data) asks for
// the monitor stream, 0x0B with 0x01 or 0x00 switches it on or off (the stream runs while
// both are on: wire/MonitorStreams.h), 0x50 with 0x01 or 0x00 switches the reading-position
// events (RDX). The RDX request travels to the fixed address 0x54, so only a display of that
// type code takes it. A request with the wrong data length is taken and not answered.
class DiRevAzMonitorCommands final : public ExtendedCommandSet {
public:
    bool handle(std::uint8_t command, std::span<const std::uint8_t> data,
                DisplayContext& context) override;
};

}  // namespace kxsim
