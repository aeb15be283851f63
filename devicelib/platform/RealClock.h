#pragma once

#include "devicelib/platform/Clock.h"

namespace ZoDor {

// The operating system's clocks: CLOCK_MONOTONIC for ticks and waits, the realtime clock and
// the local time zone for calendar time. Waits last at least the time asked for, never less:
// a caller that computes what is left of a time-out from the millisecond tick and waits for
// it sees the time-out pass after one wait.
class RealClock final : public Clock {
public:
    void sleep(std::uint32_t ms) override;
    std::uint32_t tickCount() override;
    std::uint64_t tickCountMicros() override;
    // Asks the kernel for at most a microsecond of timer slack while it waits (instead of the
    // usual 50), so that the wait ends close to its deadline.
    void sleepUntilMicros(std::uint64_t deadline) override;
    SystemTime localTime() override;
    SystemTime systemTime() override;
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms,
                 const std::function<bool()>& pred) override;
    int poll(struct pollfd* fds, nfds_t count, std::uint32_t ms) override;
};

}  // namespace ZoDor
