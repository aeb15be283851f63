#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrix {

// Exit codes of the tools, as their help texts and the README list them.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitNotFound = 1;  // searched, and found nothing
// The job was done and the answer is no: a firmware that fails its check, an operation the
// display does not have.
inline constexpr int kExitRefused = 1;
inline constexpr int kExitProblem = 2;     // a usage or system problem
inline constexpr int kExitNotUpdated = 1;  // kestrix update: a display was not updated

// Why a command could not do its job. Each cause has a stable name for JSON output and an
// exit code (kExitNotFound for NotFound, kExitRefused for NotSupported, InvalidFirmware,
// NoFreeSlot and Declined,
// kExitNotUpdated for NotUpdated, kExitProblem for the others; a stop by a signal exits with
// the signal's own code, see StopSignal).
enum class Cause {
    Usage,             // bad options or arguments
    Settings,          // a setting that makes going on pointless
    PermissionDenied,  // a device node this user may not open
    PortBusy,          // a port held by another program
    NoSuchPort,        // a COM number or device path with nothing behind it
    OpenFailed,        // a port that cannot be opened for another reason
    SetupFailed,       // a display answered, but could not be set up
    DeviceFailed,      // a display failed during an operation
    NotFound,          // no display answered where one was looked for
    OutputFailed,      // standard output cannot be written
    Stopped,           // Ctrl-C or SIGTERM
    System,            // anything else the system refused
    NotSupported,      // the display has no such operation
    InvalidFirmware,   // a firmware that fails its check
    // kestrix update: no display that can be updated answered (exit 2: nothing was done)
    NoUpdatableDisplay,
    // kestrix update: a display was not updated (failed, declined, version unchanged; exit 1)
    NotUpdated,
    // kestrix tables install: every braille table slot of the display holds a table (exit 1)
    NoFreeSlot,
    // a question that changes a display was answered No (exit 1: nothing was done)
    Declined,
};

std::string_view causeName(Cause cause);
// A few words for summaries: "permission denied", "in use", ...
std::string_view causeWords(Cause cause);
int exitCodeOf(Cause cause);

// A failure the tool reports in one line: "kestrix: " + message, or a JSON error object.
// `message` names the problem and, where the tool knows it, its cause; it holds no line break
// and ends without a full stop of its own (a library text quoted at its end keeps its own).
//
// A failure can carry the problems that led to it (the ports a search could not search): the
// tool prints each of them as a line of its own before the failure's line, or lists them in
// the JSON error object.
class ToolFailure : public std::runtime_error {
public:
    struct Problem {
        Cause cause;
        std::string message;
    };

    ToolFailure(Cause cause, const std::string& message, std::vector<Problem> problems = {})
        : std::runtime_error(message), cause_(cause), problems_(std::move(problems)) {}

    Cause cause() const { return cause_; }
    const std::vector<Problem>& problems() const { return problems_; }

private:
    Cause cause_;
    std::vector<Problem> problems_;
};

}  // namespace kestrix
