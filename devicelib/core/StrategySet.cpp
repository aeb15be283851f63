/*
 * Treats the eight strategies as one group: each method passes a generic lambda to forEach, and
 * where the interface matters the lambda recovers it from the type of the place.
 */
#include "devicelib/core/StrategySet.h"

#include "devicelib/core/NoDeviceMaintenanceStrategy.h"
#include "devicelib/core/NoFileTransferStrategy.h"
#include "devicelib/core/NoFirmwareUploadStrategy.h"
#include "devicelib/core/NoFirmwareVersionRequestStrategy.h"
#include "devicelib/core/NoIsBluetoothVersionRequestStrategy.h"
#include "devicelib/core/NoMonitorModeStrategy.h"
#include "devicelib/core/NoSerialNumberRequestStrategy.h"
#include "devicelib/core/NoServiceInfoMaintenanceStrategy.h"
#include "devicelib/core/StrategyInterface.h"

namespace ZoDor {

void StrategySet::fillWithNullStrategies() {
    forEach([](auto& place) {
        using Interface = typename std::remove_reference_t<decltype(place)>::element_type;
        // A filled place keeps its strategy, so a second call changes nothing.
        if (!place) {
            place = std::make_unique<typename StrategyTraits<Interface>::NullStrategy>();
        }
    });
}

bool StrategySet::complete() const {
    bool all = true;
    forEach([&all](const auto& place) { all = all && place != nullptr; });
    return all;
}

StrategySet StrategySet::cloneAllButFirmwareUpload() const {
    StrategySet copy;
    forEach([&copy](const auto& place) {
        using Interface = typename std::remove_reference_t<decltype(place)>::element_type;
        // Decided at compile time: for the firmware upload no clone call is even instantiated, and
        // its place in the copy stays null.
        if constexpr (!std::is_same_v<Interface, FirmwareUploadStrategy>) {
            if (place) {
                copy.place<Interface>() = place->clone();
            }
        }
    });
    return copy;
}

bool StrategySet::isServiceSupported(int code) const {
    bool supported = false;
    forEach([&supported, code](const auto& place) {
        // Once `supported` is true the strategies are no longer asked, though forEach still visits
        // the remaining places.
        supported = supported || (place && place->isServiceSupported(code));
    });
    return supported;
}

}  // namespace ZoDor
