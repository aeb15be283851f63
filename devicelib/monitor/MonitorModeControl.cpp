#include "devicelib/monitor/MonitorModeControl.h"

#include <exception>

#include "devicelib/platform/Clock.h"
#include "devicelib/platform/DebugOutput.h"

namespace ZoDor {

void MonitorModeControl::awaitEndBeforeDestruction() {
    if (!inside_.load()) {
        return;
    }
    done_.reset();
    running_.store(false);
    if (!waitForLeave(kWaitBoundMs)) {
        debugOutput(
            L"MonitorModeControl::awaitEndBeforeDestruction -- the monitor loop did not end; "
            L"ending the process before its strategy is freed.");
        std::terminate();
    }
}

bool MonitorModeControl::enterAfterOthers() {
    Clock& clock = currentClock();
    const std::uint32_t start = clock.tickCount();
    std::unique_lock<std::mutex> lock(gateMutex_);
    // In rounds: a virtual clock counts a whole wait as passed after a brief real slice, and
    // the start that holds the gate needs real time to end.
    while (gateHeld_) {
        if (clock.tickCount() - start >= kWaitBoundMs) {
            return false;
        }
        clock.waitFor(gateChanged_, lock, kStopRoundMs, [this] { return !gateHeld_; });
    }
    gateHeld_ = true;
    loopThread_.store(std::this_thread::get_id());
    inside_.store(true);
    active_.store(true);
    running_.store(true);
    return true;
}

bool MonitorModeControl::enterUnlessRunning() {
    // A loop that was asked to stop but has not left yet counts as running too.
    bool expected = false;
    if (!inside_.compare_exchange_strong(expected, true)) {
        return false;
    }
    loopThread_.store(std::this_thread::get_id());
    running_.store(true);
    return true;
}

void MonitorModeControl::leave() {
    running_.store(false);
    active_.store(false);
    inside_.store(false);
    done_.set();
    std::lock_guard<std::mutex> lock(gateMutex_);
    gateHeld_ = false;
    gateChanged_.notify_all();
}

void MonitorModeControl::stop(bool runs) {
    if (!runs) {
        return;
    }
    if (inside_.load() && loopThread_.load() == std::this_thread::get_id()) {
        running_.store(false);
        return;
    }
    done_.reset();
    running_.store(false);
    waitForLeave(kWaitBoundMs);
}

void MonitorModeControl::abort() {
    if (active_.load()) {
        running_.store(false);
    }
}

bool MonitorModeControl::waitForLeave(std::uint32_t boundMs) {
    Clock& clock = currentClock();
    const std::uint32_t start = clock.tickCount();
    for (;;) {
        // The start may have left between the caller's check and the reset of the event.
        if (!inside_.load()) {
            return true;
        }
        if (done_.waitFor(kStopRoundMs) == KxWaitResult::Signalled) {
            return true;
        }
        running_.store(false);
        if (clock.tickCount() - start >= boundMs) {
            return !inside_.load();
        }
    }
}

}  // namespace ZoDor
