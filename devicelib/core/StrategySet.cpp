#include "devicelib/core/StrategySet.h"

#include "devicelib/core/NoDeviceMaintenanceStrategy.h"
#include "devicelib/core/NoFileTransferStrategy.h"
#include "devicelib/core/NoFirmwareUploadStrategy.h"
#include "devicelib/core/NoFirmwareVersionRequestStrategy.h"
#include "devicelib/core/NoIsBluetoothVersionRequestStrategy.h"
#include "devicelib/core/NoMonitorModeStrategy.h"
#include "devicelib/core/NoSerialNumberRequestStrategy.h"
#include "devicelib/core/NoServiceInfoMaintenanceStrategy.h"

namespace ZoDor {

namespace {

template <class Null, class Interface>
void fill(std::unique_ptr<Interface>& place) {
    if (!place) {
        place = std::make_unique<Null>();
    }
}

}  // namespace

void StrategySet::fillWithNullStrategies() {
    fill<NoServiceInfoMaintenanceStrategy>(serviceInfo);
    fill<NoSerialNumberRequestStrategy>(serialNumber);
    fill<NoFirmwareUploadStrategy>(firmwareUpload);
    fill<NoFileTransferStrategy>(fileTransfer);
    fill<NoDeviceMaintenanceStrategy>(maintenance);
    fill<NoMonitorModeStrategy>(monitorMode);
    fill<NoFirmwareVersionRequestStrategy>(firmwareVersion);
    fill<NoIsBluetoothVersionRequestStrategy>(bluetoothVersion);
}

bool StrategySet::complete() const {
    return serviceInfo && serialNumber && firmwareUpload && fileTransfer && maintenance &&
           monitorMode && firmwareVersion && bluetoothVersion;
}

}  // namespace ZoDor
