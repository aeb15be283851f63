#pragma once

#include <string_view>

// The progress dialog as the worker changes it. Every call comes on the UI thread, from
// UploadDialogLink::runPending, while the dialog is shown.
class UploadProgressView {
public:
    // Replaces the status line (control 1007).
    virtual void showStatus(std::wstring_view text) = 0;
    // Moves the bar (control 1004) to `position`, 0 to 100.
    virtual void moveBar(int position) = 0;
    // The retry question, owned by the progress dialog: Retry and Cancel buttons, exclamation
    // icon. True for Retry.
    virtual bool askRetry(std::wstring_view caption, std::wstring_view text) = 0;
    // An information box without owner.
    virtual void showInformation(std::wstring_view caption, std::wstring_view text) = 0;
    // Ends the modal dialog with `result` (0 success, -1 failure).
    virtual void endDialog(int result) = 0;
    virtual ~UploadProgressView() = default;

protected:
    UploadProgressView() = default;
    UploadProgressView(const UploadProgressView&) = default;
    UploadProgressView& operator=(const UploadProgressView&) = default;
};

// Wakes the UI thread so that it calls UploadDialogLink::runPending. Called on the worker
// thread; must not wait for the UI thread.
class UiWakeup {
public:
    virtual void wake() = 0;
    virtual ~UiWakeup() = default;

protected:
    UiWakeup() = default;
    UiWakeup(const UiWakeup&) = default;
    UiWakeup& operator=(const UiWakeup&) = default;
};
