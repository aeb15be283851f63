#pragma once

#include "cli/Command.h"

namespace kestrix {

// kestrix monitor: follows what one display shows until Ctrl-C (or SIGTERM), one line per
// change on standard output: a text line as text, cell content as Unicode braille, and each
// reading-position event. With --json one object per line and event. The interrupt is the
// normal end (exit 0): the monitor mode is stopped and the tool waits until the library has
// let the display go. A monitor mode that ends by itself (the display was lost, or refused
// the monitor mode) ends with one line, exit 2.
//
// On the DiRevAz models the reading-position events are switched on for the run (and off at
// its end). Simulated displays (--simulate) show a few lines in turn, one a second.
class MonitorCommand final : public Command {
public:
    std::string_view name() const override { return "monitor"; }
    std::string_view summary() const override;
    unsigned commonOptions() const override { return kJson | kSimulate | kDeviceChoice; }
    int run(ToolContext& context) override;
};

}  // namespace kestrix
