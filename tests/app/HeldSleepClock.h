#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "devicelib/platform/Clock.h"
#include "devicelib/platform/VirtualClock.h"

namespace kxtest {

// A virtual clock whose sleeps on other threads than the one that made it wait until
// release() (or ten real seconds, so a broken test cannot hang): the test's thread then acts
// before a worker has taken its first timed step, whatever the scheduler does.
class HeldSleepClock final : public ZoDor::Clock {
public:
    explicit HeldSleepClock(ZoDor::VirtualClock& inner)
        : inner_(inner), owner_(std::this_thread::get_id()) {}

    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        released_cv_.notify_all();
    }

    void sleep(std::uint32_t ms) override {
        if (std::this_thread::get_id() != owner_) {
            std::unique_lock<std::mutex> lock(mutex_);
            released_cv_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
        }
        inner_.sleep(ms);
    }
    std::uint32_t tickCount() override { return inner_.tickCount(); }
    ZoDor::SystemTime localTime() override { return inner_.localTime(); }
    ZoDor::SystemTime systemTime() override { return inner_.systemTime(); }
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms,
                 const std::function<bool()>& pred) override {
        return inner_.waitFor(cv, lock, ms, pred);
    }
    int poll(struct pollfd* fds, nfds_t count, std::uint32_t ms) override {
        return inner_.poll(fds, count, ms);
    }

private:
    ZoDor::VirtualClock& inner_;
    const std::thread::id owner_;
    std::mutex mutex_;
    std::condition_variable released_cv_;
    bool released_ = false;
};

}  // namespace kxtest
