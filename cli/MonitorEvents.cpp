/*
 * Hands monitor events from the thread that reports them to the thread that prints them. The
 * callbacks copy each report into an event and queue it under the mutex; take() waits and empties
 * the whole queue at once.
 */
#include "cli/MonitorEvents.h"

#include "devicelib/platform/Clock.h"

namespace kestrix {

void MonitorEvents::add(MonitorEvent event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Checked before each single push, so the queue never grows past the limit and the newest
        // event is kept.
        if (waiting_.size() == kMaxWaiting) {
            waiting_.pop_front();
            ++dropped_;
        }
        waiting_.push_back(std::move(event));
    }
    changed_.notify_all();
}

void MonitorEvents::onDisplayContent(ZoDor::KestrixDevice&, std::span<const std::uint8_t> content,
                                     int position, bool changed) {
    MonitorEvent event;
    event.content.assign(content.begin(), content.end());
    event.position = position;
    event.changed = changed;
    add(std::move(event));
}

void MonitorEvents::onDeviceEvent(ZoDor::KestrixDevice&, std::uint8_t value) {
    MonitorEvent event;
    event.kind = MonitorEvent::Kind::ReadingPosition;
    event.value = value;
    add(std::move(event));
}

std::deque<MonitorEvent> MonitorEvents::take(std::uint32_t ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    ZoDor::currentClock().waitFor(changed_, lock, ms,
                                  [this] { return !waiting_.empty() || woken_; });
    // A wake() that came before take() is remembered in woken_ and ends that wait at once;
    // clearing it lets the next call wait again.
    woken_ = false;
    std::deque<MonitorEvent> taken;
    taken.swap(waiting_);
    return taken;
}

void MonitorEvents::wake() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

std::size_t MonitorEvents::takeDropped() {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t dropped = dropped_;
    dropped_ = 0;
    return dropped;
}

}  // namespace kestrix
