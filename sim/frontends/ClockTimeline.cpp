/*
 * Builds a 64-bit time count from the clock's 32-bit ticks, and sleeps in whole milliseconds for
 * callers that reckon in microseconds.
 */
#include "sim/frontends/ClockTimeline.h"

#include <limits>

#include "devicelib/platform/Clock.h"

namespace kxsim {

std::uint64_t ClockTimeline::nowMs() {
    const std::uint32_t tick = ZoDor::currentClock().tickCount();
    if (!started_) {
        started_ = true;
        lastTick_ = tick;
    }
    // Unsigned subtraction bridges one wrap: from 0xFFFFFFF0 to 0x10 gives 32. Calls must
    // therefore come less than 2^32 ms apart.
    elapsedMs_ += static_cast<std::uint32_t>(tick - lastTick_);
    lastTick_ = tick;
    return elapsedMs_;
}

void ClockTimeline::sleepUntilMicros(std::uint64_t micros) {
    const std::uint64_t now = nowMicros();
    if (micros <= now) {
        return;
    }
    // Rounds up, so 1001 microseconds ask for 2 ms.
    const std::uint64_t ms = (micros - now + 999) / 1000;
    ZoDor::currentClock().sleep(static_cast<std::uint32_t>(
        std::min<std::uint64_t>(ms, std::numeric_limits<std::uint32_t>::max())));
}

void ClockTimeline::sleepMicros(std::uint64_t micros) {
    // Two calls of 600 sleep 0 ms, then 1 ms, leaving 200.
    debtMicros_ += micros;
    const std::uint64_t ms = debtMicros_ / 1000;
    debtMicros_ %= 1000;
    if (ms > 0) {
        ZoDor::currentClock().sleep(static_cast<std::uint32_t>(
            std::min<std::uint64_t>(ms, std::numeric_limits<std::uint32_t>::max())));
    }
}

}  // namespace kxsim
