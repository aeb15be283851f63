#pragma once

#include <condition_variable>
#include <mutex>

#include "app/UploadProgressView.h"

class UploadDialogLink;
class UploadProcessDialogNotifier;

namespace kestrix {

class TerminalUpdateDialogs;
class UpdateReport;

// The progress dialog of one display's update on a terminal or in a script: run() is the
// dialog's UI loop on the thread that called the updater, carrying out the worker's requests
// (status texts and bar positions to the report, the retry question and the updater's
// messages to the dialogs) until the worker ends it or cancel() is pressed.
//
// cancel() is the dialog's Cancel button, from any thread: the loop tells the report, calls
// the notifier's onCancel (which stops the device's transfer and gives it 5 s) and ends with
// -1. Every wait of the loop goes through the clock, in short slices; the worker's end (or
// the Cancel) bounds it.
class TerminalProgressDialog final : public UploadProgressView, public UiWakeup {
public:
    TerminalProgressDialog(TerminalUpdateDialogs& dialogs, UpdateReport& report);
    TerminalProgressDialog(const TerminalProgressDialog&) = delete;
    TerminalProgressDialog& operator=(const TerminalProgressDialog&) = delete;

    // The dialog's modal run: 0 when the worker ended it with success, -1 otherwise.
    int run(UploadDialogLink& link, UploadProcessDialogNotifier& notifier);
    void cancel();

    void showStatus(std::wstring_view text) override;
    void moveBar(int position) override;
    bool askRetry(std::wstring_view caption, std::wstring_view text) override;
    void showInformation(std::wstring_view caption, std::wstring_view text) override;
    void endDialog(int result) override;
    void wake() override;

private:
    TerminalUpdateDialogs& dialogs_;
    UpdateReport& report_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool woken_ = false;      // under mutex_
    bool cancelled_ = false;  // under mutex_
    bool ended_ = false;      // under mutex_
    int result_ = -1;         // under mutex_
};

}  // namespace kestrix
