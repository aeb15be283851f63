/*
 * Updates several displays of one model at the same time from one folder. updateAll searches and
 * passes the displays to updateDisplays, which drops doubles, asks once, and runs one
 * DisplayUpdate per display on a thread of its own. Index i stands for the same display in
 * displays, lines, updates, outcomes and errors. The results are read only after all threads have
 * been joined, and then become one line per display, a summary and the exit code.
 */
#include "cli/UpdateAll.h"

#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/FolderMemory.h"
#include "cli/Command.h"
#include "cli/Console.h"
#include "cli/PrintableText.h"
#include "cli/ProgressBoard.h"
#include "cli/Prompter.h"
#include "cli/StopSignal.h"
#include "cli/ToolFailure.h"
#include "cli/UpdatableDisplays.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/KxException.h"
#include "devicelib/platform/Text.h"

namespace kestrix {
namespace {

// The serial number that tells a display apart from the others; nothing when it has none.
std::optional<std::wstring> identityOf(const ZoDor::KestrixDevice& device) {
    // Displays without this service are not asked. A failed read and an empty serial number count
    // as none too.
    if (!device.isServiceSupported(ZoDor::ServiceCode::kReadSerialNumber)) {
        return std::nullopt;
    }
    try {
        std::wstring serial = device.getSerialNumber();
        if (!serial.empty()) {
            return serial;
        }
    } catch (const ZoDor::KxException&) {
        // No serial number: nothing to tell it apart by.
    }
    return std::nullopt;
}

// The displays of the search, each once.
std::vector<ZoDor::KestrixDevice*> distinctDisplays(ToolContext& context,
                                                    const std::vector<ZoDor::KestrixDevice*>& found,
                                                    const DisplayUpdate& namer) {
    // The first of several equal displays stays and later ones are dropped with a warning, so the
    // search order decides which port is used.
    std::vector<ZoDor::KestrixDevice*> displays;
    for (ZoDor::KestrixDevice* device : found) {
        const std::optional<std::wstring> identity = identityOf(*device);
        const ZoDor::KestrixDevice* twin = nullptr;
        for (const ZoDor::KestrixDevice* other : displays) {
            // A display without a serial number never has a twin and is kept. The type is compared
            // first, so the other display's serial number is read again only when the models
            // match.
            if (identity && other->getDeviceType() == device->getDeviceType() &&
                identityOf(*other) == identity) {
                twin = other;
            }
        }
        if (twin != nullptr) {
            context.console.warning(deviceText(namer.deviceLine(*device)) + " is the display " +
                                    deviceText(namer.deviceLine(*twin)) +
                                    " on another port; it is updated once");
            continue;
        }
        displays.push_back(device);
    }
    return displays;
}

// One folder holds the firmware of one model: the updater takes the first firmware file it
// finds there, whatever the model, so displays of several models are not updated together.
void requireOneModel(const std::vector<ZoDor::KestrixDevice*>& displays,
                     const std::vector<std::wstring>& lines) {
    for (const ZoDor::KestrixDevice* device : displays) {
        // Comparing each display with the first is enough to find a second model. An empty list
        // never enters the loop, so front is not called on it.
        if (device->getDeviceType() != displays.front()->getDeviceType()) {
            std::string found;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                found += (i == 0 ? "" : ", ") + deviceText(lines[i]);
            }
            throw ToolFailure(Cause::Usage,
                              "--all updates displays of one model, as one folder holds the "
                              "firmware of one model; found " +
                                  found + " (update each one with --device N)");
        }
    }
}

bool confirmAll(const DisplayUpdate::Shared& shared, const std::vector<std::wstring>& lines,
                const std::wstring& folder) {
    // --yes is looked at before the terminal, so that a run without one can still go on.
    if (shared.dialogs.yes) {
        return true;
    }
    const std::string count = std::to_string(lines.size());
    if (!shared.dialogs.prompter.canAsk()) {
        throw ToolFailure(Cause::Usage, "the update of " + count +
                                            " displays needs a Yes and there is no terminal to "
                                            "ask; --yes answers Yes");
    }
    std::string question =
        "Update these " + count + " displays from " + deviceText(folder) + " at the same time?\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        question += "  [" + std::to_string(i + 1) + "] " + deviceText(lines[i]) + "\n";
    }
    question += "[y/N] ";
    for (;;) {
        const std::optional<std::string> answer = shared.dialogs.prompter.ask(question);
        // Comes before the answer is judged, so that a stop during the question ends as Stopped
        // and not as a No.
        shared.dialogs.stop.throwIfRequested();
        // End of input and an empty line count as No, as the capital N in the question says.
        if (!answer || answer->empty() || isNo(*answer)) {
            return false;
        }
        if (isYes(*answer)) {
            return true;
        }
        shared.dialogs.console.error("please answer y or n");
    }
}

