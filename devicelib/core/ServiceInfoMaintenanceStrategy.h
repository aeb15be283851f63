#pragma once

#include <memory>
#include <string_view>

#include "devicelib/core/ServiceInfo.h"
#include "devicelib/core/error/ServiceNotSupported.h"

namespace ZoDor {

class SerialPort;

// Moves the service-information record between the computer and the display.
//
// Owned by its KestrixDevice; never owns or keeps a port. Used by the device's transaction
// thread only.
class ServiceInfoMaintenanceStrategy {
public:
    // The device receives `info`: the record is written to the device.
    virtual void receiveServiceInformation(SerialPort& port, const ServiceInfo& info) = 0;
    // The device sends its record: `info` is filled from the answer.
    virtual void sendServiceInformation(SerialPort& port, ServiceInfo& info) = 0;

    virtual bool isServiceSupported(int code) const = 0;
    virtual std::unique_ptr<ServiceInfoMaintenanceStrategy> clone() const = 0;
    // Throws WrongProtocolVersionException with `prefix` + the not-supported text.
    [[noreturn]] virtual void serviceNotSupported(std::wstring_view prefix) const {
        throwServiceNotSupported(prefix);
    }
    virtual ~ServiceInfoMaintenanceStrategy() = default;

protected:
    ServiceInfoMaintenanceStrategy() = default;
    ServiceInfoMaintenanceStrategy(const ServiceInfoMaintenanceStrategy&) = default;
    ServiceInfoMaintenanceStrategy& operator=(const ServiceInfoMaintenanceStrategy&) = default;
};

}  // namespace ZoDor
