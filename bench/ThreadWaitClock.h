#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "bench/ForwardingRealClock.h"

namespace kxbench {

// The real clock, adding up the fixed waits (sleep) of one thread: the waits that the
// protocols and the ports prescribe, which belong to an operation's limit. Waits for data
// (polls, condition waits) are not counted: they are what the line and the threads take.
class ThreadWaitClock final : public ForwardingRealClock {
public:
    explicit ThreadWaitClock(std::thread::id counted) : counted_(counted) {}
    void sleep(std::uint32_t ms) override {
        if (std::this_thread::get_id() == counted_) {
            sleptMs_ += ms;
        }
        ForwardingRealClock::sleep(ms);
    }
    std::uint64_t sleptMs() const { return sleptMs_.load(); }
    void resetCount() { sleptMs_.store(0); }

private:
    std::thread::id counted_;
    std::atomic<std::uint64_t> sleptMs_{0};
};

}  // namespace kxbench
