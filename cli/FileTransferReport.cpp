/*
 * Turns the library's transfer callbacks into progress line updates; the caller's hook runs before
 * each update, so a cancel is repeated before anything is drawn.
 */
#include "cli/FileTransferReport.h"

#include <utility>

namespace kestrix {

FileTransferReport::FileTransferReport(Console& console, std::string words, nlohmann::json fields,
                                       std::function<void()> onEachReport)
    : progress_(console), onEachReport_(std::move(onEachReport)) {
    progress_.begin(std::move(words), std::move(fields));
}

void FileTransferReport::onProgress(ZoDor::KestrixDevice*, std::wstring_view, std::uint32_t,
                                    std::uint32_t, std::uint64_t totalAmount, std::uint64_t,
                                    std::uint64_t amountDone, std::uint64_t) {
    onEachReport_();
    progress_.update(amountDone, totalAmount);
}

void FileTransferReport::finish(std::uint64_t bytes) {
    // For an empty file there is no total to show a share of, so the line just ends.
    if (bytes != 0) {
        progress_.update(bytes, bytes);
    }
    progress_.end();
}

void FileTransferReport::stop() { progress_.end(); }

}  // namespace kestrix
