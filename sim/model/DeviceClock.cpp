/*
 * Keeps a settable calendar clock without a timer of its own. Setting it records the given time
 * together with the process clock's tick count, and each reading adds the whole seconds elapsed
 * since then, going through a day count so that month ends and leap days carry correctly. Until it
 * is first set, readings are the process clock's local time.
 */
#include "sim/model/DeviceClock.h"

#include "devicelib/platform/Clock.h"

namespace kxsim {
namespace {

constexpr std::uint16_t kFirstYear = 2000;
constexpr std::uint16_t kLastYear = 2099;
constexpr std::int64_t kSecondsPerDay = 86400;

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysIn(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (civil-day arithmetic on
// 400-year eras).
std::int64_t daysFromCivil(int y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// Truncating division is enough here because set() admits no year before 2000 and the added
// seconds are never negative. 2024-02-28 23:59:50 plus 15 leaves a remainder of 5, hence
// 2024-02-29 00:00:05.
DeviceDateTime advanced(const DeviceDateTime& t, std::int64_t seconds) {
    const std::int64_t clockSeconds =
        std::int64_t{t.hour} * 3600 + std::int64_t{t.minute} * 60 + std::int64_t{t.second};
    std::int64_t total =
        daysFromCivil(t.year, t.month, t.day) * kSecondsPerDay + clockSeconds + seconds;
    const std::int64_t days = total / kSecondsPerDay;
    total %= kSecondsPerDay;
    int y = 0;
    int m = 0;
    int d = 0;
    civilFromDays(days, y, m, d);
    return {static_cast<std::uint16_t>(y),
            static_cast<std::uint8_t>(m),
            static_cast<std::uint8_t>(d),
            static_cast<std::uint8_t>(total / 3600),
            static_cast<std::uint8_t>(total / 60 % 60),
            static_cast<std::uint8_t>(total % 60)};
}

}  // namespace

bool DeviceClock::isValid(const DeviceDateTime& t) {
    // The month range must be tested before daysIn(), which indexes its table with month - 1.
    return t.year >= kFirstYear && t.year <= kLastYear && t.month >= 1 && t.month <= 12 &&
           t.day >= 1 && t.day <= daysIn(t.year, t.month) && t.hour < 24 && t.minute < 60 &&
           t.second < 60;
}

DeviceDateTime DeviceClock::now() const {
    ZoDor::Clock& clock = ZoDor::currentClock();
    if (!setTo_) {
        const ZoDor::SystemTime t = clock.localTime();
        return {t.year,
                static_cast<std::uint8_t>(t.month),
                static_cast<std::uint8_t>(t.day),
                static_cast<std::uint8_t>(t.hour),
                static_cast<std::uint8_t>(t.minute),
                static_cast<std::uint8_t>(t.second)};
    }
    // Unsigned subtraction gives the right difference even when the count passes zero: from
    // 0xFFFFFF00 to 0x100 is 512 ms.
    const std::uint32_t elapsedMs = clock.tickCount() - setAtTick_;
    return advanced(*setTo_, elapsedMs / 1000);
}

bool DeviceClock::set(const DeviceDateTime& time) {
    if (!isValid(time)) {
        return false;
    }
    // Time and tick form a pair; changing one without the other would shift every later reading.
    setTo_ = time;
    setAtTick_ = ZoDor::currentClock().tickCount();
    return true;
}

}  // namespace kxsim
