/*
 * Runs the update command: it checks the options, builds what the updates share (texts, prompter,
 * progress board, stop handling) and passes it on to the code for one display or for all of them.
 * With one display, the choice of the device, the update itself and the judgement of its outcome
 * follow each other here. A display that was not updated ends as a ToolFailure or as a non-zero
 * exit code. The shared objects live on the stack of run() and are passed by reference, so the
 * updates must have ended before it returns.
 */
#include "cli/UpdateCommand.h"

#include <CLI/CLI.hpp>

#include "app/BuiltInStrings.h"
#include "app/IniFolderMemory.h"
#include "cli/Console.h"
#include "cli/DisplayUpdate.h"
#include "cli/FirmwareFolder.h"
#include "cli/PrintableText.h"
#include "cli/ProgressBoard.h"
#include "cli/Prompter.h"
#include "cli/StopSignal.h"
#include "cli/ToolFailure.h"
#include "cli/UpdatableDisplays.h"
#include "cli/UpdateAll.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/platform/Text.h"

namespace kestrix {
namespace {

// FOLDER as the updater takes it (absolute), or a usage failure that says what is wrong.
std::wstring checkedFolder(const std::string& named) {
    const std::filesystem::path folder = firmwareFolderPath(named);
    const std::string problem = firmwareFolderProblem(folder);
    // An empty text means that the folder can be used.
    if (!problem.empty()) {
        throw ToolFailure(Cause::Usage, "FOLDER: " + problem);
    }
    return ZoDor::fromUtf8(folder.string());
}

// The end of a one-display update: its exit code, or the failure that tells why the display
// was not updated.
int conclude(ToolContext& context, const DisplayUpdate& update, const UpdateOutcome& outcome,
             const std::wstring& deviceLine) {
    // Tested before the stop request and the outcome, so that a folder without files for this
    // display is told as a usage failure, whatever else the run brought.
    if (update.nothingToSend()) {
        throw ToolFailure(Cause::Usage, "nothing to send: " + deviceText(update.folder()) +
                                            " holds no firmware and no system files for " +
                                            deviceText(deviceLine));
    }
    // A requested stop goes before the outcome: the cancelled update ends as stopped and not as
    // "update failed".
    context.stop.throwIfRequested();
    if (!update.started()) {
        throw ToolFailure(Cause::NotUpdated, "not updated: no folder chosen");
    }
    if (!outcome.success) {
        throw ToolFailure(Cause::NotUpdated, failureLine(outcome));
    }
    // An update that succeeded with a warning, such as an unchanged firmware version, still
    // returns the "not updated" code, but with a warning line in place of a failure.
    if (!outcome.warning.empty()) {
        context.console.warning(outcome.warning);
        return kExitNotUpdated;
    }
    return kExitSuccess;
}

int updateOne(ToolContext& context, const DisplayUpdate::Shared& shared, const std::wstring& folder,
              RunningUpdates& running, const IniFolderMemory& memory) {
    DisplayUpdate update(shared, 1, folder);
    // From here on the stop callback of run() reaches this update through cancelAll(). The entry
    // is declared after the update, so it is destroyed first and does not outlive what it refers
    // to.
    const RunningUpdates::Entry entry(running, update);
    // `device` points into one of these two owners, so both stand outside the branches and live
    // until the update has run.
    std::unique_ptr<ZoDor::KestrixDevice> named;
    SearchResult found;
    ZoDor::KestrixDevice* device = nullptr;
    if (displayNamedByOptions(context)) {
        named = chooseUpdatableDisplay(context, shared.texts);
        if (!update.confirm(*named)) {
            throw ToolFailure(Cause::NotUpdated, "not updated: the answer was No");
        }
        device = named.get();
    } else {
        found = searchUpdatableDisplays(context, shared.texts);
        // Needed for the wording of the failure: with one display found, choose() asks for a
        // confirmation, with several it asks which one.
        const int count = found.displays->getNumberOfDevices();
        device = update.choose(*found.displays);
        if (device == nullptr) {
            throw ToolFailure(Cause::NotUpdated, count == 1 ? "not updated: the answer was No"
                                                            : "not updated: no display chosen");
        }
    }
    const std::wstring line = update.deviceLine(*device);
    const UpdateOutcome outcome = update.run(*device);
    // A folder that could not be remembered gives a warning and leaves the exit code to the
    // update's own outcome.
    if (!memory.writeProblem().empty()) {
        context.console.warning("the folder is not remembered: " + memory.writeProblem());
    }
    return conclude(context, update, outcome, line);
}

}  // namespace

std::string_view UpdateCommand::summary() const {
    return "Update a display's firmware, system files, braille table and processors from a "
           "firmware folder, as the desktop updater does (--all: every display at once).";
}

void UpdateCommand::define(CLI::App& command) {
    // The tool's footer with this command's own exit codes in place of the general ones.
    const std::string footer = command.get_footer();
    // Everything from the first line break on is kept, the break included, so the kept part starts
    // on a line of its own below the new text. A footer of a single line is replaced whole.
    const std::size_t settings = footer.find('\n');
    command.footer(
        "Exit codes: 0 updated; 1 not updated (the update failed, the answer was No, no folder "
        "was chosen, or the firmware version did not change); 2 a usage problem or no display "
        "that can be updated (one line on standard error, or a JSON error object with --json); "
        "130 stopped by Ctrl-C, which cancels the update as the Cancel button does (a second "
        "Ctrl-C ends kestrix at once); 143 stopped by SIGTERM." +
        (settings == std::string::npos ? std::string() : footer.substr(settings)));
    command.add_option("FOLDER", folder_,
                       "The firmware folder. Without it the update asks for one, with the folder "
                       "used last time (the desktop updater's too) as the answer for Enter.");
    command.add_flag("-y,--yes", yes_,
                     "Ask nothing: update without the confirmation, take the remembered folder "
                     "when FOLDER is not given, and answer Cancel when a file cannot be sent "
                     "after its retries.");
    CLI::Option* all = command.add_flag(
        "--all", all_,
        "Update every display found that supports firmware upload, all at the same time, from "
        "FOLDER (one confirmation for all).");
    // --all cannot be combined with an option that picks one display. An option that this command
    // does not have comes back as null and is skipped.
    for (const char* choice : {"--device", "--serial", "--com", "--hid"}) {
        if (CLI::Option* option = command.get_option_no_throw(choice)) {
            all->excludes(option);
        }
    }
}

int UpdateCommand::run(ToolContext& context) {
    context.console.setJsonLines(true);  // events one per line, and an error object too
    if (all_ && folder_.empty()) {
        throw ToolFailure(Cause::Usage,
                          "--all needs the firmware FOLDER (kestrix update --all "
                          "FOLDER)");
    }
    const std::wstring folder = folder_.empty() ? std::wstring() : checkedFolder(folder_);
    const StringTable texts = builtInStrings(languageOfEnvironment());
    IniFolderMemory memory;
    Prompter prompter(context.console, inputFd_, ::isatty(inputFd_) == 1);
    ProgressBoard board(context.console, all_);
    RunningUpdates running;
    // Wakes an open question as well as cancelling the updates, since a stop can come in either
    // phase. The registration is declared after `prompter` and `running`, so it is destroyed
    // before the two objects that its callback uses.
    const StopSignal::Registration stopping = context.stop.onStop([&prompter, &running] {
        prompter.interrupt();
        running.cancelAll();
    });
    // Ends the command here, before any search or question, when a stop was requested during the
    // preparation.
    context.stop.throwIfRequested();
    const DisplayUpdate::Shared shared{{context.console, prompter, context.stop, yes_},
                                       board,
                                       texts,
                                       &memory,
                                       context.options.json,
                                       all_};
    if (all_) {
        return updateAll(context, shared, folder, running);
    }
    return updateOne(context, shared, folder, running, memory);
}

}  // namespace kestrix
