#pragma once

#include <string_view>

namespace ZoDor {

// The library's diagnostic channel (a few progress lines, no log). Off by default; on when the
// environment variable KESTRIX_DEBUG is set to anything but "" or "0". Lines go to stderr,
// whole, from any thread.
bool debugOutputEnabled();
void debugOutput(std::wstring_view line);

}  // namespace ZoDor
