#pragma once

#include <memory>

#include "devicelib/core/DeviceMaintenanceStrategy.h"
#include "devicelib/core/FileTransferStrategy.h"
#include "devicelib/core/FirmwareUploadStrategy.h"
#include "devicelib/core/FirmwareVersionRequestStrategy.h"
#include "devicelib/core/IsBluetoothVersionRequestStrategy.h"
#include "devicelib/core/MonitorModeStrategy.h"
#include "devicelib/core/SerialNumberRequestStrategy.h"
#include "devicelib/core/ServiceInfoMaintenanceStrategy.h"

namespace ZoDor {

// The eight strategies of one device, in the device's order. Built completely before a
// device takes them over, so that a failure half-way never leaves a device with a partial or
// freed set.
struct StrategySet {
    std::unique_ptr<ServiceInfoMaintenanceStrategy> serviceInfo;
    std::unique_ptr<SerialNumberRequestStrategy> serialNumber;
    std::unique_ptr<FirmwareUploadStrategy> firmwareUpload;
    std::unique_ptr<FileTransferStrategy> fileTransfer;
    std::unique_ptr<DeviceMaintenanceStrategy> maintenance;
    std::unique_ptr<MonitorModeStrategy> monitorMode;
    std::unique_ptr<FirmwareVersionRequestStrategy> firmwareVersion;
    std::unique_ptr<IsBluetoothVersionRequestStrategy> bluetoothVersion;

    // Puts the interface's null strategy into every empty place.
    void fillWithNullStrategies();
    // All eight present.
    bool complete() const;
};

}  // namespace ZoDor
