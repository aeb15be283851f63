/*
 * Forwards every call to a virtual clock, with sleep alone passing through the gate.
 */
#include "tests/support/SteppedVirtualClock.h"

#include <mutex>

namespace kxtest {

void SteppedVirtualClock::sleep(std::uint32_t ms) {
    // Exclusive: waits for writes in progress and holds off new ones until the step is done. A
    // thread that already holds the gate must not sleep, or it would wait for itself.
    std::unique_lock<std::shared_mutex> step(gate_);
    clock_.sleep(ms);
}

std::uint32_t SteppedVirtualClock::tickCount() { return clock_.tickCount(); }

ZoDor::SystemTime SteppedVirtualClock::localTime() { return clock_.localTime(); }

ZoDor::SystemTime SteppedVirtualClock::systemTime() { return clock_.systemTime(); }

bool SteppedVirtualClock::waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                                  std::uint32_t ms, const std::function<bool()>& pred) {
    return clock_.waitFor(cv, lock, ms, pred);
}

int SteppedVirtualClock::poll(struct pollfd* fds, nfds_t count, std::uint32_t ms) {
    return clock_.poll(fds, count, ms);
}

}  // namespace kxtest
