#include "devicelib/platform/RealClock.h"

#include <sys/prctl.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

namespace ZoDor {
namespace {

SystemTime fromTm(const std::tm& tm, long nanoseconds) {
    SystemTime t;
    t.year = static_cast<std::uint16_t>(tm.tm_year + 1900);
    t.month = static_cast<std::uint16_t>(tm.tm_mon + 1);
    t.dayOfWeek = static_cast<std::uint16_t>(tm.tm_wday);
    t.day = static_cast<std::uint16_t>(tm.tm_mday);
    t.hour = static_cast<std::uint16_t>(tm.tm_hour);
    t.minute = static_cast<std::uint16_t>(tm.tm_min);
    t.second = static_cast<std::uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    t.milliseconds = static_cast<std::uint16_t>(nanoseconds / 1000000);
    return t;
}

}  // namespace

void RealClock::sleep(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::uint32_t RealClock::tickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::uint64_t RealClock::tickCountMicros() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

void RealClock::sleepUntilMicros(std::uint64_t deadline) {
    if (deadline <= tickCountMicros()) {
        return;
    }
    // The steady clock is CLOCK_MONOTONIC; an absolute wait needs no restart arithmetic
    // after a signal.
    const timespec at{static_cast<std::time_t>(deadline / 1000000),
                      static_cast<long>(deadline % 1000000) * 1000};
    const int slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    constexpr unsigned long kFineSlackNs = 1000;
    const bool changeSlack = slack > 0 && static_cast<unsigned long>(slack) > kFineSlackNs;
    if (changeSlack) {
        ::prctl(PR_SET_TIMERSLACK, kFineSlackNs, 0, 0, 0);
    }
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
    if (changeSlack) {
        ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0, 0, 0);
    }
}

SystemTime RealClock::localTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    return fromTm(tm, ts.tv_nsec);
}

SystemTime RealClock::systemTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    gmtime_r(&ts.tv_sec, &tm);
    return fromTm(tm, ts.tv_nsec);
}

bool RealClock::waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                        std::uint32_t ms, const std::function<bool()>& pred) {
    return cv.wait_for(lock, std::chrono::milliseconds(ms), pred);
}

int RealClock::poll(struct pollfd* fds, nfds_t count, std::uint32_t ms) {
    // Restart after signals with the time that is left, so that a wait is never cut short.
    // What is left is rounded up: rounded down, the last fraction of a millisecond became a
    // poll of 0 ms that returned at once, again and again until the millisecond tick of a
    // caller's time-out moved on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int timeout = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        const int rc = ::poll(fds, count, timeout);
        if (rc >= 0 || errno != EINTR) {
            return rc;
        }
    }
}

}  // namespace ZoDor
