#pragma once

#include <string>

#include "cli/Command.h"

namespace CLI {
class App;
}

namespace kestrix {

// kestrix firmware check PATH [--loader eprom|iap | --model CODE]: checks a firmware without a
// display, for one loader or for both (exit 0 when a loader checked accepts it, 1 when none
// does).
// kestrix firmware upload PATH (device choice): uploads the main firmware to one display with
// the loader its model uses (FirmwareUpload.h).
class FirmwareCommand final : public Command {
public:
    std::string_view name() const override { return "firmware"; }
    std::string_view summary() const override;
    unsigned commonOptions() const override { return 0; }
    unsigned actionOptions(std::string_view action) const override;
    void define(CLI::App& command) override;
    int run(ToolContext& context) override;

private:
    int check(ToolContext& context) const;

    CLI::App* check_ = nullptr;
    CLI::App* upload_ = nullptr;
    std::string checkPath_;
    std::string uploadPath_;
    std::string loader_;
    std::string model_;
};

}  // namespace kestrix
