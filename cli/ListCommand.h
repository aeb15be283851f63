#pragma once

#include "cli/Command.h"

namespace kestrix {

// kestrix list: the parallel search over every COM port and every supported USB-HID device,
// and each display found, numbered for --device N.
class ListCommand final : public Command {
public:
    std::string_view name() const override { return "list"; }
    std::string_view summary() const override;
    unsigned commonOptions() const override { return kJson | kSimulate; }
    int run(ToolContext& context) override;
};

}  // namespace kestrix
