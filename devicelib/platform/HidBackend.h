#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicelib/platform/HidDeviceHandle.h"
#include "devicelib/platform/HidDeviceInfo.h"

namespace ZoDor {

enum class HidOpenError {
    None,
    Busy,    // held by another handle (its lock taken, EBUSY): a resident driver may let it go
    Failed,  // no such device, or it cannot be opened for another reason (no permission)
};

// What a failed open or lock of a device means: Busy for a device somebody else holds (EBUSY,
// EWOULDBLOCK from a lock), Failed for everything else. Permission denied (EACCES, EPERM) is
// Failed: a missing access right is not a resident driver's to give, and asking one to let go
// would cost the search ten release and take-back rounds for nothing.
HidOpenError hidOpenErrorOf(int error);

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

    // Opens the device for reading and writing, held exclusively by this handle. A failure is
    // also told on the debug channel with the device's node and the system's reason.
    virtual HidOpenResult open(std::wstring_view path) = 0;

    // The file a host opens for `path` (its permissions decide access, and a process holding
    // the device has it open), for a caller that wants to say why opening failed; nothing
    // when the device is not there or the backend has no such file.
    virtual std::optional<std::string> deviceNode(std::wstring_view path) const {
        static_cast<void>(path);
        return std::nullopt;
    }
};

// The backends of the process: a test's backend (ScopedHidBackend) first, then hidraw, then
// the virtual devices.
std::vector<HidBackend*> hidBackends();

// The backend that owns `path`, or null.
HidBackend* hidBackendFor(std::wstring_view path);

// The file behind `path` (see HidBackend::deviceNode); nothing for a path no backend owns.
std::optional<std::string> hidDeviceNode(std::wstring_view path);

// The devices of all backends, in the order of hidBackends.
std::vector<HidDeviceInfo> enumerateHidDevices();

// Puts `backend` before the process's own backends while the object lives (tests only;
// install and remove it while no HID port is being opened). Not nestable.
class ScopedHidBackend {
public:
    explicit ScopedHidBackend(HidBackend& backend);
    ~ScopedHidBackend();
    ScopedHidBackend(const ScopedHidBackend&) = delete;
    ScopedHidBackend& operator=(const ScopedHidBackend&) = delete;
};

}  // namespace ZoDor
