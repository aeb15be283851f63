#pragma once

namespace ZoDor {

// What a monitor-mode listener names to be told when its monitor mode is aborted.
// Implemented by the library's user; not owned by the library.
class MonitorAbortTarget {
public:
    // Called by KestrixDevice::abortMonitorMode, on the aborting thread.
    virtual void onAbort() = 0;
    virtual ~MonitorAbortTarget() = default;

protected:
    MonitorAbortTarget() = default;
    MonitorAbortTarget(const MonitorAbortTarget&) = default;
    MonitorAbortTarget& operator=(const MonitorAbortTarget&) = default;
};

}  // namespace ZoDor
