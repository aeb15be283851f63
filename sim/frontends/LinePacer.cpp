#include "sim/frontends/LinePacer.h"

#include <algorithm>
#include <limits>

#include "devicelib/platform/Clock.h"

namespace kxsim {
namespace {

// Waits longer than this go through `pause` (which stopping ends) until about a millisecond
// is left; the rest is one wait to the microsecond.
constexpr std::uint64_t kFineWaitMicros = 2000;

}  // namespace

LinePacer::LinePacer(std::function<bool(std::uint32_t)> pause) : pause_(std::move(pause)) {}

std::uint64_t LinePacer::now() { return ZoDor::currentClock().tickCountMicros(); }

std::uint64_t LinePacer::reserve(std::uint64_t micros, std::uint64_t notBefore) {
    lineFree_ = std::max(lineFree_, notBefore) + micros;
    return lineFree_;
}

bool LinePacer::waitUntil(std::uint64_t deadline) {
    ZoDor::Clock& clock = ZoDor::currentClock();
    for (;;) {
        const std::uint64_t current = clock.tickCountMicros();
        if (current >= deadline) {
            return pause_(0);
        }
        const std::uint64_t left = deadline - current;
        if (left <= kFineWaitMicros) {
            clock.sleepUntilMicros(deadline);
            return pause_(0);
        }
        const std::uint64_t coarseMs =
            std::min<std::uint64_t>(left / 1000 - 1, std::numeric_limits<std::uint32_t>::max());
        if (!pause_(static_cast<std::uint32_t>(coarseMs))) {
            return false;
        }
    }
}

}  // namespace kxsim
