#pragma once

#include "cli/Command.h"

namespace kestrix {

// kestrix ports: what a search would look at. The COM ports of the COM map with their ttys,
// port types and drivers; every HID device of the machine (and the virtual ones) with vendor,
// product and interface, and whether the search probes it and why not. Talks to no device.
class PortsCommand final : public Command {
public:
    std::string_view name() const override { return "ports"; }
    std::string_view summary() const override;
    unsigned commonOptions() const override { return kJson | kSimulate; }
    int run(ToolContext& context) override;
};

}  // namespace kestrix
