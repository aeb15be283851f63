/*
 * Keeps a process-wide atomic pointer to the override in force; each object saves its predecessor
 * on construction and puts it back on destruction, which makes a stack.
 */
#include "devicelib/port/ScopedHidDeviceListOverride.h"

#include <algorithm>
#include <atomic>

namespace ZoDor {

namespace {

std::atomic<ScopedHidDeviceListOverride*> installedOverride{nullptr};

}  // namespace

ScopedHidDeviceListOverride::ScopedHidDeviceListOverride(std::vector<HidDeviceList> lists)
    : lists_(std::move(lists)),
      previous_(installedOverride.exchange(this, std::memory_order_acq_rel)) {}

ScopedHidDeviceListOverride::~ScopedHidDeviceListOverride() {
    installedOverride.store(previous_, std::memory_order_release);
}

std::size_t ScopedHidDeviceListOverride::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

HidDeviceList ScopedHidDeviceListOverride::next() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before the empty check, so requests answered with an empty list count too.
    const std::size_t index = calls_++;
    if (lists_.empty()) {
        return {};
    }
    // With two lists, the third call has index 2 and gets min(2, 1) = 1, the last list again.
    return lists_[std::min(index, lists_.size() - 1)];
}

ScopedHidDeviceListOverride* installedHidDeviceListOverride() {
    return installedOverride.load(std::memory_order_acquire);
}

}  // namespace ZoDor
