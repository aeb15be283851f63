/*
 * Normalizes months into 1 to 12 and converts years to and from their one-byte code.
 */
#include "devicelib/core/ServiceDate.h"

namespace ZoDor {

void ServiceDate::setMonth(int month) {
    month_ = month;
    // Month 24 first adds 2 years and leaves 0; the loop below then makes it December and takes
    // one year back.
    if (month_ > 12) {
        year_ += month_ / 12;
        month_ %= 12;
    }
    while (month_ < 1) {
        month_ += 12;
        --year_;
    }
}

void ServiceDate::setYear(std::uint8_t yearCode) {
    year_ = yearCode >= 90 ? 1900 + yearCode : 2000 + yearCode;
}

std::uint8_t ServiceDate::getYearCode() const {
    // 2000 becomes code 100, which setYear reads back as 2000; 2001 becomes 1.
    const int code = year_ <= 2000 ? year_ - 1900 : year_ - 2000;
    return static_cast<std::uint8_t>(code & 0xFF);
}

}  // namespace ZoDor
