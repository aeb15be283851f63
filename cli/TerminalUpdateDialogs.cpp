/*
 * Answers the updater's questions for one display, from the command-line settings where they
 * decide the answer and otherwise by asking at the terminal. The confirmation, device and folder
 * questions throw ToolFailure when nobody can answer, and a requested stop leaves them as an
 * exception too. The retry question comes from inside the running progress dialog and answers
 * Cancel instead of throwing. cancel() may come from another thread, so the pointer to the running
 * dialog and the cancelled flag are shared under dialogMutex_.
 */
#include "cli/TerminalUpdateDialogs.h"

#include <filesystem>
#include <optional>

#include "app/UpdatePlan.h"
#include "cli/ComPortArgument.h"
#include "cli/Console.h"
#include "cli/FirmwareFolder.h"
#include "cli/PrintableText.h"
#include "cli/Prompter.h"
#include "cli/StopSignal.h"
#include "cli/TerminalProgressDialog.h"
#include "cli/ToolFailure.h"
#include "cli/UpdateReport.h"
#include "devicelib/platform/Text.h"

namespace kestrix {
namespace {

// Only a ceiling for parsing; the real limit is the number of entries, compared in chooseDevice.
constexpr int kMostDisplays = 9999;

}  // namespace

// Settings holds references, so the console, prompter and stop signal must outlive this object, as
// must the report.
TerminalUpdateDialogs::TerminalUpdateDialogs(Settings settings, UpdateReport& report,
                                             std::string who, std::wstring presetFolder)
    : settings_(settings),
      report_(report),
      who_(std::move(who)),
      presetFolder_(std::move(presetFolder)) {}

std::string TerminalUpdateDialogs::lineAbout(const std::string& text) const {
    return who_.empty() ? text : who_ + ": " + text;
}

void TerminalUpdateDialogs::stopIfRequested() const { settings_.stop.throwIfRequested(); }

// Nothing is printed here, and a later message replaces an earlier one. Messages during the upload
// do not pass this way: the progress dialog sends them to the report.
void TerminalUpdateDialogs::showInformation(std::wstring_view, std::wstring_view text) {
    resultMessage_ = std::wstring(text);
}

bool TerminalUpdateDialogs::askYesNo(std::wstring_view, std::wstring_view text) {
    if (settings_.yes) {
        return true;
    }
    if (!settings_.prompter.canAsk()) {
        throw ToolFailure(Cause::Usage,
                          lineAbout("the update asks \"" + deviceText(text) +
                                    "\" and there is no terminal to answer; --yes answers Yes"));
    }
    for (;;) {
        const std::optional<std::string> answer =
            settings_.prompter.ask(deviceText(text) + " [y/N] ");
        // Checked before the answer is read, so a Ctrl-C ends the update as a stop and is not
        // taken for a No.
        stopIfRequested();
        if (!answer || answer->empty() || isNo(*answer)) {
            return false;
        }
        if (isYes(*answer)) {
            return true;
        }
        settings_.console.error("please answer y or n");
    }
}

// Returns an index into entries, counted from 0, or -1 for none. --yes cannot stand in for an
// answer here, since it does not say which display is meant.
int TerminalUpdateDialogs::chooseDevice(const std::vector<std::wstring>& entries) {
    const std::string count = std::to_string(entries.size());
    if (settings_.yes || !settings_.prompter.canAsk()) {
        throw ToolFailure(Cause::Usage, count +
                                            " displays can be updated; choose one with --device "
                                            "N or --serial TEXT, or update them all with --all");
    }
    std::string question = count + " displays can be updated:\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        question += "  " + std::to_string(i + 1) + ": " + deviceText(entries[i]) + "\n";
    }
    question += "Number of the display to update (1 to " + count + "; Enter for none): ";
    for (;;) {
        const std::optional<std::string> answer = settings_.prompter.ask(question);
        stopIfRequested();
        if (!answer || answer->empty()) {
            return -1;
        }
        // With 3 entries, "2" gives index 1, while "4" parses but is above the count, so the
        // question comes again.
        const std::optional<int> number = parsePositiveNumber(*answer, kMostDisplays);
        if (number && *number <= static_cast<int>(entries.size())) {
            return *number - 1;
        }
        settings_.console.error("'" + *answer + "' is not a number from 1 to " + count);
    }
}

