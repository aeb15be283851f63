#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/ProgressLine.h"
#include "devicelib/core/FileTransferSink.h"

namespace kestrix {

class Console;

// The progress of one file transfer as the progress line shows it (ProgressLine), told in
// `words` ("receiving MSG.KSF"); `fields` go into each JSON progress object. `onEachReport`
// runs first at every report (the command re-asserts a requested cancel there: a strategy
// sets its running flag when the transfer starts). Called on the transfer's thread.
class FileTransferReport final : public ZoDor::FileTransferSink {
public:
    FileTransferReport(Console& console, std::string words, nlohmann::json fields,
                       std::function<void()> onEachReport);

    void onProgress(ZoDor::KestrixDevice* sender, std::wstring_view fileName,
                    std::uint32_t fileNumber, std::uint32_t fileCount, std::uint64_t totalAmount,
                    std::uint64_t secondTotal, std::uint64_t amountDone,
                    std::uint64_t secondAmountDone) override;

    // The transfer ended normally with `bytes` moved: the line ends at 100% (the strategies
    // thin their reports, and an upload makes none at its end).
    void finish(std::uint64_t bytes);
    // Erases the progress line without claiming anything.
    void stop();

private:
    ProgressLine progress_;
    std::function<void()> onEachReport_;
};

}  // namespace kestrix
