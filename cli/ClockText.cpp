/*
 * Turns clock text into date fields and back. Parsing goes from form to digits to ranges, and each
 * stage relies on the one before: the length makes the fixed positions readable, and a valid month
 * makes the day table usable. isRealDateTime applies the same ranges to fields that did not come
 * from text, such as a display's answer, and both output forms share one formatter.
 */
#include "cli/ClockText.h"

#include <array>
#include <cstdio>

namespace kestrix {
namespace {

// Needed only by isRealDateTime; parsed years have four digits and cannot exceed it.
constexpr int kLastYear = 9999;
constexpr int kMonths = 12;
constexpr int kHours = 24;
// Bounds the seconds too, so a leap second written as 60 is refused.
constexpr int kMinutes = 60;

// 2024 and 2000 are leap years, 1900 is not.
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, since it indexes the table unchecked.
int daysIn(int year, int month) {
    constexpr std::array<int, kMonths> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// The digits at [at, at + count) of `text` as a number; nothing when one is no digit.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    // No bounds check: the caller has to make sure that the text reaches at + count.
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::string formatted(const ZoDor::DeviceDateTime& t, char between) {
    // Even a five-digit year with three digits in every other field takes 25 characters, so unreal
    // dates fit too.
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u%c%02u:%02u:%02u", unsigned{t.year},
                  unsigned{t.month}, unsigned{t.day}, between, unsigned{t.hour}, unsigned{t.minute},
                  unsigned{t.second});
    return text;
}

}  // namespace

std::optional<ZoDor::DeviceDateTime> parseClockText(std::string_view text, std::string& problem) {
    // Positions of the separators in "YYYY-MM-DD HH:MM:SS".
    if (text.size() != kClockForm.size() || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':') {
        problem = "give it as " + std::string(kClockForm) + ", for example 2026-12-19 08:30:00";
        return std::nullopt;
    }
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) {
        problem = "give it as " + std::string(kClockForm) + " in digits";
        return std::nullopt;
    }
    // The order matters: daysIn may be called only once the month is known to be valid. For
    // 2026-02-30 the year and month pass, daysIn gives 28, and the problem reads "that month has
    // days 01 to 28".
    if (*year < 1) {
        problem = "the year must be 0001 to 9999";
    } else if (*month < 1 || *month > kMonths) {
        problem = "the month must be 01 to 12";
    } else if (*day < 1 || *day > daysIn(*year, *month)) {
        problem = "that month has days 01 to " + std::to_string(daysIn(*year, *month));
    } else if (*hour >= kHours) {
        problem = "the hour must be 00 to 23";
    } else if (*minute >= kMinutes) {
        problem = "the minutes must be 00 to 59";
    } else if (*second >= kMinutes) {
        problem = "the seconds must be 00 to 59";
    } else {
        return ZoDor::DeviceDateTime{
            static_cast<std::uint16_t>(*year),  static_cast<std::uint8_t>(*month),
            static_cast<std::uint8_t>(*day),    static_cast<std::uint8_t>(*hour),
            static_cast<std::uint8_t>(*minute), static_cast<std::uint8_t>(*second)};
    }
    return std::nullopt;
}

bool isRealDateTime(const ZoDor::DeviceDateTime& t) {
    // The month test must stay ahead of daysIn, which short-circuiting then protects from a bad
    // month.
    return t.year >= 1 && t.year <= kLastYear && t.month >= 1 && t.month <= kMonths && t.day >= 1 &&
           t.day <= daysIn(t.year, t.month) && t.hour < kHours && t.minute < kMinutes &&
           t.second < kMinutes;
}

std::string clockText(const ZoDor::DeviceDateTime& dateTime) { return formatted(dateTime, ' '); }

std::string clockIsoText(const ZoDor::DeviceDateTime& dateTime) { return formatted(dateTime, 'T'); }

}  // namespace kestrix
