#pragma once

#include "cli/Command.h"

namespace CLI {
class App;
}

namespace kestrix {

// kestrix flash-delete: deletes the flash memory of one display (its files and tables), after
// a question on the terminal (--yes: none).
class FlashDeleteCommand final : public Command {
public:
    std::string_view name() const override { return "flash-delete"; }
    std::string_view summary() const override;
    unsigned commonOptions() const override { return kJson | kSimulate | kDeviceChoice; }
    void define(CLI::App& command) override;
    int run(ToolContext& context) override;

private:
    bool yes_ = false;
};

}  // namespace kestrix
