#include "cli/TerminalProgressDialog.h"

#include <cstdint>

#include "app/UploadDialogLink.h"
#include "app/UploadProcessDialogNotifier.h"
#include "cli/TerminalUpdateDialogs.h"
#include "cli/UpdateReport.h"
#include "devicelib/platform/Clock.h"

namespace kestrix {
namespace {

constexpr std::uint32_t kWaitSliceMs = 200;

}  // namespace

TerminalProgressDialog::TerminalProgressDialog(TerminalUpdateDialogs& dialogs, UpdateReport& report)
    : dialogs_(dialogs), report_(report) {}

int TerminalProgressDialog::run(UploadDialogLink& link, UploadProcessDialogNotifier& notifier) {
    // A worker that has already finished ends the dialog here, at once.
    link.open(*this, *this);
    // However the loop ends, the worker reaches this dialog no more once it is gone.
    struct CloseOnEnd {
        UploadDialogLink& link;
        ~CloseOnEnd() { link.close(); }
    } closeOnEnd{link};
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ZoDor::currentClock().waitFor(changed_, lock, kWaitSliceMs,
                                      [this] { return woken_ || cancelled_ || ended_; });
        if (ended_) {
            return result_;
        }
        if (cancelled_) {
            lock.unlock();
            report_.cancelling();
            notifier.onCancel();
            lock.lock();
            ended_ = true;
            result_ = -1;
            return result_;
        }
        if (woken_) {
            woken_ = false;
            lock.unlock();
            link.runPending();
            lock.lock();
        }
    }
}

// Both notify under the lock: the UI loop can end (and the dialog go) as soon as it sees the
// change, so the notifying thread must be done with the dialog before it can.
void TerminalProgressDialog::cancel() {
    const std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
}

void TerminalProgressDialog::wake() {
    const std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    changed_.notify_all();
}

void TerminalProgressDialog::showStatus(std::wstring_view text) { report_.status(text); }

void TerminalProgressDialog::moveBar(int position) { report_.progress(position); }

bool TerminalProgressDialog::askRetry(std::wstring_view, std::wstring_view text) {
    return dialogs_.askRetry(text);
}

void TerminalProgressDialog::showInformation(std::wstring_view, std::wstring_view text) {
    report_.message(text);
}

void TerminalProgressDialog::endDialog(int result) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    result_ = result;
}

}  // namespace kestrix
