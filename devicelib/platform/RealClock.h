#pragma once

#include "devicelib/platform/Clock.h"

namespace ZoDor {

// The operating system's clocks: CLOCK_MONOTONIC for ticks and waits, the realtime clock and
// the local time zone for calendar time.
class RealClock final : public Clock {
public:
    void sleep(std::uint32_t ms) override;
    std::uint32_t tickCount() override;
    SystemTime localTime() override;
    SystemTime systemTime() override;
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms,
                 const std::function<bool()>& pred) override;
    int poll(struct pollfd* fds, nfds_t count, std::uint32_t ms) override;
};

}  // namespace ZoDor
