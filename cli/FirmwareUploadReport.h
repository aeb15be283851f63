#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "cli/FirmwareLoaders.h"
#include "cli/ProgressLine.h"
#include "devicelib/core/FirmwareUploadProgressSink.h"

namespace kestrix {

class Console;

// The tool's side of a firmware upload: each step the loader reports becomes a line in words
// ("kestrix: switching to EPROM mode"; with --json an object {"event": "step", "step": key,
// "text": words} on standard output), the amounts become the progress line (ProgressLine).
// A step repeated at once (the IAP loader reports "sending firmware data" twice) is told
// once.
//
// `onEachReport` runs at every report before anything is told: the command re-asserts a
// requested cancel there, because a loader sets its running flag when it starts and so
// forgets a cancel that came just before. Called on the upload's thread.
class FirmwareUploadReport final : public ZoDor::FirmwareUploadProgressSink {
public:
    FirmwareUploadReport(Console& console, FirmwareLoader loader,
                         std::function<void()> onEachReport);

    void onProgress(ZoDor::KestrixDevice* sender, std::wstring_view fileName,
                    std::uint32_t fileNumber, std::uint32_t fileCount, std::uint64_t totalAmount,
                    std::uint64_t secondTotal, std::uint64_t amountDone,
                    std::uint64_t secondAmountDone) override;
    void onStep(ZoDor::KestrixDevice* sender, ZoDor::UploadStep step) override;

    // The upload ended normally: the data is all on the display (the loaders make no report
    // after their last record), so the progress line ends at 100%.
    void finish();
    // Erases the progress line without claiming anything.
    void stop();

    // The last step reported, if any.
    std::optional<ZoDor::UploadStep> lastStep() const { return lastStep_; }

private:
    void completeProgress();

    Console& console_;
    FirmwareLoader loader_;
    std::function<void()> onEachReport_;
    ProgressLine progress_;
    std::optional<ZoDor::UploadStep> lastStep_;
    std::uint64_t total_ = 0;
};

}  // namespace kestrix
