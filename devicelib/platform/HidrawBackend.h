#pragma once

#include <optional>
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
    // The /dev/hidraw node that udev gives the path's interface now.
    std::optional<std::string> deviceNode(std::wstring_view path) const override;

    // What udev says about one hidraw node's HID device and USB interface.
    struct UdevFacts {
        std::string hidId;            // HID_ID of the HID device: "bus:vendor:product" in hex
        std::string hidName;          // sysname of the HID device, e.g. "0003:F4E5:0054.0007"
        bool usbInterface = false;    // the node sits below a USB interface of a USB device
        std::string interfaceName;    // sysname of that interface, e.g. "1-2.3:1.0"
        std::string numInterfaces;    // bNumInterfaces of the USB device (decimal)
        std::string interfaceNumber;  // bInterfaceNumber of the interface (hexadecimal)
    };

    // The device description of a node; nothing when it is not a USB HID device.
    static std::optional<HidDeviceInfo> describe(const UdevFacts& facts);

private:
    struct Node {
        HidDeviceInfo info;
        std::string devnode;
    };
    static std::vector<Node> nodes();
};

}  // namespace ZoDor
