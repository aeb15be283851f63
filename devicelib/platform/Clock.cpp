#include "devicelib/platform/Clock.h"

#include <atomic>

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
