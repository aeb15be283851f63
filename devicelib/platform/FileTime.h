#pragma once

#include <optional>
#include <string>

#include "devicelib/platform/Clock.h"

namespace ZoDor {

// The last-write time of the local file at `path` (UTF-8) in local time, seconds exact and
// milliseconds 0; nothing when the file cannot be examined (a line on the debug channel
// says why).
std::optional<SystemTime> lastWriteLocalTime(const std::string& path);

}  // namespace ZoDor
