#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ZoDor {

// The library's diagnostic channel (a few progress lines and the operating system's cause of
// each failure, no log). Off by default; on when the environment variable KESTRIX_DEBUG is set
// to anything but "" or "0". Lines go to stderr, whole, from any thread.
bool debugOutputEnabled();
void debugOutput(std::wstring_view line);

// A failed operating-system call of the library's operation `prefix` ("Class::operation -- ")
// on `subject` (a device node, a file; UTF-8 as the system names it), with the text of
// `error` (an errno value): "WinSerialPort::openPort -- open /dev/ttyUSB0: Permission denied".
// The exception the operation throws keeps its own text; this line says why.
void debugOsFailure(std::wstring_view prefix, std::string_view call, std::string_view subject,
                    int error);

// A finding of the operation `prefix` that is no failed call ("... -- /dev/ttyS0: held
// exclusively by another program").
void debugNote(std::wstring_view prefix, std::string_view subject, std::string_view finding);

// Collects the diagnostic lines of every thread while it lives, whether the channel is on or
// not, instead of writing them to stderr (tests only; not nestable).
class ScopedDebugCapture {
public:
    ScopedDebugCapture();
    ~ScopedDebugCapture();
    ScopedDebugCapture(const ScopedDebugCapture&) = delete;
    ScopedDebugCapture& operator=(const ScopedDebugCapture&) = delete;

    std::vector<std::wstring> lines() const;
    // Whether a line holds `text`.
    bool contains(std::wstring_view text) const;

private:
    friend void debugOutput(std::wstring_view line);

    mutable std::mutex mutex_;
    std::vector<std::wstring> lines_;
};

}  // namespace ZoDor
