#pragma once

#include <string>

#include "devicelib/platform/HidBackend.h"

namespace ZoDor {

// The kernel's hidraw devices of USB HID interfaces, from the udev database, in udev's order.
// Paths name the USB interface's place on the bus, not the device node (see HidDeviceInfo), so
// opening a path looks the node up again.
class HidrawBackend final : public HidBackend {
public:
    std::vector<HidDeviceInfo> enumerate() override;
    bool ownsPath(std::wstring_view path) const override;
    HidOpenResult open(std::wstring_view path) override;

    struct Node {
        HidDeviceInfo info;
        std::string devnode;
    };
    static std::vector<Node> nodes();
};

}  // namespace ZoDor
