#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app/UploadProgressView.h"

// The worker's way to the progress dialog. The worker's requests are carried out on the UI
// thread, and the worker waits until they have been, as a window message would; requests
// made before the dialog is open or after it has ended are dropped at once, so the worker
// never touches a dialog that is not there and never waits for one that is gone.
//
// UI thread: open when the dialog is shown, runPending when woken, close when the dialog has
// ended (Cancel, or the worker's finish), before the view and the wakeup are destroyed. The
// owner closes the link before it joins the worker; that is what bounds every wait of the
// worker here. The wakeup is called under the link's lock, so it must not call the link.
//
// Worker thread: waitUntilOpen, showStatus, moveBar, askRetry, showInformation, finish.
class UploadDialogLink {
public:
    UploadDialogLink() = default;
    UploadDialogLink(const UploadDialogLink&) = delete;
    UploadDialogLink& operator=(const UploadDialogLink&) = delete;

    // The dialog is up and `view` stands for it; `wakeup` makes the UI thread call
    // runPending. When the worker has already finished, the dialog is ended at once with the
    // worker's result.
    void open(UploadProgressView& view, UiWakeup& wakeup);
    // Carries out the waiting request, if any.
    void runPending();
    // The dialog has ended: the waiting request and all later ones are dropped. Idempotent.
    void close();

    // Each returns whether the UI thread carried the request out.
    bool showStatus(std::wstring text);
    bool moveBar(int position);
    // False (Cancel) when the dialog is not there.
    bool askRetry(std::wstring caption, std::wstring text);
    bool showInformation(std::wstring caption, std::wstring text);
    // Stores the worker's result and ends the dialog with it (now, or when it opens).
    void finish(int result);
    // Waits (on the process clock, at most `ms`) until the dialog is open or has ended;
    // whether it is open. Requests made before would be dropped.
    bool waitUntilOpen(std::uint32_t ms);

    bool isClosed() const;
    // The result given to finish, if it was called.
    std::optional<int> finishedWith() const;

private:
    bool call(std::function<void(UploadProgressView&)> request);

    mutable std::mutex mutex_;
    std::condition_variable served_;
    UploadProgressView* view_ = nullptr;
    UiWakeup* wakeup_ = nullptr;
    bool closed_ = false;
    std::function<void(UploadProgressView&)> pending_;
    std::uint64_t posted_ = 0;
    std::uint64_t done_ = 0;
    std::optional<int> result_;
};
