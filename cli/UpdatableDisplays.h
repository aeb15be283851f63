#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "cli/DisplaySearch.h"

class StringTable;

namespace ZoDor {
class KestrixDevice;
}

namespace kestrix {

class DisplayUpdate;
struct ToolContext;

// The search of kestrix update: every display, as kestrix list finds them, then only those
// that support firmware upload; the others are taken out of the list. Throws ToolFailure
// NoUpdatableDisplay, with the updater's own text for it ("No Kestrix device found, which can
// be updated.") and the displays found without firmware upload, when none is left; the
// search's other failures as searchDisplays and nothingFound give them. Tells the ports that
// could not be searched when some display is left.
SearchResult searchUpdatableDisplays(ToolContext& context, const StringTable& texts);

// The display the device choice options name (DeviceChoice.h), when it supports firmware
// upload; ToolFailure NoUpdatableDisplay when nothing answers where they point or when the
// display does not support firmware upload.
std::unique_ptr<ZoDor::KestrixDevice> chooseUpdatableDisplay(ToolContext& context,
                                                             const StringTable& texts);

// Whether the device choice options (or --simulate) name the display, so that no search and
// no chooser is needed.
bool displayNamedByOptions(const ToolContext& context);

// The updates running now, for the Ctrl-C, which cancels all of them. Thread-safe.
class RunningUpdates {
public:
    // Keeps `update` in the list while it lives.
    class Entry {
    public:
        Entry(RunningUpdates& list, DisplayUpdate& update);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        RunningUpdates& list_;
        DisplayUpdate& update_;
    };

    void cancelAll();

private:
    std::mutex mutex_;
    std::vector<DisplayUpdate*> updates_;  // under mutex_
};

}  // namespace kestrix
