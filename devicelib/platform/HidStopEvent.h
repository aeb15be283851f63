#pragma once

#include <cstdint>

#include "devicelib/platform/FileDescriptor.h"

namespace ZoDor {

// A manual-reset event that a poll(2) can wait on beside a device: once set, its descriptor
// stays readable. Used to end the waits of a HID port (reader thread, pending writes) when it
// closes. set() and isSet() may be called from any thread.
class HidStopEvent {
public:
    HidStopEvent();  // throws std::system_error when no event can be created
    HidStopEvent(const HidStopEvent&) = delete;
    HidStopEvent& operator=(const HidStopEvent&) = delete;

    void set();
    bool isSet() const;

    // Waits up to `ms` on the process clock; true when the event is set.
    bool waitFor(std::uint32_t ms) const;

    int fd() const { return fd_.get(); }

private:
    FileDescriptor fd_;
};

}  // namespace ZoDor
