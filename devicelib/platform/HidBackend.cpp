#include "devicelib/platform/HidBackend.h"

#include "devicelib/platform/HidrawBackend.h"
#include "devicelib/platform/VirtualHidBackend.h"

namespace ZoDor {

const std::vector<HidBackend*>& hidBackends() {
    static HidrawBackend hidraw;
    static VirtualHidBackend virtualDevices;
    static const std::vector<HidBackend*> backends{&hidraw, &virtualDevices};
    return backends;
}

HidBackend* hidBackendFor(std::wstring_view path) {
    for (HidBackend* backend : hidBackends()) {
        if (backend->ownsPath(path)) {
            return backend;
        }
    }
    return nullptr;
}

std::vector<HidDeviceInfo> enumerateHidDevices() {
    std::vector<HidDeviceInfo> all;
    for (HidBackend* backend : hidBackends()) {
        std::vector<HidDeviceInfo> some = backend->enumerate();
        all.insert(all.end(), std::make_move_iterator(some.begin()),
                   std::make_move_iterator(some.end()));
    }
    return all;
}

}  // namespace ZoDor
