#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "devicelib/core/MonitorModeListener.h"

namespace kxtest {

// One onDisplayContent call: the content (as a byte string), its position and whether it
// changed.
struct ShownContent {
    std::string bytes;
    int position = 0;
    bool changed = false;

    friend bool operator==(const ShownContent&, const ShownContent&) = default;
};
void PrintTo(const ShownContent& c, std::ostream* out);

// A monitor-mode listener that records what it is told, for tests. `afterEach` (set before
// the monitor mode starts) runs on the monitor thread after every call, with the number of
// calls so far; it may stop or abort the monitor mode. Thread-safe.
class RecordingMonitorListener final : public ZoDor::MonitorModeListener {
public:
    explicit RecordingMonitorListener(ZoDor::MonitorAbortTarget* target = nullptr)
        : target_(target) {}

    std::function<void(std::size_t calls)> afterEach;

    ZoDor::MonitorAbortTarget* getAbortTarget() override { return target_; }
    void onDisplayContent(ZoDor::KestrixDevice& device, std::span<const std::uint8_t> content,
                          int position, bool changed) override;
    void onDeviceEvent(ZoDor::KestrixDevice& device, std::uint8_t value) override;

    std::vector<ShownContent> contents() const;
    std::vector<std::uint8_t> events() const;
    // Waits (real time, event-driven) until `ready` holds for the calls so far; false after
    // a generous guard, so that a broken monitor fails the test instead of hanging it.
    bool waitUntil(const std::function<bool(const std::vector<ShownContent>&,
                                            const std::vector<std::uint8_t>&)>& ready) const;
    bool waitForContents(std::size_t count) const;

private:
    void recorded();

    ZoDor::MonitorAbortTarget* target_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<ShownContent> contents_;
    std::vector<std::uint8_t> events_;
};

}  // namespace kxtest
