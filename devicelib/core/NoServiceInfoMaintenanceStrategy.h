#pragma once

#include "devicelib/core/ServiceInfoMaintenanceStrategy.h"

namespace ZoDor {

// For devices without a service-information record: both transfers throw
// WrongProtocolVersionException; no service is supported. Stateless.
class NoServiceInfoMaintenanceStrategy final : public ServiceInfoMaintenanceStrategy {
public:
    void receiveServiceInformation(SerialPort& port, const ServiceInfo& info) override;
    void sendServiceInformation(SerialPort& port, ServiceInfo& info) override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<ServiceInfoMaintenanceStrategy> clone() const override;
};

}  // namespace ZoDor
