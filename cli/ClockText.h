#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "devicelib/transfer/DeviceDateTime.h"

namespace kestrix {

// The one form of a date and time that kestrix clock set takes and kestrix clock prints:
// "YYYY-MM-DD HH:MM:SS" (2026-12-19 08:30:00), local time as the display keeps it.
inline constexpr std::string_view kClockForm = "YYYY-MM-DD HH:MM:SS";

// `text` in that form, checked for a real date (leap years included), or nothing with
// `problem` set to a few words ("the month must be 1 to 12").
std::optional<ZoDor::DeviceDateTime> parseClockText(std::string_view text, std::string& problem);

// Whether the fields make a real date and time of years 1 to 9999.
bool isRealDateTime(const ZoDor::DeviceDateTime& dateTime);

// "2026-12-19 08:30:00", fields as they are, also when they make no real date.
std::string clockText(const ZoDor::DeviceDateTime& dateTime);
// "2026-12-19T08:30:00" (ISO 8601), for JSON.
std::string clockIsoText(const ZoDor::DeviceDateTime& dateTime);

}  // namespace kestrix
