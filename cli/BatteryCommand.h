#pragma once

#include "cli/Command.h"

namespace kestrix {

// kestrix battery: the five figures a display reports about its battery (their meanings are
// the model's), for the display the device choice names.
class BatteryCommand final : public Command {
public:
    std::string_view name() const override { return "battery"; }
    std::string_view summary() const override;
    unsigned commonOptions() const override { return kJson | kSimulate | kDeviceChoice; }
    int run(ToolContext& context) override;
};

}  // namespace kestrix
