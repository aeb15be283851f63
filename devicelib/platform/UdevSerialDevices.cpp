/*
 * Turns the kernel's tty devices into numbered COM ports and names the driver behind them. A node
 * name is matched against a fixed table of families, and the number is the family's first number
 * plus the node's index. The scan applies that rule to the tty nodes udev lists, drops those
 * without hardware and sorts the rest, while the lookup by path goes from a file to its udev
 * device. Both udev routes take the udev lock before they create a context and ask the same helper
 * for the driver.
 */
#include "devicelib/platform/UdevSerialDevices.h"

#include <libudev.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>

#include "devicelib/platform/UdevLock.h"

namespace ZoDor {
namespace {

// The number ranges in the table below do not overlap, so a COM number leads back to one node
// name. ttyAMA with first number 401 and count 20 ends at 420, just before ttymxc starts at 421; a
// larger count would break this.
struct TtyFamily {
    std::string_view prefix;
    int firstNumber;
    int count;         // node indexes 0 .. count - 1 are numbered
    bool needsParent;  // only nodes with a device behind them (rfcomm links may have none)
};

// Longer prefixes first where one prefix starts another ("ttySAC" before "ttyS").
constexpr std::array<TtyFamily, 11> kFamilies{{
    {"ttySAC", 461, 20, true},
    {"ttyS", 1, 100, true},
    {"ttyUSB", 101, 100, true},
    {"ttyACM", 201, 100, true},
    {"rfcomm", 301, 100, false},
    {"ttyAMA", 401, 20, true},
    {"ttymxc", 421, 20, true},
    {"ttyO", 441, 20, true},
    {"ttyTHS", 481, 20, true},
    {"ttyMSM", 501, 20, true},
    {"ttyAML", 521, 20, true},
}};

constexpr std::string_view kBluetoothDriver = "rfcomm";

struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
using UdevPtr = std::unique_ptr<udev, UdevDeleter>;
using EnumeratePtr = std::unique_ptr<udev_enumerate, UdevDeleter>;
using DevicePtr = std::unique_ptr<udev_device, UdevDeleter>;

// The first family whose prefix fits decides, and a bad remainder ends the search instead of
// trying later families. index is written just on success, so callers set it beforehand. "ttyUSB7"
// leaves "7" and gives index 7, hence COM 108.
const TtyFamily* familyOf(std::string_view name, int& index) {
    for (const TtyFamily& family : kFamilies) {
        if (name.substr(0, family.prefix.size()) != family.prefix) {
            continue;
        }
        const std::string_view digits = name.substr(family.prefix.size());
        // Three digits at most keep value below 1000, so it cannot overflow. Leading zeros are
        // refused so that "ttyS01" does not share a number with "ttyS1".
        if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0')) {
            return nullptr;
        }
        int value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') {
                return nullptr;
            }
            value = value * 10 + (c - '0');
        }
        if (value >= family.count) {
            return nullptr;
        }
        index = value;
        return &family;
    }
    return nullptr;
}

bool isSerialBase(udev_device* device) {
    const char* subsystem = udev_device_get_subsystem(device);
    return subsystem != nullptr && std::string_view(subsystem) == "serial-base";
}

// An rfcomm node gets its driver name from the family without asking udev, as it may have no
// parent. family may be null, for a tty outside the numbered table; an empty string means no
// driver was found.
std::string driverOf(udev_device* tty, const TtyFamily* family) {
    if (family != nullptr && family->prefix == kBluetoothDriver) {
        return std::string(kBluetoothDriver);
    }
    // Only the device right behind the tty: further up sit bus and host drivers (a Bluetooth
    // adapter's btusb, a USB hub) that say nothing about the serial line. Newer kernels put
    // the serial core's own "serial-base" port and controller devices in between; skip them.
    udev_device* parent = udev_device_get_parent(tty);  // owned by `tty`
    while (parent != nullptr && isSerialBase(parent)) {
        parent = udev_device_get_parent(parent);
    }
    const char* driver = parent != nullptr ? udev_device_get_driver(parent) : nullptr;
    return driver != nullptr ? std::string(driver) : std::string();
}

// A serial-core UART slot without a chip behind it reports type 0 (PORT_UNKNOWN): the kernel
// registers ttyS0 to ttyS31 whether or not the machine has those UARTs.
bool isEmptyUartSlot(udev_device* tty) {
    const char* type = udev_device_get_sysattr_value(tty, "type");
    return type != nullptr && std::string_view(type) == "0";
}

}  // namespace

int comNumberOfTtyName(std::string_view name) {
    int index = 0;
    const TtyFamily* family = familyOf(name, index);
    return family != nullptr ? family->firstNumber + index : 0;
}

std::vector<ComPortMapEntry> scanSerialDevices() {
    std::vector<ComPortMapEntry> entries;
    // Declared before the udev objects, so that it is destroyed after them and the lock still
    // covers their release.
    const auto udevLock = lockUdev();
    UdevPtr context(udev_new());
    if (!context) {
        return entries;
    }
    EnumeratePtr enumeration(udev_enumerate_new(context.get()));
    if (!enumeration || udev_enumerate_add_match_subsystem(enumeration.get(), "tty") < 0 ||
        udev_enumerate_scan_devices(enumeration.get()) < 0) {
        return entries;
    }
    udev_list_entry* item = nullptr;
    udev_list_entry_foreach(item, udev_enumerate_get_list_entry(enumeration.get())) {
        DevicePtr tty(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(item)));
        if (!tty) {
            continue;
        }
        const char* name = udev_device_get_sysname(tty.get());
        const char* node = udev_device_get_devnode(tty.get());
        int index = 0;
        const TtyFamily* family = name != nullptr ? familyOf(name, index) : nullptr;
        if (family == nullptr || node == nullptr) {
            continue;
        }
        if (family->needsParent &&
            (udev_device_get_parent(tty.get()) == nullptr || isEmptyUartSlot(tty.get()))) {
            continue;
        }
        entries.push_back({family->firstNumber + index, node, driverOf(tty.get(), family)});
    }
    std::sort(
        entries.begin(), entries.end(),
        [](const ComPortMapEntry& a, const ComPortMapEntry& b) { return a.number < b.number; });
    return entries;
}

std::string ttyDriverOfPath(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a tty node gives the device number of the node
    // itself.
    if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) {
        return {};
    }
    const auto udevLock = lockUdev();
    UdevPtr context(udev_new());
    if (!context) {
        return {};
    }
    DevicePtr tty(udev_device_new_from_devnum(context.get(), 'c', info.st_rdev));
    if (!tty) {
        return {};
    }
    const char* subsystem = udev_device_get_subsystem(tty.get());
    const char* name = udev_device_get_sysname(tty.get());
    if (subsystem == nullptr || std::string_view(subsystem) != "tty" || name == nullptr) {
        return {};
    }
    int index = 0;
    return driverOf(tty.get(), familyOf(name, index));
}

}  // namespace ZoDor
