#pragma once

namespace kestrix {

class Console;

// Checks the library's settings and the COM map before a command talks to devices, so that a
// mistake there is named instead of surfacing later as "No display found.":
//
//   - a configuration file that KESTRIX_CONFIG names but that cannot be read (or the default
//     one, when it exists but cannot be read);
//   - a line that is not "key = value", an unknown key, a key set twice;
//   - a code page that iconv does not know as a single-byte code page;
//   - a COM map that cannot be read, and every line of it that is not used (not "N PATH" with
//     N from 1 to 9999, a COM number or a device given a second time);
//   - a virtual HID folder that does not exist.
//
// Each is one warning on the console naming the file and line (or the environment variable)
// and saying what happens instead; the library does not use such a value either. A vendor id
// that is not four hexadecimal digits is an error (ToolFailure, Settings): with it no USB-HID
// display could ever be found.
void checkSettings(Console& console);

}  // namespace kestrix
