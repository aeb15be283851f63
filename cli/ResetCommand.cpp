/*
 * Runs the reset command: define binds the two flags, and run checks them, has one display chosen,
 * asks the user, sends the reset and reports that it was sent.
 */
#include "cli/ResetCommand.h"

#include <CLI/CLI.hpp>

#include "cli/CommandResult.h"
#include "cli/Confirmation.h"
#include "cli/DeviceChoice.h"
#include "cli/ToolFailure.h"
#include "devicelib/core/KestrixDevice.h"

namespace kestrix {

std::string_view ResetCommand::summary() const {
    return "Reset one display to its factory settings (asks first).";
}

void ResetCommand::define(CLI::App& command) {
    command.add_flag("--factory", factory_,
                     "The factory reset: the display forgets its settings. Required, so that "
                     "no reset happens by a slip.");
    command.add_flag("-y,--yes", yes_, "Ask nothing: reset without the question.");
}

int ResetCommand::run(ToolContext& context) {
    // Checked before a device is chosen, so a call without the flag ends as a usage error and no
    // question is asked.
    if (!factory_) {
        throw ToolFailure(Cause::Usage,
                          "reset needs --factory (kestrix reset --factory): the factory reset is "
                          "the reset kestrix offers");
    }
    const ChosenDevice chosen = chooseDevice(context);
    const std::string who = displayWords(chosen);
    // No result is looked at here, so a refusal can stop the reset only by an exception. The call
    // has to stay ahead of doFactoryReset.
    confirmOrThrow(context, yes_, "Reset " + who + " to its factory settings?",
                   "factory reset of " + who);
    onDisplay(chosen, maintenanceWords("the factory reset", "reset --factory"),
              [&] { chosen.device->doFactoryReset(); });
    printResult(context, "Factory reset sent to " + who, {{"factoryReset", true}});
    return kExitSuccess;
}

}  // namespace kestrix
