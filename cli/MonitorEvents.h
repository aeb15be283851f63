#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

#include "devicelib/core/MonitorModeListener.h"

namespace kestrix {

// One thing a monitor mode reported.
struct MonitorEvent {
    enum class Kind { Content, ReadingPosition };

    Kind kind = Kind::Content;
    std::vector<std::uint8_t> content;  // Content: text bytes or dot patterns
    int position = 0;                   // Content: the cursor or reading position, 0 for none
    bool changed = false;               // Content: differs from the content before
    std::uint8_t value = 0;             // ReadingPosition
};

// The listener of kestrix monitor: keeps what the monitor thread reports until the main
// thread takes it, so that only the main thread writes the output. At most kMaxWaiting events
// wait; beyond that the oldest are dropped and counted (an output that does not keep up).
//
// Thread-safe: the monitor thread reports, the main thread takes, a stop action wakes.
class MonitorEvents final : public ZoDor::MonitorModeListener {
public:
    static constexpr std::size_t kMaxWaiting = 4096;

    ZoDor::MonitorAbortTarget* getAbortTarget() override { return nullptr; }
    void onDisplayContent(ZoDor::KestrixDevice& device, std::span<const std::uint8_t> content,
                          int position, bool changed) override;
    void onDeviceEvent(ZoDor::KestrixDevice& device, std::uint8_t value) override;

    // The events reported since the last call; waits up to `ms` (on the process clock) for
    // the first one, or until wake().
    std::deque<MonitorEvent> take(std::uint32_t ms);
    // Ends the wait of take at once (a stop request).
    void wake();
    // Events dropped since the last call.
    std::size_t takeDropped();

private:
    void add(MonitorEvent event);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<MonitorEvent> waiting_;  // under mutex_
    std::size_t dropped_ = 0;           // under mutex_
    bool woken_ = false;                // under mutex_
};

}  // namespace kestrix
