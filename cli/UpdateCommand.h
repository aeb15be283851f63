#pragma once

#include <unistd.h>

#include <string>

#include "cli/Command.h"

namespace kestrix {

// kestrix update [FOLDER] [--yes] [--all]: the desktop updater's sequence on a terminal or in
// a script. The display: the one the device choice options name, else the choice among the
// displays a search finds that support firmware upload (the one, after its confirmation, or
// one chosen by number). Then the folder (FOLDER, else asked for with the remembered one as
// its default), the plan, the updater's worker with the progress told as it goes, the result
// message, and the firmware version before and after.
//
// --all updates every display found that supports firmware upload at the same time (after
// one confirmation), each with its own updater, report lines numbered "[N]" and a line of its
// own in the progress block.
//
// Exit codes: 0 updated; 1 not updated (the update failed, the answer was No, no folder was
// chosen, the firmware version did not change); 2 a usage problem or no display that can be
// updated; 130/143 after Ctrl-C/SIGTERM, which cancel the update as the Cancel button does.
class UpdateCommand final : public Command {
public:
    // Questions are answered on `inputFd` (standard input).
    explicit UpdateCommand(int inputFd = STDIN_FILENO) : inputFd_(inputFd) {}

    std::string_view name() const override { return "update"; }
    std::string_view summary() const override;
    unsigned commonOptions() const override { return kJson | kSimulate | kDeviceChoice; }
    void define(CLI::App& command) override;
    int run(ToolContext& context) override;

private:
    const int inputFd_;
    std::string folder_;
    bool yes_ = false;
    bool all_ = false;
};

}  // namespace kestrix
