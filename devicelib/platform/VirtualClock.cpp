/*
 * Keeps time as a millisecond counter that moves when a wait is made or time is advanced by hand,
 * and derives ticks and calendar time from it. Calendar time is an epoch plus the counter, so
 * moving the counter moves both. The state is held in separate atomics, so several threads can use
 * one clock without a lock of their own.
 */
#include "devicelib/platform/VirtualClock.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "devicelib/platform/RealClock.h"

namespace ZoDor {
namespace {

constexpr std::int64_t kDefaultEpoch = 1767225600;  // 2026-01-01 00:00:00 UTC

}  // namespace

VirtualClock::VirtualClock() : epochSeconds_(kDefaultEpoch) {}

void VirtualClock::sleep(std::uint32_t ms) {
    now_.fetch_add(ms, std::memory_order_acq_rel);
    slept_.fetch_add(ms, std::memory_order_acq_rel);
    // Let other threads run, as a real wait would, without spending the time.
    std::this_thread::sleep_for(std::chrono::microseconds(50));
}

std::uint32_t VirtualClock::tickCount() {
    // Cut to 32 bits, the count wraps to 0 after 4294967296 ms, so callers must compare ticks by
    // unsigned subtraction.
    return static_cast<std::uint32_t>(now_.load(std::memory_order_acquire));
}

SystemTime VirtualClock::systemTime() { return calendarAt(0); }

SystemTime VirtualClock::localTime() {
    return calendarAt(static_cast<std::int64_t>(localOffsetMinutes_.load()) * 60);
}

bool VirtualClock::waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           std::uint32_t ms, const std::function<bool()>& pred) {
    // With the default slice of 20, a wait of 500 blocks for about 20 real milliseconds and then
    // counts 500 virtual ones; when the predicate holds within the slice, no time is counted.
    const std::uint32_t slice = std::min(ms, realSliceMs_.load());
    if (cv.wait_for(lock, std::chrono::milliseconds(slice), pred)) {
        return true;
    }
    advance(ms);
    return pred();
}

int VirtualClock::poll(struct pollfd* fds, nfds_t count, std::uint32_t ms) {
    const std::uint32_t slice = std::min(ms, realSliceMs_.load());
    RealClock real;
    const int rc = real.poll(fds, count, slice);
    // Ready descriptors and errors leave the clock where it was; just a time-out moves it.
    if (rc == 0) {
        advance(ms);
    }
    return rc;
}

void VirtualClock::advance(std::uint64_t ms) { now_.fetch_add(ms, std::memory_order_acq_rel); }

std::uint64_t VirtualClock::elapsed() const { return now_.load(std::memory_order_acquire); }

std::uint64_t VirtualClock::sleptMilliseconds() const {
    return slept_.load(std::memory_order_acquire);
}

void VirtualClock::setSystemTime(const SystemTime& utc) {
    std::tm tm{};
    tm.tm_year = utc.year - 1900;
    tm.tm_mon = utc.month - 1;
    tm.tm_mday = utc.day;
    tm.tm_hour = utc.hour;
    tm.tm_min = utc.minute;
    tm.tm_sec = utc.second;
    const auto seconds = static_cast<std::int64_t>(timegm(&tm));
    // The epoch belongs to counter 0, so the seconds already elapsed come off: with 5000 ms
    // elapsed, 5 is subtracted here and added back by calendarAt.
    epochSeconds_.store(seconds - static_cast<std::int64_t>(elapsed() / 1000));
}

void VirtualClock::setLocalOffsetMinutes(int minutes) { localOffsetMinutes_.store(minutes); }

void VirtualClock::setRealSliceMilliseconds(std::uint32_t ms) { realSliceMs_.store(ms); }

SystemTime VirtualClock::calendarAt(std::int64_t offsetSeconds) const {
    // One reading serves seconds and milliseconds, so that they cannot disagree when another
    // thread advances the clock in between.
    const std::uint64_t ms = elapsed();
    const auto seconds = static_cast<std::time_t>(
        epochSeconds_.load() + static_cast<std::int64_t>(ms / 1000) + offsetSeconds);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    SystemTime t;
    t.year = static_cast<std::uint16_t>(tm.tm_year + 1900);
    t.month = static_cast<std::uint16_t>(tm.tm_mon + 1);
    t.dayOfWeek = static_cast<std::uint16_t>(tm.tm_wday);
    t.day = static_cast<std::uint16_t>(tm.tm_mday);
    t.hour = static_cast<std::uint16_t>(tm.tm_hour);
    t.minute = static_cast<std::uint16_t>(tm.tm_min);
    t.second = static_cast<std::uint16_t>(tm.tm_sec);
    t.milliseconds = static_cast<std::uint16_t>(ms % 1000);
    return t;
}

}  // namespace ZoDor
