/*
 * Deletes the flash memory of one chosen display in a fixed order: choose, ask, delete, report.
 * define() ties the --yes flag to yes_, so it must run before the options are parsed, and run()
 * hands yes_ to the question. A failure that throws on the way skips the success line.
 */
#include "cli/FlashDeleteCommand.h"

#include <CLI/CLI.hpp>

#include "cli/CommandResult.h"
#include "cli/Confirmation.h"
#include "cli/Console.h"
#include "cli/DeviceChoice.h"
#include "devicelib/core/KestrixDevice.h"

namespace kestrix {

std::string_view FlashDeleteCommand::summary() const {
    return "Delete the flash memory of one display: its files and tables (asks first).";
}

void FlashDeleteCommand::define(CLI::App& command) {
    command.add_flag("-y,--yes", yes_, "Ask nothing: delete without the question.");
}

int FlashDeleteCommand::run(ToolContext& context) {
    const ChosenDevice chosen = chooseDevice(context);
    const std::string who = displayWords(chosen);
    // Stands before the delete, so that a throw here leaves the flash memory untouched.
    confirmOrThrow(context, yes_, "Delete the flash memory of " + who + "?",
                   "deleting the flash memory of " + who);
    context.console.status("Deleting the flash memory of " + who + "...");
    onDisplay(chosen, maintenanceWords("deleting the flash memory", "flash-delete"),
              [&] { chosen.device->deleteFlash(); });
    context.console.clearStatus();
    printResult(context, "Flash memory of " + who + " deleted", {{"flashDeleted", true}});
    return kExitSuccess;
}

}  // namespace kestrix
