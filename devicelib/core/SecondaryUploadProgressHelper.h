#pragma once

#include <cstdint>
#include <string_view>

#include "devicelib/core/FileTransferSink.h"
#include "devicelib/core/SecondaryFirmwareUploadProgressSink.h"

namespace ZoDor {

// Adapts one application sink to both phases of a secondary-processor update: the file
// transfer that stores the processor firmware on the device fills 0 to 50 percent, the
// processor update itself 50 to 100.
//
// Holds the application sink without owning it; without one, both phases report nothing.
// Percentages are clamped to 0-100 before halving; a file of size 0 counts as complete
// (50). Lives for one update on the thread that runs it.
class SecondaryUploadProgressHelper : public FileTransferSink,
                                      public SecondaryFirmwareUploadProgressSink {
public:
    SecondaryUploadProgressHelper(SecondaryFirmwareUploadProgressSink* applicationSink,
                                  SecondaryProcessor processor);

    // The transfer phase: reports (sender, processor, fileName, percent of this file / 2).
    void onProgress(KestrixDevice* sender, std::wstring_view fileName, std::uint32_t fileNumber,
                    std::uint32_t fileCount, std::uint64_t totalAmount, std::uint64_t secondTotal,
                    std::uint64_t amountDone, std::uint64_t secondAmountDone) override;

    // The processor phase: reports (sender, processor, fileName, percent / 2 + 50).
    void onProgress(KestrixDevice* sender, SecondaryProcessor processor, std::wstring_view fileName,
                    int percent) override;

    // The percentage of the transfer phase (0-50) for `done` bytes of a file of `size`.
    static int transferPercent(std::uint64_t done, std::uint64_t size);
    // The percentage of the processor phase (50-100) for a processor report.
    static int processorPercent(int reported);

private:
    SecondaryFirmwareUploadProgressSink* applicationSink_;
    SecondaryProcessor processor_;
};

}  // namespace ZoDor
