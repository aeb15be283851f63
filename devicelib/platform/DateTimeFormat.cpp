/*
 * Turns a SystemTime into short date or time text for the user's locale. Both public functions
 * hand a strftime pattern to one helper, which checks the fields, fills a std::tm and widens the
 * result.
 */
#include "devicelib/platform/DateTimeFormat.h"

#include <locale.h>

#include <clocale>
#include <ctime>

#include "devicelib/platform/Text.h"

namespace ZoDor {
namespace {

// Checks each field by itself, so 31 February passes; the day of week is not checked here.
bool plausible(const SystemTime& t) {
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour < 24 &&
           t.minute < 60 && t.second < 60 && t.year >= 1900;
}

std::wstring format(const SystemTime& t, const char* pattern) {
    if (!plausible(t)) {
        return {};
    }
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0: March 2024 is stored as 124 and 2.
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_wday = t.dayOfWeek % 7;
    char buffer[128] = {};
    // The user's locale, from the environment, without touching the process's global locale.
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    // newlocale fails when the environment names a locale that is not installed; the "C" formats
    // then serve instead.
    if (loc == static_cast<locale_t>(nullptr)) {
        loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    }
    const std::size_t n = strftime_l(buffer, sizeof buffer, pattern, &tm, loc);
    if (loc != static_cast<locale_t>(nullptr)) {
        freelocale(loc);
    }
    return fromUtf8(std::string_view(buffer, n));
}

}  // namespace

std::wstring formatShortDate(const SystemTime& time) { return format(time, "%x"); }

std::wstring formatShortTime(const SystemTime& time) { return format(time, "%X"); }

}  // namespace ZoDor
