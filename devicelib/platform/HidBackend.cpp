/*
 * Presents several HID back ends as one. A path goes to the first back end in the list that claims
 * it, while enumeration joins the devices of all of them in list order. A test back end, when set,
 * stands first and so wins a path that others would claim too.
 */
#include "devicelib/platform/HidBackend.h"

#include <atomic>
#include <cerrno>

#include "devicelib/platform/HidrawBackend.h"
#include "devicelib/platform/VirtualHidBackend.h"

namespace ZoDor {
namespace {

std::atomic<HidBackend*> testBackend{nullptr};

}  // namespace

HidOpenError hidOpenErrorOf(int error) {
    return error == EBUSY || error == EWOULDBLOCK ? HidOpenError::Busy : HidOpenError::Failed;
}

std::vector<HidBackend*> hidBackends() {
    // Function statics are built once, on the first call, so the pointers handed out stay valid
    // after the return.
    static HidrawBackend hidraw;
    static VirtualHidBackend virtualDevices;
    std::vector<HidBackend*> backends;
    if (HidBackend* test = testBackend.load(std::memory_order_acquire)) {
        backends.push_back(test);
    }
    backends.push_back(&hidraw);
    backends.push_back(&virtualDevices);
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

std::optional<std::string> hidDeviceNode(std::wstring_view path) {
    const HidBackend* backend = hidBackendFor(path);
    return backend != nullptr ? backend->deviceNode(path) : std::nullopt;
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

ScopedHidBackend::ScopedHidBackend(HidBackend& backend) {
    // Only the address is kept, so the back end must outlive this scope.
    testBackend.store(&backend, std::memory_order_release);
}

// Clears the pointer instead of restoring an earlier one: after an inner scope ends, an outer one
// is no longer in effect.
ScopedHidBackend::~ScopedHidBackend() { testBackend.store(nullptr, std::memory_order_release); }

}  // namespace ZoDor
