/*
 * Gives each cause its JSON name, exit code and short words. The three public functions read one
 * table through rowOf, so a new cause needs just one row here.
 */
#include "cli/ToolFailure.h"

#include <array>

namespace kestrix {
namespace {

// The views point at string literals, so they stay valid for the whole run.
struct CauseRow {
    Cause cause;
    std::string_view name;
    int exitCode;
    std::string_view words;
};

// Rows are found by comparing the cause, not by position, so they need not follow the order of the
// enum. Only the last place matters.
constexpr std::array kCauses = std::to_array<CauseRow>({
    {Cause::Usage, "usage", kExitProblem, "bad usage"},
    {Cause::Settings, "settings", kExitProblem, "settings"},
    {Cause::PermissionDenied, "permissionDenied", kExitProblem, "permission denied"},
    {Cause::PortBusy, "portBusy", kExitProblem, "in use"},
    {Cause::NoSuchPort, "noSuchPort", kExitProblem, "not there"},
    {Cause::OpenFailed, "openFailed", kExitProblem, "could not be opened"},
    {Cause::SetupFailed, "setupFailed", kExitProblem, "answered but could not be set up"},
    {Cause::DeviceFailed, "deviceFailed", kExitProblem, "failed"},
    {Cause::NotFound, "notFound", kExitNotFound, "nothing answered"},
    {Cause::OutputFailed, "outputFailed", kExitProblem, "output failed"},
    {Cause::Stopped, "stopped", kExitProblem, "stopped"},
    {Cause::NotSupported, "notSupported", kExitRefused, "not supported"},
    {Cause::InvalidFirmware, "invalidFirmware", kExitRefused, "invalid firmware"},
    {Cause::NoUpdatableDisplay, "noUpdatableDisplay", kExitProblem, "nothing to update"},
    {Cause::NotUpdated, "notUpdated", kExitNotUpdated, "not updated"},
    {Cause::NoFreeSlot, "noFreeSlot", kExitRefused, "no free slot"},
    {Cause::Declined, "declined", kExitRefused, "declined"},
    {Cause::System, "system", kExitProblem, "system problem"},  // last: the fallback
});

// A cause without a row is reported as System, with exit code 2, instead of failing. The reference
// points into the constant table and never dangles.
const CauseRow& rowOf(Cause cause) {
    for (const CauseRow& row : kCauses) {
        if (row.cause == cause) {
            return row;
        }
    }
    return kCauses.back();
}

}  // namespace

std::string_view causeName(Cause cause) { return rowOf(cause).name; }

std::string_view causeWords(Cause cause) { return rowOf(cause).words; }

int exitCodeOf(Cause cause) { return rowOf(cause).exitCode; }

}  // namespace kestrix
