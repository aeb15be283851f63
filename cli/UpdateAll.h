#pragma once

#include <string>
#include <vector>

#include "cli/DisplayUpdate.h"

namespace ZoDor {
class KestrixDevice;
}

namespace kestrix {

class RunningUpdates;
struct ToolContext;

// kestrix update --all FOLDER: every display found that supports firmware upload, once each
// (a display found on two ports, with the same model and serial number, is updated over the
// first), after one confirmation for all of them (--yes: none). They must all be of one model:
// the updater takes the first firmware file of the folder for any model, so a second model
// would get the first one's firmware (a usage failure that lists them). Each display gets its own
// updater on a thread of its own, which runs the updater's dialog loop and starts its worker;
// all run at the same time. Their reports are numbered "[N]" in the order of the search.
//
// Returns 0 when every display was updated; otherwise a line for each one that was not and a
// NotUpdated failure ("2 of 5 displays not updated"). A Ctrl-C cancels every update and ends
// as stopped once all have ended.
int updateAll(ToolContext& context, const DisplayUpdate::Shared& shared, const std::wstring& folder,
              RunningUpdates& running);

// The same for `displays` (alive until this returns), found by the caller: the confirmation
// and everything after it.
int updateDisplays(ToolContext& context, const DisplayUpdate::Shared& shared,
                   const std::wstring& folder, RunningUpdates& running,
                   const std::vector<ZoDor::KestrixDevice*>& displays);

}  // namespace kestrix
