// The three progress sinks: status texts and the bar position from the library's reports.
#include <algorithm>

#include "app/FirmwareUploadControler.h"
#include "app/UpdaterConstants.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/UploadStep.h"

namespace {

struct StepText {
    ZoDor::UploadStep step;
    int textId;
};

constexpr StepText kStepTexts[] = {
    {ZoDor::UploadStep::CountingFirmwareFiles, 133},
    {ZoDor::UploadStep::LookingForTargetDevice, 134},
    {ZoDor::UploadStep::SwitchingToEpromMode, 135},
    {ZoDor::UploadStep::CountingFlashBanks, 136},
    {ZoDor::UploadStep::ErasingFlashMemory, 137},
    {ZoDor::UploadStep::SwitchingToFlashMode, 138},
    {ZoDor::UploadStep::SendingFirmwareData, 139},
    {ZoDor::UploadStep::SwitchingFlashBank, 140},
    {ZoDor::UploadStep::SendingWordListFiles, 167},
};

constexpr int kPhaseFirmware = 1;
constexpr std::uint64_t kFullBar = 100;

}  // namespace

void FirmwareUploadControler::onProgress(ZoDor::KestrixDevice*, std::wstring_view, std::uint32_t,
                                         std::uint32_t, std::uint64_t totalAmount, std::uint64_t,
                                         std::uint64_t amountDone, std::uint64_t secondAmountDone) {
    if (cancelAgainIfCancelled()) {
        return;
    }
    if (phase_ == kPhaseFirmware) {
        if (grandTotal_ == 0) {
            plan_.firmwareSize = totalAmount;
            computeGrandTotal(UpdaterModels::isIn(UpdaterModels::kFileSystemTypes, type_));
        }
        moveBarTo(amountDone);
        return;
    }
    if (grandTotal_ == 0) {
        computeGrandTotal(UpdaterModels::isIn(UpdaterModels::kFileSystemTypes, type_));
    }
    moveBarTo(doneAmount_ + secondAmountDone);
}

void FirmwareUploadControler::onStep(ZoDor::KestrixDevice*, ZoDor::UploadStep step) {
    if (cancelAgainIfCancelled()) {
        return;
    }
    for (const StepText& entry : kStepTexts) {
        if (entry.step == step) {
            showStatus(entry.textId);
            return;
        }
    }
}

void FirmwareUploadControler::onProgress(ZoDor::KestrixDevice*, ZoDor::SecondaryProcessor processor,
                                         std::wstring_view, int percent) {
    if (cancelAgainIfCancelled()) {
        return;
    }
    if (grandTotal_ == 0) {
        computeGrandTotal(false);
    }
    const std::uint64_t size = processor == ZoDor::SecondaryProcessor::Braille
                                   ? plan_.brailleProcessorSize
                                   : plan_.usbProcessorSize;
    const auto clamped = static_cast<std::uint64_t>(std::clamp(percent, 0, 100));
    moveBarTo(doneAmount_ + size * clamped / kFullBar);
}

bool FirmwareUploadControler::cancelAgainIfCancelled() {
    if (keepGoing()) {
        return false;
    }
    // A transfer starts by setting its running flag, which undoes a Cancel that came just
    // before it; a report after Cancel therefore repeats it, so that the transfer stops here.
    if (device_ != nullptr) {
        device_->cancelTransfer();
    }
    return true;
}

void FirmwareUploadControler::computeGrandTotal(bool fileSystemFormula) {
    const UpdatePlan& p = plan_;
    if (fileSystemFormula) {
        grandTotal_ = p.firmwareSize + p.brailleProcessorSize + p.usbProcessorSize + p.hangmanSize +
                      p.languageFilesSize + p.musicFilesSize + p.tutorialFilesSize;
    } else {
        grandTotal_ = p.firmwareSize + p.messageFileSize + p.keyboardLayoutSize + p.printersSize +
                      p.helpSize + p.brailleProcessorSize + p.usbProcessorSize + p.hangmanSize;
    }
}

void FirmwareUploadControler::moveBarTo(std::uint64_t amount) {
    if (grandTotal_ == 0 || !keepGoing()) {
        return;
    }
    // Amounts that the total leaves out (configuration, demo files) can pass it.
    const std::uint64_t position = std::min(amount, grandTotal_) * kFullBar / grandTotal_;
    setBar(static_cast<int>(std::min(position, kFullBar)));
}

void FirmwareUploadControler::setBar(int position) {
    // A retry reports its file or processor from 0 again: the bar holds where it was until
    // the retry passes that point, so that it never runs backwards.
    if (keepGoing() && position > lastBarPosition_ && link_.moveBar(position)) {
        lastBarPosition_ = position;
    }
}

void FirmwareUploadControler::showStatus(int textId) {
    if (keepGoing()) {
        link_.showStatus(texts_.loadString(textId));
    }
}
