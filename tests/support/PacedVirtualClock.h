#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

#include "devicelib/platform/VirtualClock.h"

namespace kxtest {

// The virtual clock for tests in which threads of the test follow real events of another
// thread (a simulated display's front end plugging its device in again): each sleep also
// lets a twentieth of its time pass for real, at most 200 ms, so that those threads keep
// pace with what the sleeping thread expects of them. The protocol waits still pass on the
// virtual clock; a 3000 ms wait costs 150 ms of real time.
class PacedVirtualClock final : public ZoDor::Clock {
public:
    void sleep(std::uint32_t ms) override {
        clock_.sleep(ms);
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min<std::uint32_t>(ms / 20, 200)));
    }
    std::uint32_t tickCount() override { return clock_.tickCount(); }
    ZoDor::SystemTime localTime() override { return clock_.localTime(); }
    ZoDor::SystemTime systemTime() override { return clock_.systemTime(); }
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms,
                 const std::function<bool()>& pred) override {
        return clock_.waitFor(cv, lock, ms, pred);
    }
    int poll(struct pollfd* fds, nfds_t count, std::uint32_t ms) override {
        return clock_.poll(fds, count, ms);
    }

    ZoDor::VirtualClock& virtualClock() { return clock_; }

private:
    ZoDor::VirtualClock clock_;
};

}  // namespace kxtest
