#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devicelib/platform/HidDeviceInfo.h"
#include "devicelib/platform/Text.h"

namespace ZoDor {

// The supported USB-HID devices present, in enumeration order (hidraw devices first, then
// the virtual ones). A plain value owned by its caller; not shared between threads.
class HidDeviceList {
public:
    struct Entry {
        std::uint8_t productId = 0;  // every supported id fits in one byte
        NameString devicePath;
    };

    std::size_t count() const { return entries_.size(); }

    // Copies the path of entry `index` into `buffer` of `capacity` characters (at most
    // capacity - 1 characters and a terminator) and returns its product id. An index out of
    // range copies nothing and returns 0.
    std::uint8_t entry(std::size_t index, wchar_t* buffer, std::size_t capacity) const;

    // The path of entry `index`; empty when out of range.
    std::wstring devicePath(std::size_t index) const;

    void clear() { entries_.clear(); }

    void append(std::uint8_t productId, std::wstring_view devicePath);

private:
    std::vector<Entry> entries_;
};

// Rebuilds `list` from the HID devices of all backends: keeps each device whose path passes
// checkDevicePath and whose product id is one of the supported ids. Never fails: a backend
// that cannot enumerate contributes nothing. Paths over 260 characters cannot be kept whole
// and are skipped. While a ScopedHidDeviceListOverride is installed, its lists are returned
// instead.
void listHidDevices(HidDeviceList& list);

// The same over a given set of devices (the enumeration of the backends, or a test's own).
void listHidDevices(HidDeviceList& list, const std::vector<HidDeviceInfo>& devices);

}  // namespace ZoDor
