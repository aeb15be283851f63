#include "devicelib/core/SecondaryUploadProgressHelper.h"

#include <algorithm>
#include <limits>

namespace ZoDor {

namespace {

constexpr int kFull = 100;

}  // namespace

SecondaryUploadProgressHelper::SecondaryUploadProgressHelper(
    SecondaryFirmwareUploadProgressSink* applicationSink, SecondaryProcessor processor)
    : applicationSink_(applicationSink), processor_(processor) {}

void SecondaryUploadProgressHelper::onProgress(KestrixDevice* sender, std::wstring_view fileName,
                                               std::uint32_t, std::uint32_t,
                                               std::uint64_t totalAmount, std::uint64_t,
                                               std::uint64_t amountDone, std::uint64_t) {
    if (applicationSink_ != nullptr) {
        applicationSink_->onProgress(sender, processor_, fileName,
                                     transferPercent(amountDone, totalAmount));
    }
}

void SecondaryUploadProgressHelper::onProgress(KestrixDevice* sender, SecondaryProcessor processor,
                                               std::wstring_view fileName, int percent) {
    if (applicationSink_ != nullptr) {
        applicationSink_->onProgress(sender, processor, fileName, processorPercent(percent));
    }
}

int SecondaryUploadProgressHelper::transferPercent(std::uint64_t done, std::uint64_t size) {
    // A file of size 0 is complete as soon as it is reported; no division.
    std::uint64_t percent = kFull;
    if (done < size) {
        constexpr std::uint64_t kNoOverflow = std::numeric_limits<std::uint64_t>::max() / kFull;
        percent = done <= kNoOverflow ? done * kFull / size : done / (size / kFull);
    }
    return static_cast<int>(std::min<std::uint64_t>(percent, kFull)) / 2;
}

int SecondaryUploadProgressHelper::processorPercent(int reported) {
    return std::clamp(reported, 0, kFull) / 2 + kFull / 2;
}

}  // namespace ZoDor
