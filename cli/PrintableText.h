#pragma once

#include <string>
#include <string_view>

namespace kestrix {

// Text that came from a display (serial numbers, version texts, names), ready for a terminal,
// a screen reader or a JSON value: UTF-8, with every control character (U+0000 to U+001F,
// U+007F to U+009F) written as \xNN and a backslash as \\, so that line noise can neither
// move the cursor nor pass for a good value.
std::string deviceText(std::wstring_view text);

// A library message on one line: runs of blanks and line breaks become one blank, the ends are
// trimmed, other control characters are escaped as in deviceText. The words (and the
// backslashes of names such as \\.\COM3) stay as they are.
std::string oneLine(std::wstring_view message);

}  // namespace kestrix
