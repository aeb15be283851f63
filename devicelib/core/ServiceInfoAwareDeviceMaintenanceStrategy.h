#pragma once

#include <cstdint>

#include "devicelib/core/ServiceInfoMaintenanceStrategy.h"

namespace ZoDor {

// Writes and reads the service-information record of the models that keep one (extended
// packet commands 0x30 and 0x31).
//
// Failures: ServiceInfoNotSent when the device does not acknowledge a record;
// ServiceInfoNotReceived, WrongStreamSize or ServiceInfoCorrupted when it does not deliver
// one; CannotReadFromPortException when nothing at all arrives. Port failures pass through.
//
// Services: 21 (service information).
class ServiceInfoAwareDeviceMaintenanceStrategy final : public ServiceInfoMaintenanceStrategy {
public:
    explicit ServiceInfoAwareDeviceMaintenanceStrategy(std::uint8_t deviceType)
        : deviceType_(deviceType) {}

    void receiveServiceInformation(SerialPort& port, const ServiceInfo& info) override;
    void sendServiceInformation(SerialPort& port, ServiceInfo& info) override;
    bool isServiceSupported(int code) const override;
    std::unique_ptr<ServiceInfoMaintenanceStrategy> clone() const override;

    std::uint8_t getDeviceType() const { return deviceType_; }

private:
    std::uint8_t deviceType_;
};

}  // namespace ZoDor
