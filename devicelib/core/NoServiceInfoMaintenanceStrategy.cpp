/*
 * Refuses both directions of the service information exchange by throwing before the port or the
 * record is touched.
 */
#include "devicelib/core/NoServiceInfoMaintenanceStrategy.h"

namespace ZoDor {

void NoServiceInfoMaintenanceStrategy::receiveServiceInformation(SerialPort&, const ServiceInfo&) {
    serviceNotSupported(L"NoServiceInfoMaintenanceStrategy::receiveServiceInformation -- ");
}

// The caller's `info` keeps its old contents, so it must not be read as the device's answer after
// the exception.
void NoServiceInfoMaintenanceStrategy::sendServiceInformation(SerialPort&, ServiceInfo&) {
    serviceNotSupported(L"NoServiceInfoMaintenanceStrategy::sendServiceInformation -- ");
}

bool NoServiceInfoMaintenanceStrategy::isServiceSupported(int) const { return false; }

std::unique_ptr<ServiceInfoMaintenanceStrategy> NoServiceInfoMaintenanceStrategy::clone() const {
    return std::make_unique<NoServiceInfoMaintenanceStrategy>();
}

}  // namespace ZoDor