// What became of one display.
struct Ending {
    bool updated = false;
    bool stopped = false;
    bool warning = false;  // updated, but the version check found something
    // Shown only for a warning or a failure; a stopped display gets no line.
    std::string line;
};

Ending endingOf(const DisplayUpdate& update, const UpdateOutcome& outcome,
                const std::exception_ptr& error) {
    // The error is looked at first: when run has thrown, the outcome still holds its initial value
    // and says nothing.
    if (error) {
        try {
            // Rethrown only to sort the exception by type. ToolFailure comes before
            // std::exception, its base, so that a stop can be told from a failure.
            std::rethrow_exception(error);
        } catch (const ToolFailure& failure) {
            return {false, failure.cause() == Cause::Stopped, false, failure.what()};
        } catch (const ZoDor::KxException& e) {
            return {false, false, false, oneLine(e.getMessage())};
        } catch (const std::exception& e) {
            return {false, false, false, oneLine(ZoDor::fromUtf8(e.what()))};
        }
    }
    if (update.nothingToSend()) {
        return {false, false, false,
                "nothing to send: the folder holds no firmware and no system files for it"};
    }
    // Tested before success, so that a cancelled update counts as a stop and not as a failure.
    if (outcome.cancelled) {
        return {false, true, false, ""};
    }
    if (!outcome.success) {
        return {false, false, false, failureLine(outcome)};
    }
    // A successful update with a warning is not counted as updated, so it also leads to the
    // NotUpdated exit.
    return {outcome.warning.empty(), false, !outcome.warning.empty(), outcome.warning};
}

}  // namespace

int updateAll(ToolContext& context, const DisplayUpdate::Shared& shared, const std::wstring& folder,
              RunningUpdates& running) {
    // Has to live until updateDisplays returns, which works on plain pointers to the displays held
    // here.
    const SearchResult found = searchUpdatableDisplays(context, shared.texts);
    std::vector<ZoDor::KestrixDevice*> displays;
    displays.reserve(static_cast<std::size_t>(found.displays->getNumberOfDevices()));
    for (int i = 0; i < found.displays->getNumberOfDevices(); ++i) {
        displays.push_back(found.displays->getDevice(i));
    }
    return updateDisplays(context, shared, folder, running, displays);
}

