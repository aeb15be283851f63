#include "sim/frontends/LinePacer.h"

#include "devicelib/platform/Clock.h"

namespace kxsim {

LinePacer::LinePacer(std::function<bool(std::uint32_t)> pause) : pause_(std::move(pause)) {}

void LinePacer::add(std::uint64_t micros) {
    const std::uint32_t now = ZoDor::currentClock().tickCount();
    // A line that has been idle longer than it owed starts a new exchange.
    if (running_ && std::uint64_t{now - startTick_} * 1000 > owedMicros_ + 1000) {
        end();
    }
    if (!running_) {
        running_ = true;
        startTick_ = now;
        owedMicros_ = carryMicros_;
        carryMicros_ = 0;
    }
    owedMicros_ += micros;
}

bool LinePacer::wait() {
    if (!running_) {
        return true;
    }
    const std::uint32_t elapsed = ZoDor::currentClock().tickCount() - startTick_;
    const std::uint64_t due = owedMicros_ / 1000;
    if (due > elapsed) {
        return pause_(static_cast<std::uint32_t>(due - elapsed));
    }
    return true;
}

void LinePacer::end() {
    if (running_) {
        carryMicros_ = owedMicros_ % 1000;
        running_ = false;
    }
}

}  // namespace kxsim
