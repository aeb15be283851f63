#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kxsim {

// Ways a display can be told to misbehave, for reliability tests. The answer-shaping fields
// (silent to truncateTo) apply to the requests named in `onlyFor` (all requests when empty),
// in this order: silent, unansweredAttempts, replacement, truncateTo, corruptIndex, noise,
// delayMs. The default value is a well-behaved display.
struct Misbehaviour {
    // Never answers.
    bool silent = false;
    // The first N matching requests get no answer; the following ones are answered.
    unsigned unansweredAttempts = 0;
    // Answers these bytes instead of the right answer ("wrong bytes").
    std::optional<std::vector<std::uint8_t>> replacement;
    // The replacement spares the first replaceAfter matching answers and then replaces
    // replaceTimes of them (0: all the rest); "the 4th answer is wrong" is 3 and 1.
    unsigned replaceAfter = 0;
    unsigned replaceTimes = 0;
    // Sends only the first N bytes of each answer.
    std::optional<std::size_t> truncateTo;
    // Flips the bits of corruptXor in answer byte corruptIndex (when the answer is that long).
    std::optional<std::size_t> corruptIndex;
    std::uint8_t corruptXor = 0xFF;
    // Bytes sent before each answer.
    std::vector<std::uint8_t> noise;
    // The answer starts this long after the request arrived.
    std::uint32_t delayMs = 0;
    // Request names (see RequestKind.h) the fields above apply to; empty = every request.
    std::vector<std::string> onlyFor;

    // The port is held exclusively by someone else: it cannot be opened.
    bool busyPort = false;
    // After answering this many requests the display drops off (USB unplugged).
    std::optional<unsigned> dropOffAfterRequests;
    // A display that dropped off comes back this long after (milliseconds on the clock);
    // without a value it stays away.
    std::optional<std::uint32_t> comeBackAfterMs;

    bool appliesTo(std::string_view kind) const {
        if (onlyFor.empty()) {
            return true;
        }
        for (const std::string& k : onlyFor) {
            if (k == kind) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace kxsim
