#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "devicelib/core/FirmwareUploadProgressSink.h"
#include "devicelib/core/SecondaryFirmwareUploadProgressSink.h"

namespace kxtest {

// Records what an upload reports, and runs a hook on each call (a test cancels from there).
// Thread-safe.
class RecordingUploadSink final : public ZoDor::FirmwareUploadProgressSink {
public:
    struct Progress {
        std::wstring fileName;
        std::uint32_t fileNumber;
        std::uint32_t fileCount;
        std::uint64_t totalAmount;
        std::uint64_t secondTotal;
        std::uint64_t amountDone;
        std::uint64_t secondAmountDone;

        friend bool operator==(const Progress&, const Progress&) = default;
    };

    void onProgress(ZoDor::KestrixDevice* sender, std::wstring_view fileName,
                    std::uint32_t fileNumber, std::uint32_t fileCount, std::uint64_t totalAmount,
                    std::uint64_t secondTotal, std::uint64_t amountDone,
                    std::uint64_t secondAmountDone) override;
    void onStep(ZoDor::KestrixDevice* sender, ZoDor::UploadStep step) override;

    std::vector<ZoDor::UploadStep> steps() const;
    std::vector<Progress> progress() const;
    // Every call's sender.
    std::vector<ZoDor::KestrixDevice*> senders() const;

    // Run after each step is recorded / after each progress call is recorded.
    std::function<void(ZoDor::UploadStep)> onEachStep;
    std::function<void(const Progress&)> onEachProgress;

private:
    mutable std::mutex mutex_;
    std::vector<ZoDor::UploadStep> steps_;
    std::vector<Progress> progress_;
    std::vector<ZoDor::KestrixDevice*> senders_;
};

// Records the percentages of a secondary-processor update, and runs a hook on each call.
class RecordingProcessorSink final : public ZoDor::SecondaryFirmwareUploadProgressSink {
public:
    void onProgress(ZoDor::KestrixDevice* sender, ZoDor::SecondaryProcessor processor,
                    std::wstring_view fileName, int percent) override;

    std::vector<int> percents() const;
    std::vector<ZoDor::SecondaryProcessor> processors() const;
    std::vector<std::wstring> fileNames() const;
    std::vector<ZoDor::KestrixDevice*> senders() const;

    // Run after each percentage is recorded.
    std::function<void(int percent)> onEachPercent;

private:
    mutable std::mutex mutex_;
    std::vector<int> percents_;
    std::vector<ZoDor::SecondaryProcessor> processors_;
    std::vector<std::wstring> fileNames_;
    std::vector<ZoDor::KestrixDevice*> senders_;
};

}  // namespace kxtest
