/*
 * Builds the identity part of a HID device path, with the interface part only for numbers from 0
 * up.
 */
#include "devicelib/platform/HidDeviceInfo.h"

#include <cstdio>

namespace ZoDor {

std::string hidPathIdentity(std::uint16_t vendorId, std::uint16_t productId, int interfaceNumber) {
    char text[40];
    if (interfaceNumber >= 0) {
        // The longest text is 27 characters, so 40 bytes hold it; the mask keeps the interface at
        // two digits.
        std::snprintf(text, sizeof text, "hid#vid_%04x&pid_%04x&mi_%02x", vendorId, productId,
                      static_cast<unsigned>(interfaceNumber) & 0xFFu);
    } else {
        std::snprintf(text, sizeof text, "hid#vid_%04x&pid_%04x", vendorId, productId);
    }
    return text;
}

}  // namespace ZoDor
