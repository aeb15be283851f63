/*
 * Turns the "vendor_id" setting into a number, falling back to the default whenever the text is
 * absent or malformed.
 */
#include "devicelib/platform/HidVendorId.h"

#include "devicelib/platform/Settings.h"

namespace ZoDor {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

// Four digits cannot exceed 0xFFFF, so the final cast loses nothing. "f4e5" runs through 15, 244
// and 3918 to 62693, which is 0xF4E5; one bad character rejects the whole text.
std::optional<std::uint16_t> parseHidVendorId(std::string_view text) {
    if (text.size() != 4) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (char c : text) {
        const int digit = hexValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<std::uint16_t>(value);
}

std::uint16_t configuredHidVendorId() {
    if (const auto text = setting("vendor_id")) {
        if (const auto id = parseHidVendorId(*text)) {
            return *id;
        }
    }
    return kDefaultHidVendorId;
}

}  // namespace ZoDor
