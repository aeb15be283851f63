#pragma once

#include "cli/Command.h"

namespace CLI {
class App;
}

namespace kestrix {

// kestrix reset --factory: puts one display back to its factory settings, after a question
// on the terminal (--yes: none). The display does not answer the reset, so the tool cannot
// tell that it was done, only that it was sent.
class ResetCommand final : public Command {
public:
    std::string_view name() const override { return "reset"; }
    std::string_view summary() const override;
    unsigned commonOptions() const override { return kJson | kSimulate | kDeviceChoice; }
    void define(CLI::App& command) override;
    int run(ToolContext& context) override;

private:
    bool factory_ = false;
    bool yes_ = false;
};

}  // namespace kestrix
