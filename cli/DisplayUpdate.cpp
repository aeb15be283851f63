/*
 * Carries out one display's update through the updater's controller and reports how it went. run
 * describes the display, hands over to the controller, collects the outcome and, after a success,
 * compares the firmware version with the one read before. The report is JSON or text, chosen once
 * at construction. The board and the texts are held by reference and must outlive the object.
 */
#include "cli/DisplayUpdate.h"

#include <optional>

#include "app/DeviceTexts.h"
#include "app/UpdaterConstants.h"
#include "cli/DeviceReport.h"
#include "cli/PrintableText.h"
#include "cli/ProgressBoard.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/KxException.h"

namespace kestrix {
namespace {

std::unique_ptr<UpdateReport> makeReport(const DisplayUpdate::Shared& shared, int number) {
    if (shared.json) {
        return std::make_unique<JsonUpdateReport>(shared.dialogs.console, shared.board, number);
    }
    return std::make_unique<TextUpdateReport>(shared.dialogs.console, shared.board, number,
                                              shared.numbered);
}

// An empty version and a library error both give no value, so a value that is present is never
// empty text.
std::optional<std::wstring> firmwareVersionOf(const ZoDor::KestrixDevice& device) {
    try {
        std::wstring version = device.getFirmwareVersion();
        if (!version.empty()) {
            return version;
        }
    } catch (const ZoDor::KxException&) {
        // A model that does not tell its firmware version.
    }
    return std::nullopt;
}

}  // namespace

// Members are built in the order the class declares them: the dialogs need *report_ and the
// controller needs the dialogs, so that order must stay. With several displays, number 2 gets the
// prefix "[2]".
DisplayUpdate::DisplayUpdate(const Shared& shared, int number, std::wstring_view folder)
    : number_(number),
      texts_(shared.texts),
      board_(shared.board),
      numbered_(shared.numbered),
      report_(makeReport(shared, number)),
      dialogs_(shared.dialogs, *report_, shared.numbered ? "[" + std::to_string(number) + "]" : "",
               std::wstring(folder)),
      controler_(dialogs_, shared.texts, *shared.memory) {}

std::wstring DisplayUpdate::deviceLine(const ZoDor::KestrixDevice& device) const {
    return DeviceTexts(texts_).deviceText(device);
}

ZoDor::KestrixDevice* DisplayUpdate::choose(ZoDor::DeviceList& list) {
    return controler_.chooseDevice(list);
}

bool DisplayUpdate::confirm(const ZoDor::KestrixDevice& device) {
    return controler_.confirmUpdate(device);
}

void DisplayUpdate::cancel() { dialogs_.cancel(); }

UpdateOutcome DisplayUpdate::run(ZoDor::KestrixDevice& device) {
    UpdateTarget target;
    target.text = deviceLine(device);
    // Has to be read before the update, since checkVersion compares against it afterwards.
    target.firmwareVersion = firmwareVersionOf(device);
    target.device = toJson(describe(device, false));
    report_->target(target);

    UpdateOutcome outcome;
    outcome.versionBefore = target.firmwareVersion;
    const UpdateResult result = controler_.updateDevice(device);
    // Nothing was sent: the outcome carries only the earlier version, started_ stays false and no
    // result is reported.
    if (result == UpdateResult::NotStarted) {
        return outcome;
    }
    started_ = true;
    outcome.success = result == UpdateResult::Succeeded;
    outcome.cancelled = !controler_.keepGoing();
    outcome.message = dialogs_.resultMessage();
    outcome.problem = controler_.lastProblem();
    if (outcome.success) {
        // Comes before the result is reported, so that a warning is part of it.
        checkVersion(device, outcome);
    }
    // With several displays the board is shared, and clearing it would wipe the bars of updates
    // still running.
    if (!numbered_) {
        board_.clear();  // the bar has done its work; the result stands on its own
    }
    report_->result(outcome);
    return outcome;
}

// Fills in versionAfter and perhaps a warning; it leaves outcome.success as it is, so a doubtful
// version does not turn a success into a failure.
void DisplayUpdate::checkVersion(ZoDor::KestrixDevice& device, UpdateOutcome& outcome) const {
    if (!outcome.versionBefore) {
        return;  // a model whose firmware version cannot be read
    }
    // The updater reads the device's properties again after the firmware of these models;
    // the others are asked here.
    if (!UpdaterModels::isIn(UpdaterModels::kRefreshedTypes, device.getDeviceType())) {
        try {
            device.updateDeviceProperties();
        } catch (const ZoDor::KxException& e) {
            // versionAfter stays empty here, and the comparison below is skipped.
            outcome.warning =
                "the firmware version cannot be read after the update: " + oneLine(e.getMessage());
            return;
        }
    }
    outcome.versionAfter = firmwareVersionOf(device);
    // Without a firmware file the version is expected to stay the same, so it is recorded but not
    // judged.
    if (controler_.plan().firmwareFile.empty()) {
        return;
    }
    if (!outcome.versionAfter) {
        // The test is for equal text, not for a newer version: "1.4" before and after gives the
        // warning below, while "1.4" followed by "1.3" gives none.
        outcome.warning = "the display tells no firmware version after the firmware upload";
    } else if (*outcome.versionAfter == *outcome.versionBefore) {
        outcome.warning = "the firmware version is still " + deviceText(*outcome.versionAfter) +
                          " after the firmware upload";
    }
}

}  // namespace kestrix
