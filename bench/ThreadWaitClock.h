#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "devicelib/platform/Clock.h"
#include "devicelib/platform/RealClock.h"

namespace kxbench {

// The real clock, adding up the fixed waits (sleep) of one thread: the waits that the
// protocols and the ports prescribe, which belong to an operation's limit. Waits for data
// (polls, condition waits) are not counted: they are what the line and the threads take.
class ThreadWaitClock final : public ZoDor::Clock {
public:
    explicit ThreadWaitClock(std::thread::id counted) : counted_(counted) {}
    void sleep(std::uint32_t ms) override {
        if (std::this_thread::get_id() == counted_) {
            sleptMs_ += ms;
        }
        real_.sleep(ms);
    }
    std::uint32_t tickCount() override { return real_.tickCount(); }
    std::uint64_t tickCountMicros() override { return real_.tickCountMicros(); }
    void sleepUntilMicros(std::uint64_t deadline) override { real_.sleepUntilMicros(deadline); }
    ZoDor::SystemTime localTime() override { return real_.localTime(); }
    ZoDor::SystemTime systemTime() override { return real_.systemTime(); }
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms,
                 const std::function<bool()>& pred) override {
        return real_.waitFor(cv, lock, ms, pred);
    }
    int poll(struct pollfd* fds, nfds_t count, std::uint32_t ms) override {
        return real_.poll(fds, count, ms);
    }
    std::uint64_t sleptMs() const { return sleptMs_.load(); }
    void resetCount() { sleptMs_.store(0); }

private:
    ZoDor::RealClock real_;
    std::thread::id counted_;
    std::atomic<std::uint64_t> sleptMs_{0};
};

}  // namespace kxbench
