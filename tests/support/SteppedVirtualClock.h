#pragma once

#include <shared_mutex>

#include "devicelib/platform/Clock.h"
#include "devicelib/platform/VirtualClock.h"

namespace kxtest {

// The virtual clock for tests with several threads. Its time steps wait until no write is
// being handed to a display: the bytes of one write reach the display at one instant, as on
// a line, even while another thread (a polling search, a silent port's time-out) moves the
// shared virtual time on by hundreds of milliseconds at once.
class SteppedVirtualClock final : public ZoDor::Clock {
public:
    void sleep(std::uint32_t ms) override;
    std::uint32_t tickCount() override;
    ZoDor::SystemTime localTime() override;
    ZoDor::SystemTime systemTime() override;
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms,
                 const std::function<bool()>& pred) override;
    int poll(struct pollfd* fds, nfds_t count, std::uint32_t ms) override;

    // Held shared while a write is delivered.
    std::shared_mutex& gate() { return gate_; }
    ZoDor::VirtualClock& virtualClock() { return clock_; }

private:
    ZoDor::VirtualClock clock_;
    std::shared_mutex gate_;
};

}  // namespace kxtest
