/*
 * Checks written bytes against a list of steps and returns the answers of the steps they complete.
 * onWrite() does the work, called through the function that responder() hands out. The current
 * step and the offset in it persist between calls, so the way the bytes are split into writes does
 * not matter. The first mismatch is final: its text is kept and later writes get no answer.
 */
#include "tests/support/ScriptedConversation.h"

#include <cstdio>

namespace kxtest {

namespace {

std::string hex(std::uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

}  // namespace

ScriptedConversation& ScriptedConversation::expect(Bytes written, Bytes answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back({std::move(written), std::move(answer)});
    return *this;
}

ScriptedConversation& ScriptedConversation::expect(const std::string& written,
                                                   const std::string& answer) {
    return expect(Bytes(written.begin(), written.end()), Bytes(answer.begin(), answer.end()));
}

ScriptedPort::Responder ScriptedConversation::responder() {
    return [this](std::span<const std::uint8_t> bytes) { return onWrite(bytes); };
}

ScriptedConversation::Bytes ScriptedConversation::onWrite(std::span<const std::uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    Bytes answer;
    for (std::uint8_t b : bytes) {
        if (!mismatch_.empty()) {
            return {};
        }
        // A step with nothing to write is answered when the next byte arrives, ahead of that
        // byte's own check. It must be passed here, since the comparison below indexes into
        // written.
        while (step_ < steps_.size() && steps_[step_].written.empty()) {
            answer.insert(answer.end(), steps_[step_].answer.begin(), steps_[step_].answer.end());
            ++step_;
        }
        if (step_ >= steps_.size()) {
            mismatch_ = "byte " + std::to_string(position_) + " (" + hex(b) +
                        ") written after the end of the script";
            return {};
        }
        const Step& current = steps_[step_];
        if (current.written[offset_] != b) {
            mismatch_ = "byte " + std::to_string(position_) + ": " + hex(b) + " written, " +
                        hex(current.written[offset_]) + " expected (step " + std::to_string(step_) +
                        ", offset " + std::to_string(offset_) + ")";
            // This also drops answers gathered earlier in the same write.
            return {};
        }
        ++position_;
        // For a step of two bytes sent in two writes, the first leaves offset_ at 1 and answers
        // nothing; the second makes it 2, adds the answer and moves to the next step.
        if (++offset_ == current.written.size()) {
            answer.insert(answer.end(), current.answer.begin(), current.answer.end());
            ++step_;
            offset_ = 0;
        }
    }
    return answer;
}

std::string ScriptedConversation::mismatch() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mismatch_;
}

bool ScriptedConversation::finished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A half-written step still counts as open, because step_ advances only on its last byte.
    return mismatch_.empty() && step_ == steps_.size();
}

std::size_t ScriptedConversation::stepsDone() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return step_;
}

}  // namespace kxtest
