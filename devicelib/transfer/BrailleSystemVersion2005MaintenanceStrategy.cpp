/*
 * Extends the 2000 generation's list of supported services by the codes added in 2005 and clones
 * itself as a fresh object of the same class; the commands themselves are inherited.
 */
#include "devicelib/transfer/BrailleSystemVersion2005MaintenanceStrategy.h"

#include "devicelib/transfer/MaintenanceServiceCodes.h"

namespace ZoDor {

bool BrailleSystemVersion2005MaintenanceStrategy::isServiceSupported(int code) const {
    return BrailleSystemVersion2000MaintenanceStrategy::isServiceSupported(code) ||
           maintenance_service::contains(maintenance_service::kAddedBy2005, code);
}

std::unique_ptr<DeviceMaintenanceStrategy> BrailleSystemVersion2005MaintenanceStrategy::clone()
    const {
    return std::make_unique<BrailleSystemVersion2005MaintenanceStrategy>();
}

}  // namespace ZoDor
