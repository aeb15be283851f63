/*
 * Turns a raw device enumeration into the list of supported displays and gives bounded access to
 * its entries. The public listing takes an installed override's next list if there is one,
 * otherwise it enumerates the backends and passes the result through the filter.
 */
#include "devicelib/port/HidDeviceList.h"

#include "devicelib/platform/HidBackend.h"
#include "devicelib/platform/HidVendorId.h"
#include "devicelib/port/DevicePath.h"
#include "devicelib/port/HidProductTable.h"
#include "devicelib/port/ScopedHidDeviceListOverride.h"

namespace ZoDor {

std::uint8_t HidDeviceList::entry(std::size_t index, wchar_t* buffer, std::size_t capacity) const {
    if (index >= entries_.size()) {
        return 0;
    }
    copyBounded(buffer, capacity, entries_[index].devicePath.view());
    return entries_[index].productId;
}

std::wstring HidDeviceList::devicePath(std::size_t index) const {
    return index < entries_.size() ? entries_[index].devicePath.str() : std::wstring();
}

void HidDeviceList::append(std::uint8_t productId, std::wstring_view devicePath) {
    entries_.push_back({productId, NameString(devicePath)});
}

void listHidDevices(HidDeviceList& list, const std::vector<HidDeviceInfo>& devices) {
    list.clear();
    const std::uint16_t vendorId = configuredHidVendorId();
    for (const HidDeviceInfo& device : devices) {
        std::uint16_t productId = 0;
        // The order matters: checkDevicePath fills productId, which the product test then reads.
        if (device.path.size() > kMaxNameChars ||
            !checkDevicePath(device.path, productId, vendorId) ||
            !supportedHidProductKind(productId)) {
            continue;
        }
        // The cast loses nothing because the product test above has admitted only supported ids,
        // and those fit in one byte.
        list.append(static_cast<std::uint8_t>(productId), device.path);
    }
}

void listHidDevices(HidDeviceList& list) {
    list.clear();
    if (ScopedHidDeviceListOverride* installed = installedHidDeviceListOverride()) {
        list = installed->next();
        return;
    }
    listHidDevices(list, enumerateHidDevices());
}

}  // namespace ZoDor
