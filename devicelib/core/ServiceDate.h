#pragma once

#include <cstdint>

namespace ZoDor {

// A month and a four-digit year of the service-information record.
//
// On the wire a year travels as a one-byte year code: the year minus 1900 up to 2000, the
// year minus 2000 after it. A code of 90 or more reads as 19xx, a smaller one as 20xx.
class ServiceDate {
public:
    ServiceDate() = default;
    ServiceDate(int month, int year) : month_(month), year_(year) {}

    // Sets the month; a value outside 1 to 12 is carried into the year (13 is January of the
    // next year, 0 is December of the year before).
    void setMonth(int month);
    // Sets the year from its one-byte wire code.
    void setYear(std::uint8_t yearCode);
    void setFullYear(int year) { year_ = year; }

    int getMonth() const { return month_; }
    int getYear() const { return year_; }
    // The one-byte wire code of the year.
    std::uint8_t getYearCode() const;

    friend bool operator==(const ServiceDate&, const ServiceDate&) = default;

private:
    int month_ = 1;
    int year_ = 2000;
};

}  // namespace ZoDor
