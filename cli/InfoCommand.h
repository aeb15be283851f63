#pragma once

#include "cli/Command.h"

namespace kestrix {

// kestrix info: everything about one display (device choice options): the list's values,
// the protocol version, the services and the protocol families chosen for it.
class InfoCommand final : public Command {
public:
    std::string_view name() const override { return "info"; }
    std::string_view summary() const override;
    unsigned commonOptions() const override { return kJson | kSimulate | kDeviceChoice; }
    int run(ToolContext& context) override;
};

}  // namespace kestrix
