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
class SecretText;

// kestrix pin ACTION: the Bluetooth PIN of one display (device choice options after the
// action).
//   get   prints the PIN: the only place where kestrix shows it
//   set   sets a new PIN, read from standard input when that is no terminal (its first line),
//         else typed twice without echo. Never from the command line: an argument after
//         "set" is refused without being repeated.
// The PIN stays out of every error line, JSON error and debug line; the buffers that held it
// are wiped.
class PinCommand final : public Command {
public:
    // The most characters a display takes.
    static constexpr std::size_t kMaxPinChars = 40;

    std::string_view name() const override { return "pin"; }
    std::string_view summary() const override;
    unsigned commonOptions() const override { return 0; }
    unsigned actionOptions(std::string_view) const override {
        return kJson | kSimulate | kDeviceChoice;
    }
    void define(CLI::App& command) override;
    int run(ToolContext& context) override;

    // Why `pin` cannot be sent to a display ("" when it can): empty, too long, or a character
    // outside printable ASCII (each goes to the display as one byte). The PIN is not repeated.
    static std::string problemWith(const SecretText& pin);

private:
    int get(ToolContext& context, ChosenDevice& chosen);
    int set(ToolContext& context, ChosenDevice& chosen);
    SecretText readNewPin(ToolContext& context, const ChosenDevice& chosen);

    CLI::App* get_ = nullptr;
    CLI::App* set_ = nullptr;
};

}  // namespace kestrix
