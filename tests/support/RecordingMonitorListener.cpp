/*
 * Stores each monitor callback under a mutex, then wakes waiting tests and runs the optional hook.
 * Both callbacks append to their own list and pass through recorded(), which counts the two lists
 * together. Tests read copies of the lists or block in waitUntil() until a condition on them
 * holds.
 */
#include "tests/support/RecordingMonitorListener.h"

#include <chrono>

namespace kxtest {

void PrintTo(const ShownContent& c, std::ostream* out) {
    *out << "{\"";
    for (char ch : c.bytes) {
        // Without the cast a byte from 0x80 up could be negative and give a wrong table index.
        // 0x9C is split into 9 and C and printed as \x9C.
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte < 0x7F) {
            *out << ch;
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            *out << "\\x" << kHex[byte >> 4] << kHex[byte & 0x0F];
        }
    }
    *out << "\", " << c.position << ", " << (c.changed ? "changed" : "same") << "}";
}

void RecordingMonitorListener::onDisplayContent(ZoDor::KestrixDevice&,
                                                std::span<const std::uint8_t> content, int position,
                                                bool changed) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        contents_.push_back({std::string(content.begin(), content.end()), position, changed});
    }
    // Called after the lock is released, because recorded() takes the same non-recursive mutex.
    recorded();
}

void RecordingMonitorListener::onDeviceEvent(ZoDor::KestrixDevice&, std::uint8_t value) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(value);
    }
    recorded();
}

void RecordingMonitorListener::recorded() {
    std::size_t calls = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls = contents_.size() + events_.size();
        changed_.notify_all();
    }
    // Runs without the lock, so the hook may call contents() or events().
    if (afterEach) {
        afterEach(calls);
    }
}

std::vector<ShownContent> RecordingMonitorListener::contents() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return contents_;
}

std::vector<std::uint8_t> RecordingMonitorListener::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

bool RecordingMonitorListener::waitUntil(
    const std::function<bool(const std::vector<ShownContent>&, const std::vector<std::uint8_t>&)>&
        ready) const {
    // The condition is evaluated with the mutex held, so it must use its arguments: calling
    // contents() or events() from it would deadlock.
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30),
                             [&] { return ready(contents_, events_); });
}

bool RecordingMonitorListener::waitForContents(std::size_t count) const {
    return waitUntil([count](const std::vector<ShownContent>& c, const std::vector<std::uint8_t>&) {
        return c.size() >= count;
    });
}

}  // namespace kxtest
