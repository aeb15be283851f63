#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/UpdateDialogs.h"

namespace kestrix {

class Console;
class Prompter;
class StopSignal;
class TerminalProgressDialog;
class UpdateReport;

// The updater's dialogs for one display on a terminal or in a script. Questions are asked
// through the prompter when standard input is a terminal:
//
//  - the confirmation (the updater's question, "[y/N]"): --yes answers Yes; without a
//    terminal it cannot be asked, which is a usage failure (ToolFailure, nothing done);
//  - the device chooser (the displays by number): without a terminal, or with --yes, a usage
//    failure that says how to choose;
//  - the folder (the updater's title, the remembered folder as the answer for Enter): FOLDER
//    when given; else --yes takes the remembered folder; without a terminal, or with --yes
//    and nothing remembered, a usage failure;
//  - the retry question ("[Y/n]", Retry for Enter): --yes answers Cancel, so that a script
//    never retries for ever; without a terminal an error line says that the question came
//    and was answered Cancel.
//
// A question that Ctrl-C or the end of the input leaves without an answer is answered No,
// Cancel or none. The progress dialog is a TerminalProgressDialog; the plan goes to the
// report and an empty one ends the update before the worker. The result message is kept
// for the caller (resultMessage), who tells it with the rest of the outcome.
//
// UI thread, but cancel() from any thread.
class TerminalUpdateDialogs final : public UpdateDialogs {
public:
    struct Settings {
        Console& console;
        Prompter& prompter;
        StopSignal& stop;
        bool yes = false;
    };
    // `who` names the display in lines about it ("" when there is one display). A
    // `presetFolder` (FOLDER on the command line) is the answer of the folder question, which
    // is then not asked.
    TerminalUpdateDialogs(Settings settings, UpdateReport& report, std::string who,
                          std::wstring presetFolder);

    void searchStarted() override {}
    void searchEnded() override {}
    void showInformation(std::wstring_view caption, std::wstring_view text) override;
    bool askYesNo(std::wstring_view caption, std::wstring_view text) override;
    int chooseDevice(const std::vector<std::wstring>& entries) override;
    bool chooseFolder(std::wstring_view title, std::wstring_view initialFolder,
                      std::wstring& folder) override;
    bool planReady(const UpdatePlan& plan, std::wstring_view folder) override;
    int runUploadDialog(std::wstring_view deviceText, UploadDialogLink& link,
                        UploadProcessDialogNotifier& notifier) override;

    // The progress dialog's retry question.
    bool askRetry(std::wstring_view text);

    // The Ctrl-C: Cancel in the progress dialog, now or as soon as it is shown.
    void cancel();

    const std::wstring& resultMessage() const { return resultMessage_; }
    // The plan was empty, and the update ended before the worker.
    bool nothingToSend() const { return nothingToSend_; }

private:
    // A question answered after a Ctrl-C counts as not asked.
    void stopIfRequested() const;
    std::string lineAbout(const std::string& text) const;

    Settings settings_;
    UpdateReport& report_;
    const std::string who_;
    const std::wstring presetFolder_;
    std::wstring resultMessage_;
    bool nothingToSend_ = false;
    std::mutex dialogMutex_;
    TerminalProgressDialog* dialog_ = nullptr;  // under dialogMutex_, while it runs
    bool cancelled_ = false;                    // under dialogMutex_
};

}  // namespace kestrix
