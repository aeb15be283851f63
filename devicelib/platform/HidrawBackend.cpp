/*
 * Finds USB HID devices through udev and opens them by path. nodes() scans the hidraw subsystem,
 * factsOf() copies what udev knows of a node into plain strings, and describe() turns those into
 * ids and a path without touching udev itself. enumerate(), deviceNode() and open() each run a
 * fresh scan, so a path is matched against the nodes present at that moment, and a node number
 * that changed after a replug does no harm.
 */
#include "devicelib/platform/HidrawBackend.h"

#include <fcntl.h>
#include <libudev.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "devicelib/platform/DebugOutput.h"
#include "devicelib/platform/HidrawHandle.h"
#include "devicelib/platform/Text.h"
#include "devicelib/platform/UdevLock.h"

namespace ZoDor {
namespace {

constexpr std::wstring_view kHidrawPathPrefix = L"hidraw:";
constexpr std::wstring_view kOpenPrefix = L"HidrawBackend::open -- ";
constexpr unsigned kBusUsb = 0x03;

// One deleter for the three udev types, so each reference taken in nodes() is dropped on every way
// out, including the early returns and the continue statements.
struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <class T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// A std::string must not be built from null, which udev returns for a missing property or
// attribute.
const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

// For example, hidId "0003:0000F4E5:00000054" with interfaceName "1-2.3:1.0", numInterfaces "2"
// and interfaceNumber "00" gives the path "hidraw:hid#vid_f4e5&pid_0054&mi_00#1-2.3:1.0". With
// numInterfaces "1" the "&mi_00" is left out.
std::optional<HidDeviceInfo> HidrawBackend::describe(const UdevFacts& facts) {
    unsigned bus = 0;
    unsigned vendor = 0;
    unsigned product = 0;
    // The ids are checked against 16 bits before they are narrowed below; a larger value would
    // otherwise turn silently into another device's id.
    if (std::sscanf(facts.hidId.c_str(), "%x:%x:%x", &bus, &vendor, &product) != 3 ||
        bus != kBusUsb || vendor > 0xFFFF || product > 0xFFFF) {
        return std::nullopt;
    }
    HidDeviceInfo info;
    info.vendorId = static_cast<std::uint16_t>(vendor);
    info.productId = static_cast<std::uint16_t>(product);
    std::string location = facts.hidName;  // a USB-bus HID device without USB behind it (uhid)
    if (facts.usbInterface) {
        location = facts.interfaceName;
        // Only a composite device's interfaces carry "&mi_NN".
        if (std::strtol(facts.numInterfaces.c_str(), nullptr, 10) > 1 &&
            !facts.interfaceNumber.empty()) {
            // The interface number is hexadecimal, unlike the count above: "0a" means 10. An empty
            // or unreadable count parses as 0, so such a device is treated as not composite.
            info.interfaceNumber =
                static_cast<int>(std::strtol(facts.interfaceNumber.c_str(), nullptr, 16) & 0xFF);
        }
    }
    // Without a location, two devices of the same kind would share one path and open() could not
    // tell them apart.
    if (location.empty()) {
        return std::nullopt;
    }
    info.path = std::wstring(kHidrawPathPrefix) +
                fromUtf8(hidPathIdentity(info.vendorId, info.productId, info.interfaceNumber) +
                         "#" + location);
    return info;
}

namespace {

// The parent devices found here belong to `hidraw` and must not be unreferenced; they live as long
// as it does. The strings are copied, so the result outlives them all.
std::optional<HidrawBackend::UdevFacts> factsOf(udev_device* hidraw) {
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
    if (hid == nullptr) {
        return std::nullopt;
    }
    HidrawBackend::UdevFacts facts;
    facts.hidId = orEmpty(udev_device_get_property_value(hid, "HID_ID"));
    facts.hidName = orEmpty(udev_device_get_sysname(hid));
    udev_device* interface =
        udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_interface");
    udev_device* usbDevice =
        udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device");
    // Both levels are needed, as the interface count is read from the device and the number from
    // the interface. Otherwise usbInterface stays false and describe() uses the HID device's name
    // as the location.
    if (interface != nullptr && usbDevice != nullptr) {
        facts.usbInterface = true;
        facts.interfaceName = orEmpty(udev_device_get_sysname(interface));
        facts.numInterfaces = orEmpty(udev_device_get_sysattr_value(usbDevice, "bNumInterfaces"));
        facts.interfaceNumber =
            orEmpty(udev_device_get_sysattr_value(interface, "bInterfaceNumber"));
    }
    return facts;
}

}  // namespace

std::vector<HidrawBackend::Node> HidrawBackend::nodes() {
    std::vector<Node> found;
    // Declared before the udev objects and therefore destroyed after them, so their release also
    // runs under the lock.
    const auto udevLock = lockUdev();
    UdevPtr<udev> context(udev_new());
    if (!context) {
        return found;
    }
    UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(context.get()));
    if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "hidraw") < 0 ||
        udev_enumerate_scan_devices(enumerate.get()) < 0) {
        return found;
    }
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
        UdevPtr<udev_device> device(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        // A device can vanish between the scan and this lookup; it is skipped and the rest are
        // still listed.
        if (!device) {
            continue;
        }
        const char* devnode = udev_device_get_devnode(device.get());
        const auto facts = factsOf(device.get());
        if (devnode == nullptr || !facts) {
            continue;
        }
        if (auto info = describe(*facts)) {
            // `devnode` points into the udev device, so it is copied into the Node before that
            // device is released at the end of the round.
            found.push_back({std::move(*info), devnode});
        }
    }
    return found;
}

std::vector<HidDeviceInfo> HidrawBackend::enumerate() {
    std::vector<HidDeviceInfo> devices;
    for (Node& node : nodes()) {
        devices.push_back(std::move(node.info));
    }
    return devices;
}

bool HidrawBackend::ownsPath(std::wstring_view path) const {
    return path.substr(0, kHidrawPathPrefix.size()) == kHidrawPathPrefix;
}

std::optional<std::string> HidrawBackend::deviceNode(std::wstring_view path) const {
    for (const Node& node : nodes()) {
        if (node.info.path == path) {
            return node.devnode;
        }
    }
    return std::nullopt;
}

HidOpenResult HidrawBackend::open(std::wstring_view path) {
    for (const Node& node : nodes()) {
        if (node.info.path != path) {
            continue;
        }
        // HidrawHandle relies on O_NONBLOCK: its read loop and flushInput() expect a read without
        // a waiting report to return at once.
        FileDescriptor fd(::open(node.devnode.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        if (!fd.valid()) {
            // Saved first, because the debug output may change errno before it is translated.
            const int error = errno;
            debugOsFailure(kOpenPrefix, "open", node.devnode, error);
            return {nullptr, hidOpenErrorOf(error)};
        }
        // LOCK_NB makes a held lock fail at once with EWOULDBLOCK, which becomes Busy, instead of
        // waiting for the holder. The lock belongs to the open file and goes with it, so the
        // descriptor is moved into the handle.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EWOULDBLOCK) {
                debugNote(kOpenPrefix, node.devnode, "locked by another program (flock)");
            } else {
                debugOsFailure(kOpenPrefix, "flock", node.devnode, error);
            }
            return {nullptr, hidOpenErrorOf(error)};
        }
        return {std::make_unique<HidrawHandle>(std::move(fd), node.devnode), HidOpenError::None};
    }
    debugNote(kOpenPrefix, toUtf8(path), "no hidraw device has this path now");
    return {nullptr, HidOpenError::Failed};
}

}  // namespace ZoDor
