#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "cli/PortDiagnosis.h"
#include "cli/ToolFailure.h"
#include "devicelib/core/DeviceList.h"

namespace kestrix {

struct ToolContext;

// One port the search probed, and what came of it.
struct ProbedPort {
    PortPlace place;
    bool found = false;
    std::optional<PortProblem> problem;
};

struct SearchResult {
    std::unique_ptr<ZoDor::DeviceList> displays;  // as `kestrix list` numbers them, from 1
    std::vector<ProbedPort> ports;                // in search order: USB-HID, then COM
    std::size_t problemCount() const;
};

// The parallel device search over every COM port of the map and every supported USB-HID
// device, for any display (service 0), as the tool runs it:
//  - the status line says that it searches, how many ports and how many answered;
//  - COM map lines whose tty no longer exists are skipped (a note with --verbose);
//  - each port's outcome is kept with the cause the tool can find out (PortDiagnosis.h), and
//    told at once with --verbose;
//  - Ctrl-C: no retries are started, the probes that run end by their own time-outs, and the
//    search throws ToolFailure (Stopped).
SearchResult searchDisplays(ToolContext& context);

// For a search that found displays: one error line per port that could not be searched, then,
// when there was any, a summary line: how many of how many ports, and why. Nothing with
// --json (the command lists the problems in its result).
void reportSearchProblems(ToolContext& context, const SearchResult& result);

// For a search that found nothing: the failure to throw, NotFound when every port was searched,
// else "no display found; N of M ports could not be searched (...)" with the ports' problems
// and the cause they share (the first one's when they differ).
ToolFailure nothingFound(const SearchResult& result);

}  // namespace kestrix
