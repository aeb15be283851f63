/*
 * Narrows the displays found or chosen to those that support firmware upload, and keeps the list
 * of running updates. Search and choice both turn "nothing found" into NoUpdatableDisplay, which
 * exits with 2 where NotFound would exit with 1. Entry objects put updates into RunningUpdates and
 * take them out, under the same mutex that cancelAll holds.
 */
#include "cli/UpdatableDisplays.h"

#include <algorithm>
#include <string>

#include "app/DeviceTexts.h"
#include "app/StringTable.h"
#include "app/UpdaterConstants.h"
#include "app/UpdaterTexts.h"
#include "cli/Command.h"
#include "cli/DeviceChoice.h"
#include "cli/DisplayUpdate.h"
#include "cli/EmbeddedSimulation.h"
#include "cli/PrintableText.h"
#include "cli/ToolFailure.h"
#include "devicelib/core/KestrixDevice.h"

namespace kestrix {
namespace {

// The updater's own words for "no display that can be updated".
std::string noDeviceText(const StringTable& texts) {
    return deviceText(texts.loadString(UpdaterText::kNoDeviceFound));
}

bool supportsUpload(const ZoDor::KestrixDevice& device) {
    return device.isServiceSupported(UpdaterServices::kFirmwareUpload);
}

}  // namespace

bool displayNamedByOptions(const ToolContext& context) {
    const DeviceChoiceOptions& choice = context.options.device;
    return !choice.com.empty() || !choice.hid.empty() || !choice.device.empty() ||
           !choice.serial.empty() || !context.simulation.empty();
}

SearchResult searchUpdatableDisplays(ToolContext& context, const StringTable& texts) {
    SearchResult result = searchDisplays(context);
    if (result.displays->getNumberOfDevices() == 0) {
        ToolFailure failure = nothingFound(result);
        // Only NotFound gets the updater's words, and it keeps its problems; other causes pass
        // unchanged.
        if (failure.cause() == Cause::NotFound) {
            throw ToolFailure(Cause::NoUpdatableDisplay, noDeviceText(texts), failure.problems());
        }
        throw failure;
    }
    const DeviceTexts deviceTexts(texts);
    std::string without;
    // Runs from the last index to 0, so a removal does not shift the displays still to be visited.
    for (int i = result.displays->getNumberOfDevices(); i-- > 0;) {
        ZoDor::KestrixDevice* device = result.displays->getDevice(i);
        if (supportsUpload(*device)) {
            continue;
        }
        // Puts each text in front, which restores the list order: "B" first, then "A, B". The text
        // is built before the delete, as it reads the device.
        without =
            deviceText(deviceTexts.deviceText(*device)) + (without.empty() ? "" : ", ") + without;
        result.displays->removeDevice(device);
        delete device;  // NOLINT(cppcoreguidelines-owning-memory): removeDevice hands it back
    }
    if (result.displays->getNumberOfDevices() == 0) {
        throw ToolFailure(Cause::NoUpdatableDisplay,
                          noDeviceText(texts) + " Found without firmware upload: " + without);
    }
    reportSearchProblems(context, result);
    return result;
}

std::unique_ptr<ZoDor::KestrixDevice> chooseUpdatableDisplay(ToolContext& context,
                                                             const StringTable& texts) {
    ChosenDevice chosen;
    try {
        chosen = chooseDevice(context);
    } catch (const ToolFailure& failure) {
        if (failure.cause() == Cause::NotFound) {
            // Changes the cause, and with it the exit code, but keeps the message and problems of
            // the choice.
            throw ToolFailure(Cause::NoUpdatableDisplay, failure.what(), failure.problems());
        }
        throw;
    }
    if (!supportsUpload(*chosen.device)) {
        throw ToolFailure(Cause::NoUpdatableDisplay,
                          deviceText(DeviceTexts(texts).deviceText(*chosen.device)) +
                              " does not support firmware upload (kestrix info lists what it "
                              "supports)");
    }
    // A member of a local is not moved implicitly, so the std::move is needed to hand over the
    // unique_ptr.
    return std::move(chosen.device);
}

// Keeps references only: the list and the update must both outlive the entry.
RunningUpdates::Entry::Entry(RunningUpdates& list, DisplayUpdate& update)
    : list_(list), update_(update) {
    const std::lock_guard<std::mutex> lock(list_.mutex_);
    list_.updates_.push_back(&update_);
}

// Waits for the mutex, so an update destroyed after its entry cannot vanish while cancelAll is
// calling it.
RunningUpdates::Entry::~Entry() {
    const std::lock_guard<std::mutex> lock(list_.mutex_);
    list_.updates_.erase(std::remove(list_.updates_.begin(), list_.updates_.end(), &update_),
                         list_.updates_.end());
}

// The mutex is held during the calls and is not recursive, so cancel must not create or destroy an
// Entry on this thread.
void RunningUpdates::cancelAll() {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (DisplayUpdate* update : updates_) {
        update->cancel();
    }
}

}  // namespace kestrix
