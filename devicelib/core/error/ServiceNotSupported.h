#pragma once

#include <string_view>

namespace ZoDor {

inline constexpr std::wstring_view kServiceNotSupportedText =
    L"Service isn't supported for currently selected device.";

// The not-supported step shared by every strategy interface: throws
// WrongProtocolVersionException with `prefix` followed by kServiceNotSupportedText.
[[noreturn]] void throwServiceNotSupported(std::wstring_view prefix);

}  // namespace ZoDor