int updateDisplays(ToolContext& context, const DisplayUpdate::Shared& settings,
                   const std::wstring& folder, RunningUpdates& running,
                   const std::vector<ZoDor::KestrixDevice*>& found) {
    // FOLDER serves every display at once; nothing is remembered (the updaters would all
    // write the settings file at the same time).
    NoFolderMemory nothingRemembered;
    // A copy, so that the caller's settings keep their own folder memory. The replacement is
    // declared before the updates and outlives them.
    DisplayUpdate::Shared shared = settings;
    shared.memory = &nothingRemembered;
    std::vector<std::unique_ptr<DisplayUpdate>> updates;
    // Made early because its deviceLine names the displays in the warnings and in the question. It
    // later updates displays[0] as number 1.
    updates.push_back(std::make_unique<DisplayUpdate>(shared, 1, folder));
    const std::vector<ZoDor::KestrixDevice*> displays =
        distinctDisplays(context, found, *updates.front());
    std::vector<std::wstring> lines;
    lines.reserve(displays.size());
    for (const ZoDor::KestrixDevice* device : displays) {
        lines.push_back(updates.front()->deviceLine(*device));
    }
    requireOneModel(displays, lines);
    if (!confirmAll(shared, lines, folder)) {
        throw ToolFailure(Cause::NotUpdated, "not updated: the answer was No");
    }
    // Starts at 1, as the first update exists already. The number is i + 1, so displays[1] is [2]
    // in the question and in the results.
    for (std::size_t i = 1; i < displays.size(); ++i) {
        updates.push_back(std::make_unique<DisplayUpdate>(shared, static_cast<int>(i + 1), folder));
    }
    // Declared after updates and so destroyed first: each update leaves the running list before it
    // is deleted.
    std::vector<std::unique_ptr<RunningUpdates::Entry>> entries;
    entries.reserve(updates.size());
    for (const std::unique_ptr<DisplayUpdate>& update : updates) {
        entries.push_back(std::make_unique<RunningUpdates::Entry>(running, *update));
    }
    // A stop that came before the entries were made found nothing to cancel, so it is caught here,
    // before a thread starts.
    context.stop.throwIfRequested();

    // Sized before the threads start, so each thread writes its own element without a lock and
    // nothing is moved meanwhile.
    std::vector<UpdateOutcome> outcomes(displays.size());
    std::vector<std::exception_ptr> errors(displays.size());
    {
        // The jthreads join at the end of this block. The vector stands outside the try, so if a
        // thread cannot be started, the handler cancels the others before the join waits for them.
        std::vector<std::jthread> threads;
        try {
            for (std::size_t i = 0; i < displays.size(); ++i) {
                // The index is captured by value, as the loop changes it while threads run; the
                // rest is captured by reference and outlives them.
                threads.emplace_back([&, i] {
                    try {
                        outcomes[i] = updates[i]->run(*displays[i]);
                    } catch (...) {
                        // An exception that leaves a thread function ends the process, so it is
                        // kept for endingOf.
                        errors[i] = std::current_exception();
                    }
                });
            }
        } catch (...) {
            running.cancelAll();  // the threads that run end soon, and are joined here
            throw;
        }
    }

    shared.board.clear();
    bool stopped = false;
    std::size_t updated = 0;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const Ending ending = endingOf(*updates[i], outcomes[i], errors[i]);
        const std::string line = "[" + std::to_string(i + 1) + "] " + ending.line;
        stopped = stopped || ending.stopped;
        if (ending.updated) {
            ++updated;
        } else if (ending.warning) {
            context.console.warning(line);
        } else if (!ending.stopped) {
            context.console.error(line);
        }
    }
    // Of three displays, one updated, one with a warning and one failed give "Updated 1 of 3
    // displays." and then the failure "2 of 3 displays not updated". The summary is written before
    // either throw below, so it also appears after a stop.
    const std::string total = std::to_string(displays.size());
    if (shared.json) {
        const nlohmann::json summary = {
            {"event", "summary"}, {"updated", updated}, {"displays", displays.size()}};
        context.console.out(summary.dump() + "\n");
    } else {
        context.console.out("Updated " + std::to_string(updated) + " of " + total + " displays.\n");
    }
    // Throws if the stop came from a signal. If none was requested, the cancelled display is still
    // missing from the count and the next check reports it.
    if (stopped) {
        context.stop.throwIfRequested();
    }
    if (updated < displays.size()) {
        throw ToolFailure(Cause::NotUpdated, std::to_string(displays.size() - updated) + " of " +
                                                 total + " displays not updated");
    }
    return kExitSuccess;
}

}  // namespace kestrix
