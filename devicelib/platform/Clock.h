#pragma once

#include <poll.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace ZoDor {

// Calendar time as the devices and file lists use it (the fields of a Windows SYSTEMTIME).
struct SystemTime {
    std::uint16_t year = 0;
    std::uint16_t month = 0;      // 1-12
    std::uint16_t dayOfWeek = 0;  // 0 = Sunday
    std::uint16_t day = 0;        // 1-31
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;

    friend bool operator==(const SystemTime&, const SystemTime&) = default;
};

// The one source of time of the library. Every fixed wait, time-out and wall-clock read goes
// through the clock installed for the process (see currentClock), so that tests can run the
// protocol waits on a virtual clock without sleeping through them.
//
// All operations may be called from any thread.
class Clock {
public:
    virtual ~Clock() = default;

    // Blocks the calling thread for `ms` milliseconds.
    virtual void sleep(std::uint32_t ms) = 0;

    // Milliseconds since an arbitrary start; wraps after about 49.7 days like GetTickCount.
    virtual std::uint32_t tickCount() = 0;

    // Microseconds since an arbitrary start, for pacing finer than the millisecond tick. The
    // default counts the millisecond tick in microseconds, so it wraps with that tick.
    virtual std::uint64_t tickCountMicros();

    // Blocks the calling thread until tickCountMicros() reaches `deadline`; returns at once when
    // it has passed. Waiting for a deadline rather than for a duration keeps the lateness of
    // one wait out of the next. The default sleeps the milliseconds left, rounded up.
    virtual void sleepUntilMicros(std::uint64_t deadline);

    virtual SystemTime localTime() = 0;
    virtual SystemTime systemTime() = 0;  // UTC

    // Waits on `cv` (with `lock` held by the caller) until `pred` holds or `ms` have passed.
    // Returns the final value of `pred`.
    virtual bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                         std::uint32_t ms, const std::function<bool()>& pred) = 0;

    // poll(2) with a time-out in this clock's milliseconds. Returns what poll returns.
    virtual int poll(struct pollfd* fds, nfds_t count, std::uint32_t ms) = 0;
};

// The clock in force for the process: the real clock unless a test installed another one.
Clock& currentClock();

// Installs `clock` for the process while this object lives (tests only; not nestable across
// threads). The previous clock is restored on destruction.
class ScopedClockOverride {
public:
    explicit ScopedClockOverride(Clock& clock);
    ~ScopedClockOverride();
    ScopedClockOverride(const ScopedClockOverride&) = delete;
    ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

private:
    Clock* previous_;
};

}  // namespace ZoDor
