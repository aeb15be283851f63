#pragma once

#include <cstdint>

namespace ZoDor {

// Who holds a device's port; see KestrixDevice::acquirePort and releasePort.
enum class PortState : std::int32_t {
    Idle = 0,                      // no port is open
    Transfer = 1,                  // a transfer opened the port and holds it
    MonitorStopping = 2,           // a transfer asked the monitor mode to stop and waits
    TransferMonitorSuspended = 3,  // a transfer holds the port; monitor mode resumes after
    MonitorResuming = 4,           // the transfer ended; the port stays open for the monitor
    Monitor = 5,                   // the monitor thread holds the port
};

}  // namespace ZoDor
