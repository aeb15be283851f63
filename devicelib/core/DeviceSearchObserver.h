#pragma once

namespace ZoDor {

// Told when a device search starts and when it has finished, on the searching thread.
// Not owned by the search.
class DeviceSearchObserver {
public:
    virtual void searchStarted() = 0;
    virtual void searchFinished() = 0;
    virtual ~DeviceSearchObserver() = default;

protected:
    DeviceSearchObserver() = default;
    DeviceSearchObserver(const DeviceSearchObserver&) = default;
    DeviceSearchObserver& operator=(const DeviceSearchObserver&) = default;
};

}  // namespace ZoDor
