#pragma once

#include <cstdint>
#include <string_view>

namespace ZoDor {

// Decides whether a USB-HID device path belongs to a supported display and which product it
// is. The rules work on the path text only (see HidDeviceInfo.h for the paths):
//   1. a path containing "&mi_" but not "&mi_00#" is rejected: of a composite device only
//      interface 0 is used;
//   2. the path must contain "hid#vid_" + the vendor id in four lower-case hexadecimal digits
//      + "&pid_", exactly and case-sensitively;
//   3. exactly four hexadecimal digits (either case) must follow, not followed by a fifth;
//      they are the product id.
// On acceptance `productId` receives the full 16-bit id (whether it is one of the supported
// ids is the caller's question); on rejection it is left unchanged.
//
// The first form uses the configured vendor id (setting vendor_id, HidVendorId.h).
bool checkDevicePath(std::wstring_view path, std::uint16_t& productId);
bool checkDevicePath(std::wstring_view path, std::uint16_t& productId, std::uint16_t vendorId);

}  // namespace ZoDor
