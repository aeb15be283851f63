/*
 * Classifies a USB-HID product id by scanning the constant table; an id outside it yields an empty
 * optional, which compares unequal to Native.
 */
#include "devicelib/port/HidProductTable.h"

namespace ZoDor {

std::optional<HidProductKind> supportedHidProductKind(std::uint16_t productId) {
    for (const HidProduct& product : kSupportedHidProducts) {
        if (product.productId == productId) {
            return product.kind;
        }
    }
    return std::nullopt;
}

bool isNativeHidProduct(std::uint16_t productId) {
    return supportedHidProductKind(productId) == HidProductKind::Native;
}

}  // namespace ZoDor
