/*
 * Two sinks that store upload progress in lists and then pass the same call on to an optional
 * hook. Storing happens under the sink's mutex and the hook runs after it is released, on the
 * reporting thread. A hook therefore finds its own call already recorded. The getters return
 * copies, which later calls do not change.
 */
#include "tests/support/RecordingUploadSink.h"

namespace kxtest {

void RecordingUploadSink::onProgress(ZoDor::KestrixDevice* sender, std::wstring_view fileName,
                                     std::uint32_t fileNumber, std::uint32_t fileCount,
                                     std::uint64_t totalAmount, std::uint64_t secondTotal,
                                     std::uint64_t amountDone, std::uint64_t secondAmountDone) {
    // The name is copied out of the view, so the record does not depend on the caller's buffer
    // after the call.
    const Progress p{
        std::wstring(fileName), fileNumber, fileCount, totalAmount, secondTotal, amountDone,
        secondAmountDone};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        progress_.push_back(p);
        senders_.push_back(sender);
    }
    // The lock is gone by now, so the hook may call progress() or the other getters without
    // deadlocking.
    if (onEachProgress) {
        onEachProgress(p);
    }
}

void RecordingUploadSink::onStep(ZoDor::KestrixDevice* sender, ZoDor::UploadStep step) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        steps_.push_back(step);
        // Steps and progress calls share this list in order of recording: two steps and three
        // progress calls leave five senders.
        senders_.push_back(sender);
    }
    if (onEachStep) {
        onEachStep(step);
    }
}

std::vector<ZoDor::UploadStep> RecordingUploadSink::steps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return steps_;
}

std::vector<RecordingUploadSink::Progress> RecordingUploadSink::progress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
}

std::vector<ZoDor::KestrixDevice*> RecordingUploadSink::senders() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return senders_;
}

void RecordingProcessorSink::onProgress(ZoDor::KestrixDevice* sender,
                                        ZoDor::SecondaryProcessor processor,
                                        std::wstring_view fileName, int percent) {
    {
        // One lock covers all four lists, so they stay the same length and an index means the same
        // call in each.
        std::lock_guard<std::mutex> lock(mutex_);
        percents_.push_back(percent);
        processors_.push_back(processor);
        fileNames_.emplace_back(fileName);
        senders_.push_back(sender);
    }
    if (onEachPercent) {
        onEachPercent(percent);
    }
}

std::vector<int> RecordingProcessorSink::percents() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return percents_;
}

std::vector<ZoDor::SecondaryProcessor> RecordingProcessorSink::processors() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return processors_;
}

std::vector<std::wstring> RecordingProcessorSink::fileNames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fileNames_;
}

std::vector<ZoDor::KestrixDevice*> RecordingProcessorSink::senders() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return senders_;
}

}  // namespace kxtest
