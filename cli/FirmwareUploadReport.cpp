/*
 * Turns the loader's callbacks into output: onStep tells each new step and opens the progress line
 * for the data step, and onProgress moves it. The last step and the last total are kept between
 * calls, because the line is filled up later, by the next step or by finish. Either finish or stop
 * has to end the report.
 */
#include "cli/FirmwareUploadReport.h"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "cli/Console.h"
#include "cli/UploadStepWords.h"

namespace kestrix {

FirmwareUploadReport::FirmwareUploadReport(Console& console, FirmwareLoader loader,
                                           std::function<void()> onEachReport)
    : console_(console),
      loader_(loader),
      onEachReport_(std::move(onEachReport)),
      progress_(console) {}

void FirmwareUploadReport::onStep(ZoDor::KestrixDevice*, ZoDor::UploadStep step) {
    // Stands before the test for a repeated step, so that a repeat still passes on a requested
    // cancel.
    onEachReport_();
    if (lastStep_ == step) {
        return;
    }
    if (lastStep_ == ZoDor::UploadStep::SendingFirmwareData) {
        completeProgress();  // every record was confirmed before the loader went on
    }
    // The old line must be closed before the new step's words are written.
    progress_.end();
    lastStep_ = step;
    const std::string words(stepWords(step, loader_));
    if (console_.json()) {
        console_.out(nlohmann::json({{"event", "step"},
                                     {"step", stepKey(step)},
                                     {"code", static_cast<std::uint32_t>(step)},
                                     {"text", words}})
                         .dump() +
                     "\n");
    } else {
        console_.tell(words);
    }
    if (step == ZoDor::UploadStep::SendingFirmwareData) {
        progress_.begin(words, {{"step", stepKey(step)}});
    }
}

void FirmwareUploadReport::onProgress(ZoDor::KestrixDevice*, std::wstring_view, std::uint32_t,
                                      std::uint32_t, std::uint64_t totalAmount, std::uint64_t,
                                      std::uint64_t amountDone, std::uint64_t) {
    onEachReport_();
    // Remembered for completeProgress, which gets no amounts of its own.
    total_ = totalAmount;
    progress_.update(amountDone, totalAmount);
}

void FirmwareUploadReport::completeProgress() {
    // Zero means that no amount was reported, so there is nothing to fill up.
    if (total_ != 0) {
        progress_.update(total_, total_);
    }
}

void FirmwareUploadReport::finish() {
    // For a loader whose last step is sending data; where another step followed, onStep has
    // already filled the line.
    if (lastStep_ == ZoDor::UploadStep::SendingFirmwareData) {
        completeProgress();
    }
    progress_.end();
}

void FirmwareUploadReport::stop() { progress_.end(); }

}  // namespace kestrix
