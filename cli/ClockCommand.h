#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cli/Command.h"

namespace CLI {
class App;
}

namespace kestrix {

struct ChosenDevice;

// kestrix clock ACTION: the real-time clock of one display (device choice options after the
// action).
//   get        the display's date and time
//   set TEXT   sets it to TEXT, "YYYY-MM-DD HH:MM:SS" (checked before a display is looked for)
//   sync       sets it to the computer's local time
// A display without a real-time clock ends with the not-supported line (exit 1); so does one
// whose family would take the request and do nothing.
class ClockCommand final : public Command {
public:
    std::string_view name() const override { return "clock"; }
    std::string_view summary() const override;
    unsigned commonOptions() const override { return 0; }
    unsigned actionOptions(std::string_view) const override {
        return kJson | kSimulate | kDeviceChoice;
    }
    void define(CLI::App& command) override;
    int run(ToolContext& context) override;

private:
    using Action = int (ClockCommand::*)(ToolContext&, ChosenDevice&);

    int get(ToolContext& context, ChosenDevice& chosen);
    int set(ToolContext& context, ChosenDevice& chosen);
    int sync(ToolContext& context, ChosenDevice& chosen);

    std::vector<std::pair<CLI::App*, Action>> actions_;
    CLI::App* set_ = nullptr;
    std::string text_;
};

}  // namespace kestrix
