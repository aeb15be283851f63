#pragma once

#include <string>

#include "devicelib/platform/Clock.h"

namespace ZoDor {

// The user's short date and time texts (LC_TIME of the environment, "%x" and "%X"), as
// device file lists show them. An out-of-range field gives an empty text, never a guess.
std::wstring formatShortDate(const SystemTime& time);
std::wstring formatShortTime(const SystemTime& time);

}  // namespace ZoDor
