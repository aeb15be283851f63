/*
 * Sorts a port argument into a tty path or a number from 1 to 9999, with a different problem text
 * for a number out of range than for other words.
 */
#include "cli/ComPortArgument.h"

#include <cctype>

namespace kestrix {
namespace {

constexpr int kMaxComNumber = 9999;

bool allDigits(std::string_view text) {
    // Without this, empty text would pass as a number.
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool startsWithCom(std::string_view text) {
    // At least one character must follow the prefix; a bare "COM" is treated as an ordinary word.
    return text.size() > 3 && std::toupper(static_cast<unsigned char>(text[0])) == 'C' &&
           std::toupper(static_cast<unsigned char>(text[1])) == 'O' &&
           std::toupper(static_cast<unsigned char>(text[2])) == 'M';
}

}  // namespace

std::optional<int> parsePositiveNumber(std::string_view text, int maximum) {
    if (!allDigits(text)) {
        return std::nullopt;
    }
    long long value = 0;
    for (char c : text) {
        value = value * 10 + (c - '0');
        // Stopping at the first excess keeps long digit strings from overflowing: with a maximum
        // of 9999, "70000" ends at its fifth digit.
        if (value > maximum) {
            return std::nullopt;
        }
    }
    // Catches "0" and "000"; leading zeros are otherwise accepted, so "007" is 7.
    if (value < 1) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::optional<ComPortArgument> parseComPortArgument(std::string_view text, std::string& problem) {
    if (!text.empty() && text.front() == '/') {
        return ComPortArgument{0, std::string(text)};
    }
    const std::string_view digits = startsWithCom(text) ? text.substr(3) : text;
    if (allDigits(digits)) {
        if (const auto number = parsePositiveNumber(digits, kMaxComNumber)) {
            return ComPortArgument{*number, {}};
        }
        problem = "is not a COM port number; they go from 1 to 9999";
        return std::nullopt;
    }
    problem =
        "is not a COM port; give its number, COMn or the path of its tty (such as "
        "/dev/ttyUSB0); kestrix ports lists them";
    return std::nullopt;
}

}  // namespace kestrix
