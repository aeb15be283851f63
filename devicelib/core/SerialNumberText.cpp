/*
 * Inspects serial-number texts by position: a marker at the start, a default number at a fixed
 * offset and a year after the first dash. Each check deals with short texts before it reads
 * characters.
 */
#include "devicelib/core/SerialNumberText.h"

#include "devicelib/core/error/ProtocolException.h"

namespace ZoDor {

namespace {

// Serial numbers are ASCII; only the Latin letters fold.
wchar_t foldCase(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldCase(a[i]) != foldCase(b[i])) {
            return false;
        }
    }
    return true;
}

bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

constexpr std::size_t kDefaultStart = 4;
constexpr std::size_t kDefaultLength = 8;

}  // namespace

bool SerialNumberText::isValid(std::wstring_view serial) {
    // A text shorter than three characters differs in length from the marker and so counts as
    // valid, even an empty one.
    return !equalsIgnoringCase(serial.substr(0, 3), L"XXX");
}

bool SerialNumberText::matchesDefault(std::wstring_view serial, std::wstring_view defaultSerial) {
    // Needs 12 characters. Without this test, substr would throw std::out_of_range for a text
    // shorter than 4.
    if (serial.size() < kDefaultStart + kDefaultLength) {
        return false;
    }
    return equalsIgnoringCase(serial.substr(kDefaultStart, kDefaultLength), defaultSerial);
}

int SerialNumberText::deliveryYear(std::wstring_view serial) {
    const std::size_t dash = serial.find(L'-');
    // The npos test must come first, since npos + 3 wraps round to 2. "1234A0-13000" has its dash
    // at 6 and gives 13; a later dash is not tried.
    if (dash == std::wstring_view::npos || serial.size() < dash + 3 || !isDigit(serial[dash + 1]) ||
        !isDigit(serial[dash + 2])) {
        throw DeliveryYearNotAvailable();
    }
    return (serial[dash + 1] - L'0') * 10 + (serial[dash + 2] - L'0');
}

}  // namespace ZoDor
