/*
 * Answers questions about a firmware upload step from one table: its words for each kind of
 * loader, its JSON key, and whether the flash may be damaged from that step on. The public
 * functions all look the step up through rowOf(), and each has its own answer for a step without a
 * row, so an unknown code does not make them fail.
 */
#include "cli/UploadStepWords.h"

#include <array>

namespace kestrix {
namespace {

using ZoDor::UploadStep;

struct StepRow {
    UploadStep step;
    std::string_view key;
    std::string_view eprom;
    std::string_view iap;
    bool touchesFlash;
};

constexpr std::array kSteps = std::to_array<StepRow>({
    {UploadStep::CountingFirmwareFiles, "countingFirmwareFiles", "counting firmware files",
     "counting firmware files", false},
    {UploadStep::LookingForTargetDevice, "lookingForTargetDevice", "looking for the display",
     "looking for the display", false},
    {UploadStep::SwitchingToEpromMode, "switchingToEpromMode", "switching to EPROM mode",
     "restarting into the IAP loader", false},
    {UploadStep::CountingFlashBanks, "countingFlashBanks", "counting flash banks",
     "counting flash banks", false},
    {UploadStep::ErasingFlashMemory, "erasingFlashMemory", "erasing flash memory",
     "unlocking and erasing flash memory", true},
    {UploadStep::SwitchingToFlashMode, "switchingToFlashMode", "switching to flash mode",
     "restarting in normal mode", true},
    {UploadStep::SendingFirmwareData, "sendingFirmwareData", "sending firmware data",
     "sending firmware data", true},
    {UploadStep::SwitchingFlashBank, "switchingFlashBank", "switching flash bank",
     "switching flash bank", true},
    {UploadStep::SendingWordListFiles, "sendingWordListFiles", "sending word list files",
     "sending word list files", false},
});

// Null for a code without a row; the callers must test for it.
const StepRow* rowOf(UploadStep step) {
    for (const StepRow& row : kSteps) {
        if (row.step == step) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

std::string_view stepWords(UploadStep step, FirmwareLoader loader) {
    const StepRow* row = rowOf(step);
    if (row == nullptr) {
        return "a step the tool does not know";
    }
    // For SwitchingToEpromMode the IAP loader gives "restarting into the IAP loader", any other
    // loader "switching to EPROM mode".
    return loader == FirmwareLoader::Iap ? row->iap : row->eprom;
}

std::string_view stepKey(UploadStep step) {
    const StepRow* row = rowOf(step);
    return row == nullptr ? "unknownStep" : row->key;
}

bool stepTouchesFlash(UploadStep step) {
    const StepRow* row = rowOf(step);
    // An unknown step counts as touching the flash: it is better to warn of a display without
    // firmware needlessly than to stay silent about one.
    return row == nullptr || row->touchesFlash;
}

}  // namespace kestrix
