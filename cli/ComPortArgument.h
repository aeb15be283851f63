#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrix {

// A COM port as a user names it on the command line: its number ("7"), the Windows name
// ("COM7", any case) or the path of its tty ("/dev/ttyUSB0"; the COM map says which number
// that is).
struct ComPortArgument {
    int number = 0;       // 1 to 9999; 0 when given as a path
    std::string ttyPath;  // "" when given as a number
};

// Nothing, with `problem` set to the rest of a sentence that starts with the text ("is not a
// COM port number; ..."), for anything else: 0, a negative number, a number above 9999,
// other words.
std::optional<ComPortArgument> parseComPortArgument(std::string_view text, std::string& problem);

// A positive whole number from 1 to `maximum` (the --device N of a list), or nothing.
std::optional<int> parsePositiveNumber(std::string_view text, int maximum);

}  // namespace kestrix
