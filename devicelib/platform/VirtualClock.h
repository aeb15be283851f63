#pragma once

#include <atomic>
#include <cstdint>

#include "devicelib/platform/Clock.h"

namespace ZoDor {

// A clock for tests. A wait advances the clock's time at once by the time waited; only a
// token real pause (well under a millisecond) lets other threads run. Condition and poll waits
// first wait a short real slice (so that a peer thread that answers at once is seen) and then,
// when nothing happened, count the whole time-out as passed.
//
// Calendar time starts at 2026-01-01 00:00:00 unless set; local time equals system time plus
// a settable offset.
class VirtualClock final : public Clock {
public:
    VirtualClock();

    void sleep(std::uint32_t ms) override;
    std::uint32_t tickCount() override;
    SystemTime localTime() override;
    SystemTime systemTime() override;
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms,
                 const std::function<bool()>& pred) override;
    int poll(struct pollfd* fds, nfds_t count, std::uint32_t ms) override;

    // Moves time on without a wait, as another thread's progress would.
    void advance(std::uint64_t ms);

    // Milliseconds of virtual time since construction.
    std::uint64_t elapsed() const;

    // Total time spent in sleep() calls.
    std::uint64_t sleptMilliseconds() const;

    void setSystemTime(const SystemTime& utc);
    void setLocalOffsetMinutes(int minutes);

    // The longest real wait of waitFor and poll before the time-out is counted as passed.
    void setRealSliceMilliseconds(std::uint32_t ms);

private:
    SystemTime calendarAt(std::int64_t offsetSeconds) const;

    std::atomic<std::uint64_t> now_{0};
    std::atomic<std::uint64_t> slept_{0};
    std::atomic<std::int64_t> epochSeconds_;  // UTC seconds at now_ == 0
    std::atomic<int> localOffsetMinutes_{0};
    std::atomic<std::uint32_t> realSliceMs_{20};
};

}  // namespace ZoDor
