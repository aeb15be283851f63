#pragma once

#include <memory>
#include <type_traits>

#include "devicelib/core/DeviceMaintenanceStrategy.h"
#include "devicelib/core/FileTransferStrategy.h"
#include "devicelib/core/FirmwareUploadStrategy.h"
#include "devicelib/core/FirmwareVersionRequestStrategy.h"
#include "devicelib/core/IsBluetoothVersionRequestStrategy.h"
#include "devicelib/core/MonitorModeStrategy.h"
#include "devicelib/core/SerialNumberRequestStrategy.h"
#include "devicelib/core/ServiceInfoMaintenanceStrategy.h"

namespace ZoDor {

// The eight strategies of one device, in the device's order. A device builds a complete new
// set before it takes it over, so that a failure half-way never leaves it with a partial or
// freed set. Not thread-safe by itself: the device guards its set.
struct StrategySet {
    std::unique_ptr<ServiceInfoMaintenanceStrategy> serviceInfo;
    std::unique_ptr<SerialNumberRequestStrategy> serialNumber;
    std::unique_ptr<FirmwareUploadStrategy> firmwareUpload;
    std::unique_ptr<FileTransferStrategy> fileTransfer;
    std::unique_ptr<DeviceMaintenanceStrategy> maintenance;
    std::unique_ptr<MonitorModeStrategy> monitorMode;
    std::unique_ptr<FirmwareVersionRequestStrategy> firmwareVersion;
    std::unique_ptr<IsBluetoothVersionRequestStrategy> bluetoothVersion;

    // Calls visit(place) for the eight places in this order; place is a std::unique_ptr of
    // the place's interface.
    template <class Visit>
    void forEach(Visit&& visit) {
        visit(serviceInfo);
        visit(serialNumber);
        visit(firmwareUpload);
        visit(fileTransfer);
        visit(maintenance);
        visit(monitorMode);
        visit(firmwareVersion);
        visit(bluetoothVersion);
    }
    template <class Visit>
    void forEach(Visit&& visit) const {
        const_cast<StrategySet&>(*this).forEach([&visit](const auto& place) { visit(place); });
    }

    // The place of `Interface`.
    template <class Interface>
    std::unique_ptr<Interface>& place() {
        std::unique_ptr<Interface>* found = nullptr;
        forEach([&found](auto& p) {
            if constexpr (std::is_same_v<std::remove_reference_t<decltype(p)>,
                                         std::unique_ptr<Interface>>) {
                found = &p;
            }
        });
        return *found;
    }

    // Puts the interface's null strategy into every empty place.
    void fillWithNullStrategies();
    // All eight present.
    bool complete() const;
    // Clones of all strategies but the firmware upload, whose place stays empty: it points to
    // its device, so a copied device creates its own.
    StrategySet cloneAllButFirmwareUpload() const;
    // Whether a strategy provides service `code`, asked in this order; the first yes ends it.
    // Empty places answer no.
    bool isServiceSupported(int code) const;
};

}  // namespace ZoDor
