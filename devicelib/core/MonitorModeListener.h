#pragma once

#include <cstdint>
#include <span>

namespace ZoDor {

class KestrixDevice;
class MonitorAbortTarget;

// Follows a display's content while monitor mode runs. Implemented by the library's user and
// not owned by the library; it must outlive the monitor mode it was given to.
//
// onDisplayContent and onDeviceEvent are called on the device's monitor thread;
// getAbortTarget on the thread that calls KestrixDevice::abortMonitorMode.
class MonitorModeListener {
public:
    // The object to tell about an abort; null for none.
    virtual MonitorAbortTarget* getAbortTarget() = 0;
    // `content` is valid during the call only. `position` is the device's reading position
    // (0 when it reports none); `changed` tells whether the content differs from the last.
    virtual void onDisplayContent(KestrixDevice& device, std::span<const std::uint8_t> content,
                                  int position, bool changed) = 0;
    virtual void onDeviceEvent(KestrixDevice& device, std::uint8_t value) = 0;
    virtual ~MonitorModeListener() = default;

protected:
    MonitorModeListener() = default;
    MonitorModeListener(const MonitorModeListener&) = default;
    MonitorModeListener& operator=(const MonitorModeListener&) = default;
};

}  // namespace ZoDor
