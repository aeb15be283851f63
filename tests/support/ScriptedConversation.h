#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "tests/support/ScriptedPort.h"

namespace kxtest {

// The exchange a test expects on a port, byte for byte: steps of what the PC writes (in any
// number of writes) and what the device answers once the step's bytes are complete. Used as
// the responder of a ScriptedPort. The first byte that differs from the script is recorded
// and nothing is answered from then on.
class ScriptedConversation {
public:
    using Bytes = std::vector<std::uint8_t>;

    // Appends a step.
    ScriptedConversation& expect(Bytes written, Bytes answer = {});
    ScriptedConversation& expect(const std::string& written, const std::string& answer = {});

    // The responder to install (captures this object, which must outlive the port).
    ScriptedPort::Responder responder();

    // Empty when everything written so far followed the script; else where it left it.
    std::string mismatch() const;
    // All steps were written completely.
    bool finished() const;
    // The steps written completely.
    std::size_t stepsDone() const;

private:
    struct Step {
        Bytes written;
        Bytes answer;
    };
    Bytes onWrite(std::span<const std::uint8_t> bytes);

    mutable std::mutex mutex_;
    std::vector<Step> steps_;
    std::size_t step_ = 0;
    std::size_t offset_ = 0;
    std::size_t position_ = 0;  // bytes written in all
    std::string mismatch_;
};

}  // namespace kxtest
