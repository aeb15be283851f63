/*
 * Recognises a display by the text of its device path alone, without opening anything. Composite
 * interfaces are filtered first, then the vendor is matched, and the product id is written only
 * after all four digits have parsed.
 */
#include "devicelib/port/DevicePath.h"

#include <cwchar>

#include "devicelib/platform/HidVendorId.h"

namespace ZoDor {
namespace {

int hexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    if (c >= L'a' && c <= L'f') {
        return c - L'a' + 10;
    }
    if (c >= L'A' && c <= L'F') {
        return c - L'A' + 10;
    }
    return -1;
}

}  // namespace

bool checkDevicePath(std::wstring_view path, std::uint16_t& productId, std::uint16_t vendorId) {
    if (path.find(L"&mi_") != std::wstring_view::npos &&
        path.find(L"&mi_00#") == std::wstring_view::npos) {
        return false;
    }
    // Needs 18 characters: 8 for "hid#vid_", 4 digits, 5 for "&pid_" and the terminator.
    wchar_t needle[24];
    std::swprintf(needle, sizeof needle / sizeof needle[0], L"hid#vid_%04x&pid_",
                  static_cast<unsigned>(vendorId));
    const std::size_t at = path.find(needle);
    if (at == std::wstring_view::npos) {
        return false;
    }
    const std::wstring_view digits = path.substr(at + std::wcslen(needle));
    if (digits.size() < 4 || (digits.size() > 4 && hexValue(digits[4]) >= 0)) {
        return false;
    }
    unsigned value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const int digit = hexValue(digits[i]);
        if (digit < 0) {
            return false;
        }
        // The digits "01a0" give 0, 1, 26 and then 416, which is 0x01A0.
        value = value * 16 + static_cast<unsigned>(digit);
    }
    productId = static_cast<std::uint16_t>(value);
    return true;
}

bool checkDevicePath(std::wstring_view path, std::uint16_t& productId) {
    return checkDevicePath(path, productId, configuredHidVendorId());
}

}  // namespace ZoDor
