/*
 * Passes the worker's requests to the UI thread through a single slot and blocks the worker until
 * the request is done or dropped. call fills pending_, wakes the UI thread and waits; runPending
 * empties the slot, runs the request on the view and counts it in done_. Requests are accepted
 * only between open and the moment closed_ is set, and mutex_ guards the state both threads use.
 */
#include "app/UploadDialogLink.h"

#include <memory>
#include <utility>

#include "devicelib/platform/Clock.h"

void UploadDialogLink::open(UploadProgressView& view, UiWakeup& wakeup) {
    std::optional<int> result;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) {
            return;
        }
        view_ = &view;
        wakeup_ = &wakeup;
        result = result_;
        // The worker can finish before the dialog is up; its request was dropped then, but result_
        // stayed. Setting closed_ here also stops a finish that has only stored its result so far,
        // so the dialog is not ended twice.
        if (result) {
            closed_ = true;
        }
    }
    served_.notify_all();
    if (result) {
        view.endDialog(*result);
    }
}

void UploadDialogLink::runPending() {
    std::function<void(UploadProgressView&)> request;
    UploadProgressView* view = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!pending_ || closed_) {
            return;
        }
        request = std::move(pending_);
        pending_ = nullptr;
        view = view_;
    }
    // Runs without the lock: the request posted by finish locks mutex_ itself and would deadlock,
    // and close could not get in while a retry question is showing.
    request(*view);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
    }
    served_.notify_all();
}

void UploadDialogLink::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        pending_ = nullptr;
    }
    served_.notify_all();
}

bool UploadDialogLink::call(std::function<void(UploadProgressView&)> request) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (closed_ || view_ == nullptr) {
        return false;
    }
    pending_ = std::move(request);
    // The first request gets ticket 1 while done_ is 0, so its wait ends when done_ reaches 1. A
    // request dropped by close leaves done_ behind for good, which does no harm because closed_
    // then refuses later calls.
    const std::uint64_t ticket = ++posted_;
    // Woken under the lock: a dialog closes the link before it goes, so the wakeup cannot be
    // gone while it is called. (wake only posts; it never waits for the UI thread.)
    wakeup_->wake();
    served_.wait(lock, [&] { return done_ >= ticket || closed_; });
    return done_ >= ticket;
}

bool UploadDialogLink::showStatus(std::wstring text) {
    return call([text = std::move(text)](UploadProgressView& view) { view.showStatus(text); });
}

bool UploadDialogLink::moveBar(int position) {
    return call([position](UploadProgressView& view) { view.moveBar(position); });
}

bool UploadDialogLink::askRetry(std::wstring caption, std::wstring text) {
    // Written on the UI thread, read here after the served wait (both under the lock).
    auto retry = std::make_shared<bool>(false);
    // The flag is shared, not a local captured by reference: close can release the worker while
    // the question is still up, and the answer is then written after askRetry has returned.
    const bool asked =
        call([retry, caption = std::move(caption), text = std::move(text)](
                 UploadProgressView& view) { *retry = view.askRetry(caption, text); });
    std::lock_guard<std::mutex> lock(mutex_);
    return asked && *retry;
}

bool UploadDialogLink::showInformation(std::wstring caption, std::wstring text) {
    return call([caption = std::move(caption), text = std::move(text)](UploadProgressView& view) {
        view.showInformation(caption, text);
    });
}

void UploadDialogLink::finish(int result) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        result_ = result;
    }
    call([this, result](UploadProgressView& view) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        view.endDialog(result);
    });
}

bool UploadDialogLink::waitUntilOpen(std::uint32_t ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    ZoDor::currentClock().waitFor(served_, lock, ms,
                                  [this] { return view_ != nullptr || closed_; });
    // A timeout also gives false, since view_ is still null then.
    return view_ != nullptr && !closed_;
}

bool UploadDialogLink::isClosed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

std::optional<int> UploadDialogLink::finishedWith() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return result_;
}
