#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "devicelib/platform/HidDeviceHandle.h"
#include "devicelib/platform/HidDeviceInfo.h"

namespace ZoDor {

enum class HidOpenError {
    None,
    Busy,    // access denied or held by another handle: a resident driver may let it go
    Failed,  // no such device, or it cannot be opened for another reason
};

struct HidOpenResult {
    std::unique_ptr<HidDeviceHandle> handle;  // set exactly when error is None
    HidOpenError error = HidOpenError::Failed;
};

// One way of reaching HID devices (kernel hidraw, virtual devices). Backends hold no state
// of their own; every operation may be called from any thread.
class HidBackend {
public:
    virtual ~HidBackend() = default;

    // The devices present now, in a stable order (see HidDeviceInfo for the paths).
    virtual std::vector<HidDeviceInfo> enumerate() = 0;

    // Whether `path` is one of this backend's paths (by its prefix).
    virtual bool ownsPath(std::wstring_view path) const = 0;

    // Opens the device for reading and writing, held exclusively by this handle.
    virtual HidOpenResult open(std::wstring_view path) = 0;
};

// The backends of the process: hidraw first, then the virtual devices.
const std::vector<HidBackend*>& hidBackends();

// The backend that owns `path`, or null.
HidBackend* hidBackendFor(std::wstring_view path);

// The devices of all backends, hidraw ones first.
std::vector<HidDeviceInfo> enumerateHidDevices();

}  // namespace ZoDor
