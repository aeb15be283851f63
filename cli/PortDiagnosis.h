#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/ToolFailure.h"
#include "devicelib/core/IdentificationProgress.h"
#include "devicelib/platform/ComPortMap.h"

namespace kestrix {

// One port the tool probed or opened, as the user knows it.
struct PortPlace {
    int comPort = 0;         // 0 for USB-HID
    std::string devicePath;  // the COM port's tty, or the USB-HID path; "" when not mapped
    std::string node;        // the file opened for it (the tty, the hidraw node); "" if none
    bool mapped = true;      // a COM number the COM map has

    // COM `number` as `map` gives it.
    static PortPlace com(int number, const std::vector<ZoDor::ComPortMapEntry>& map);
    static PortPlace hid(const std::string& path);

    // "COM3" or the USB-HID path.
    std::string name() const;
    // "COM3 (/dev/ttyS2)" or the USB-HID path.
    std::string nameWithPath() const;
};

// Why a port yields no display, in the user's words.
struct PortProblem {
    Cause cause = Cause::OpenFailed;
    std::string message;      // one line, without "kestrix: "
    std::string libraryText;  // the library's own message, on one line ("" when none)
};

// What the tool can say about a probe that ended with `failure` (null: it ended normally):
// nothing when nobody answered or a display was found; otherwise the cause the tool can find
// out itself (the node's permissions and presence, the processes holding it, how far the
// identification came) and the library's message beside it. Looks at the node and at /proc
// at once, so call it right after the failure, while a holder still holds the port.
std::optional<PortProblem> diagnosePort(const PortPlace& place, const std::exception_ptr& failure,
                                        const ZoDor::IdentificationProgress& identification);

// The library's message of `failure` on one line.
std::string failureText(const std::exception_ptr& failure);

}  // namespace kestrix
