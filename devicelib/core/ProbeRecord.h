#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/platform/ComPortMap.h"
#include "devicelib/platform/Text.h"

namespace ZoDor {

class DeviceSearchObserver;
class ProbeCounter;

// One port probed by a parallel search. Owned by the search; while its probe thread runs,
// only that thread touches it.
struct ProbeRecord {
    std::int32_t comPort = 0;  // 0 for a USB-HID record
    std::set<int> requiredServices;
    std::unique_ptr<KestrixDevice> device;  // the device found, or null
    ProbeCounter* counter = nullptr;
    bool retry = false;  // opening or writing the port failed: probe once more afterwards
    NameString hidPath;  // empty for a COM record
    // The COM map entries of comPort as the search read the map (a COM record's port needs
    // nothing else from the map).
    std::vector<ComPortMapEntry> comPortEntries;
    std::size_t index = 0;                     // the record's place in the search
    DeviceSearchObserver* observer = nullptr;  // told the outcome; may be null
};

}  // namespace ZoDor
