#pragma once

#include <string_view>

namespace ZoDor {

// The checks that the serial-number strategies make on a serial-number text.
// Pure functions; safe from any thread.
class SerialNumberText {
public:
    // Not valid when it begins with "XXX", in any case.
    static bool isValid(std::wstring_view serial);
    // The eight characters from the fifth on equal `defaultSerial` regardless of case; a text
    // too short to hold them is not the default.
    static bool matchesDefault(std::wstring_view serial, std::wstring_view defaultSerial);
    // The two digits after the first "-", 0 to 99. Throws DeliveryYearNotAvailable (empty
    // message) when there is no "-" followed by two decimal digits.
    static int deliveryYear(std::wstring_view serial);
};

}  // namespace ZoDor
