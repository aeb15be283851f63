#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "devicelib/platform/Clock.h"
#include "devicelib/platform/RealClock.h"

namespace kxbench {

// The real clock behind every call, for the benchmarks' clocks that count some of those
// calls: each overrides what it counts and passes it on.
class ForwardingRealClock : public ZoDor::Clock {
public:
    void sleep(std::uint32_t ms) override { real_.sleep(ms); }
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

private:
    ZoDor::RealClock real_;
};

}  // namespace kxbench
