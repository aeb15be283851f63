#pragma once

#include "devicelib/platform/HidBackend.h"

namespace ZoDor {

// The virtual HID devices (VirtualHidDevice) in the folders named by the setting
// virtual_hid_dir, folder by folder in the order of their socket file names. No folder set:
// no devices.
class VirtualHidBackend final : public HidBackend {
public:
    std::vector<HidDeviceInfo> enumerate() override;
    bool ownsPath(std::wstring_view path) const override;
    HidOpenResult open(std::wstring_view path) override;
    // The socket's ".info" file: the file a host opens and locks.
    std::optional<std::string> deviceNode(std::wstring_view path) const override;
};

}  // namespace ZoDor
