/*
 * A flag under a mutex, with a condition variable to wake its waiters; only reset() clears it, so
 * a wait that begins after set() returns at once.
 */
#include "devicelib/platform/KxWinEvent.h"

#include "devicelib/platform/Clock.h"

namespace ZoDor {

void KxWinEvent::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

void KxWinEvent::set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
    }
    // Notified after the mutex is released, so woken threads need not block on it again.
    changed_.notify_all();
}

void KxWinEvent::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers spurious wake-ups and an event already set.
    changed_.wait(lock, [this] { return signalled_; });
}

KxWaitResult KxWinEvent::waitFor(std::uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool signalled =
        currentClock().waitFor(changed_, lock, milliseconds, [this] { return signalled_; });
    return signalled ? KxWaitResult::Signalled : KxWaitResult::TimedOut;
}

bool KxWinEvent::isSet() {
    std::lock_guard<std::mutex> lock(mutex_);
    return signalled_;
}

}  // namespace ZoDor
