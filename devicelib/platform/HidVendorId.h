#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ZoDor {

// The USB vendor id of the supported displays is a setting, "vendor_id" (environment variable
// KESTRIX_VENDOR_ID, see Settings.h), written as 4 hexadecimal digits ("f4e5" or "F4E5").
// Without the setting, or when it is not exactly 4 hexadecimal digits, the neutral default
// 0xF4E5 is used; it belongs to no real maker, so no foreign device is ever taken for a display.
inline constexpr std::uint16_t kDefaultHidVendorId = 0xF4E5;

// Reads the setting on every call (tests change it between cases).
std::uint16_t configuredHidVendorId();

// Exactly 4 hexadecimal digits of either case, else nothing.
std::optional<std::uint16_t> parseHidVendorId(std::string_view text);

}  // namespace ZoDor
