#pragma once

#include <cstddef>
#include <exception>
#include <string_view>

#include "devicelib/core/IdentificationProgress.h"

namespace ZoDor {

class KestrixDevice;

// What one probe of a search came to. Valid only during the portProbed call.
struct ProbeOutcome {
    // The probe's place among the search's ports: USB-HID paths first, then the COM ports in
    // list order (a COM number listed twice has two places).
    std::size_t index = 0;
    int comPort = 0;                        // 0 for a USB-HID port
    std::wstring_view hidPath;              // empty for a COM port
    const KestrixDevice* device = nullptr;  // the device the search keeps, or null
    std::exception_ptr failure;             // what the probe threw; null when it ended normally
    IdentificationProgress identification;
    // Opening or writing failed: the port is probed once more after the others.
    bool retryFollows = false;
};

// Told how a device search goes. Not owned by the search.
//
// searchStarted and searchFinished are called on the searching thread, in this order. The
// other operations may be left as they are. portProbed is called once for every probe (a
// retry is a probe of its own, with the same index), on the thread that ran it: in the
// parallel search, on several threads at once.
class DeviceSearchObserver {
public:
    virtual void searchStarted() = 0;
    virtual void searchFinished() = 0;
    virtual ~DeviceSearchObserver() = default;

    // The search is about to probe `count` ports. Searching thread.
    virtual void probesStarting(std::size_t count) { static_cast<void>(count); }
    // One probe has ended. Any thread; must be thread-safe.
    virtual void portProbed(const ProbeOutcome& outcome) { static_cast<void>(outcome); }
    // Asked between probes that run one after another (the sequential searches, and the
    // retries of the parallel one); true ends the search there with what it has found. Any
    // thread.
    virtual bool stopRequested() { return false; }

protected:
    DeviceSearchObserver() = default;
    DeviceSearchObserver(const DeviceSearchObserver&) = default;
    DeviceSearchObserver& operator=(const DeviceSearchObserver&) = default;
};

}  // namespace ZoDor
