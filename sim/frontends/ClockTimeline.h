#pragma once

#include <cstdint>

namespace kxsim {

// Milliseconds of the process clock (ZoDor::currentClock) as a count that does not wrap,
// starting at the first call. Sleeps that keep microsecond debts are kept here so that
// pacing at fractions of a millisecond adds up right. Not synchronised: one owner thread.
class ClockTimeline {
public:
    std::uint64_t nowMs();
    std::uint64_t nowMicros() { return nowMs() * 1000; }

    // Sleeps on the clock until `micros` (a nowMicros value); returns at once when it passed.
    void sleepUntilMicros(std::uint64_t micros);

    // Sleeps `micros` microseconds, carrying the part below a millisecond to the next call.
    void sleepMicros(std::uint64_t micros);

private:
    bool started_ = false;
    std::uint32_t lastTick_ = 0;
    std::uint64_t elapsedMs_ = 0;
    std::uint64_t debtMicros_ = 0;
};

}  // namespace kxsim
