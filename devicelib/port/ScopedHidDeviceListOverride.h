#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "devicelib/port/HidDeviceList.h"

namespace ZoDor {

// Replaces the USB-HID enumeration of the whole process while this object lives (tests
// only): every listHidDevices(list) call returns the next of the lists given here, one list
// per call, the last one again once all were used (an empty sequence gives empty lists).
// The previous enumeration (or an override installed before) is back on destruction, so
// overrides nest: remove them in the reverse order (reset an old one before making the next).
//
// Install and remove it while no device is in use, as ScopedPortFactoryOverride. The calls
// may come from any thread.
class ScopedHidDeviceListOverride {
public:
    explicit ScopedHidDeviceListOverride(std::vector<HidDeviceList> lists);
    ~ScopedHidDeviceListOverride();
    ScopedHidDeviceListOverride(const ScopedHidDeviceListOverride&) = delete;
    ScopedHidDeviceListOverride& operator=(const ScopedHidDeviceListOverride&) = delete;

    // How many enumerations this override answered.
    std::size_t calls() const;

    // The list of the next enumeration (used by listHidDevices).
    HidDeviceList next();

private:
    mutable std::mutex mutex_;
    std::vector<HidDeviceList> lists_;
    std::size_t calls_ = 0;
    ScopedHidDeviceListOverride* previous_;
};

// The override in force, or null.
ScopedHidDeviceListOverride* installedHidDeviceListOverride();

}  // namespace ZoDor
