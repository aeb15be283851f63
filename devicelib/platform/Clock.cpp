/*
 * Provides the process-wide clock and the default microsecond timing built on the millisecond
 * tick. currentClock returns the installed override, or the real clock when there is none.
 */
#include "devicelib/platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "devicelib/platform/RealClock.h"

namespace ZoDor {
namespace {

Clock& realClock() {
    static RealClock clock;
    return clock;
}

std::atomic<Clock*>& installedClock() {
    static std::atomic<Clock*> clock{nullptr};
    return clock;
}

}  // namespace

// Widened before multiplying, as the product would overflow 32 bits.
std::uint64_t Clock::tickCountMicros() { return std::uint64_t{tickCount()} * 1000; }

void Clock::sleepUntilMicros(std::uint64_t deadline) {
    const std::uint64_t now = tickCountMicros();
    if (deadline <= now) {
        return;
    }
    // With now at 1000 and a deadline of 2500 this gives 2 ms, so the wait does not end early.
    const std::uint64_t ms = (deadline - now + 999) / 1000;
    sleep(static_cast<std::uint32_t>(
        std::min<std::uint64_t>(ms, std::numeric_limits<std::uint32_t>::max())));
}

Clock& currentClock() {
    Clock* clock = installedClock().load(std::memory_order_acquire);
    return clock != nullptr ? *clock : realClock();
}

ScopedClockOverride::ScopedClockOverride(Clock& clock)
    : previous_(installedClock().exchange(&clock, std::memory_order_acq_rel)) {}

ScopedClockOverride::~ScopedClockOverride() {
    installedClock().store(previous_, std::memory_order_release);
}

}  // namespace ZoDor
