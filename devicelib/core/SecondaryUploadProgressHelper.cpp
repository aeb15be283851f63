/*
 * Turns the progress of two successive phases into one 0 to 100 scale and passes it to the
 * application's sink. Each phase arrives through its own onProgress overload, is halved by a
 * static helper and, for the second phase, shifted by 50. Without an application sink both
 * overloads return silently.
 */
#include "devicelib/core/SecondaryUploadProgressHelper.h"

#include <algorithm>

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
        // Transfer reports name no processor, so the one given at construction is filled in;
        // processor reports carry their own.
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
        // Exact for every 64-bit amount: the product needs more than 64 bits.
        __extension__ using Wide = unsigned __int128;
        // Below the full size this yields 0 to 99, so 50 is reached only when the file is done. 1
        // of 3 bytes gives 33, reported as 16.
        percent = static_cast<std::uint64_t>(Wide{done} * kFull / size);
    }
    return static_cast<int>(std::min<std::uint64_t>(percent, kFull)) / 2;
}

int SecondaryUploadProgressHelper::processorPercent(int reported) {
    // Clamping comes first, so a stray report stays within this phase: 55 gives 27 + 50 = 77, -5
    // gives 50, 130 gives 100.
    return std::clamp(reported, 0, kFull) / 2 + kFull / 2;
}

}  // namespace ZoDor
