#pragma once

#include <memory>
#include <string_view>

#include "devicelib/core/error/ServiceNotSupported.h"

namespace ZoDor {

class KestrixDevice;
class MonitorModeListener;
class SerialPort;

// Follows a display's content (monitor mode) and switches its reading-position events.
//
// Owned by its KestrixDevice; never owns or keeps a port. startMonitorMode runs on the
// device's monitor thread; stopMonitorMode, abortMonitorMode and isMonitorModeActive may be
// called from any other thread while it runs.
class MonitorModeStrategy {
public:
    // Runs monitor mode on `port` and returns when it ends. `listener` is not owned.
    virtual void startMonitorMode(SerialPort& port, MonitorModeListener* listener,
                                  KestrixDevice& device) = 0;
    // Ends a running monitor mode and waits until it has ended; returns at once when none
    // runs.
    virtual void stopMonitorMode() = 0;
    // Asks a running monitor mode to end, without waiting.
    virtual void abortMonitorMode() = 0;
    virtual bool isMonitorModeActive() const = 0;
    virtual void startRDX(SerialPort& port) = 0;
    virtual void stopRDX(SerialPort& port) = 0;

    virtual bool isServiceSupported(int code) const = 0;
    virtual std::unique_ptr<MonitorModeStrategy> clone() const = 0;
    // Throws WrongProtocolVersionException with `prefix` + the not-supported text.
    [[noreturn]] virtual void serviceNotSupported(std::wstring_view prefix) const {
        throwServiceNotSupported(prefix);
    }
    virtual ~MonitorModeStrategy() = default;

protected:
    MonitorModeStrategy() = default;
    MonitorModeStrategy(const MonitorModeStrategy&) = default;
    MonitorModeStrategy& operator=(const MonitorModeStrategy&) = default;
};

}  // namespace ZoDor