bool TerminalUpdateDialogs::chooseFolder(std::wstring_view title, std::wstring_view initialFolder,
                                         std::wstring& folder) {
    // A folder from the command line wins over --yes, the remembered folder and the terminal.
    if (!presetFolder_.empty()) {
        folder = presetFolder_;
        return true;
    }
    const std::string initial = ZoDor::toUtf8(initialFolder);
    if (settings_.yes || !settings_.prompter.canAsk()) {
        if (initial.empty()) {
            throw ToolFailure(Cause::Usage,
                              "no FOLDER given and none remembered; give the firmware folder: "
                              "kestrix update FOLDER");
        }
        // There is a remembered folder at this point, but without --yes it is named in the message
        // and not used silently.
        if (!settings_.yes) {
            throw ToolFailure(Cause::Usage,
                              "no FOLDER given and no terminal to ask for one; give it "
                              "(kestrix update FOLDER) or take the remembered one with --yes (" +
                                  deviceText(initialFolder) + ")");
        }
        // Nobody can be asked for another folder on this path, so a problem ends the update; at
        // the terminal it only repeats the question.
        const std::string problem = firmwareFolderProblem(firmwareFolderPath(initial));
        if (!problem.empty()) {
            throw ToolFailure(Cause::Usage, "the remembered folder cannot be used: " + problem);
        }
        folder = std::wstring(initialFolder);
        return true;
    }
    const std::string question =
        deviceText(title) + (initial.empty() ? "" : " [" + deviceText(initialFolder) + "]") + ": ";
    for (;;) {
        const std::optional<std::string> answer = settings_.prompter.ask(question);
        stopIfRequested();
        if (!answer) {
            return false;
        }
        // Enter takes the remembered folder, and with none remembered the question is repeated.
        // The end of the input is the only way to get false.
        const std::string typed = answer->empty() ? initial : *answer;
        if (typed.empty()) {
            continue;
        }
        const std::filesystem::path chosen = firmwareFolderPath(typed);
        const std::string problem = firmwareFolderProblem(chosen);
        if (problem.empty()) {
            folder = ZoDor::fromUtf8(chosen.string());
            return true;
        }
        settings_.console.error(problem);
    }
}

bool TerminalUpdateDialogs::planReady(const UpdatePlan& plan, std::wstring_view folder) {
    // The stop comes first so that an interrupted update is not recorded as one with nothing to
    // send.
    stopIfRequested();
    const std::vector<PlanItem> items = planItems(plan);
    if (items.empty()) {
        nothingToSend_ = true;
        return false;
    }
    report_.plan(folder, items);
    return true;
}

int TerminalUpdateDialogs::runUploadDialog(std::wstring_view, UploadDialogLink& link,
                                           UploadProcessDialogNotifier& notifier) {
    TerminalProgressDialog dialog(*this, report_);
    {
        // The lock covers only the hand-over. Held during run(), it would make cancel() wait until
        // the dialog had ended. A cancel that came earlier is passed on here, and the loop sees it
        // at its first wait.
        const std::lock_guard<std::mutex> lock(dialogMutex_);
        dialog_ = &dialog;
        if (cancelled_) {
            dialog.cancel();
        }
    }
    const int result = dialog.run(link, notifier);
    // The pointer is cleared under the lock before the dialog goes out of scope, so a cancel()
    // already using it finishes first and a later one finds null.
    const std::lock_guard<std::mutex> lock(dialogMutex_);
    dialog_ = nullptr;
    return result;
}

void TerminalUpdateDialogs::cancel() {
    const std::lock_guard<std::mutex> lock(dialogMutex_);
    cancelled_ = true;
    if (dialog_ != nullptr) {
        // Called with dialogMutex_ held, which keeps the dialog from being destroyed meanwhile.
        dialog_->cancel();
    }
}

// Called from the progress dialog's loop while the worker waits for the answer, so each case
// without an answer returns false, meaning Cancel.
bool TerminalUpdateDialogs::askRetry(std::wstring_view text) {
    if (settings_.yes) {
        settings_.console.error(lineAbout("\"" + deviceText(text) + "\": Cancel (--yes)"));
        return false;
    }
    if (!settings_.prompter.canAsk()) {
        settings_.console.error(
            lineAbout("\"" + deviceText(text) + "\": Cancel, as there is no terminal to answer"));
        return false;
    }
    const std::string question = (who_.empty() ? "" : who_ + ": ") + deviceText(text) + " [Y/n] ";
    for (;;) {
        const std::optional<std::string> answer = settings_.prompter.ask(question);
        // The stop is looked at before the text, because an empty answer means Retry here and an
        // interrupted question would otherwise start another try.
        if (!answer || settings_.stop.requested()) {
            return false;
        }
        if (answer->empty() || isYes(*answer)) {
            return true;
        }
        if (isNo(*answer)) {
            return false;
        }
        settings_.console.error("please answer y or n");
    }
}

}  // namespace kestrix
