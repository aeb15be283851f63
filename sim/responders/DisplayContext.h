#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/model/DisplayState.h"

namespace kxsim {

// What a responder sees of its display while it handles a byte: the state to read and change,
// and the way out for answers. Only valid during the call that received it.
class DisplayContext {
public:
    virtual ~DisplayContext() = default;

    virtual DisplayState& state() = 0;

    // Sends `bytes` as the answer to request `kind` (a name of RequestKind.h). The display's
    // misbehaviour may hold it back, change or delay it.
    virtual void answer(std::string_view kind, std::vector<std::uint8_t> bytes) = 0;

    // As answer, sent `delayMs` after the request (reports that follow a request over time).
    virtual void answerAfter(std::string_view kind, std::vector<std::uint8_t> bytes,
                             std::uint32_t delayMs) = 0;

    // The display restarts once the request in progress is answered: it drops off the line
    // and comes back `backAfterMs` later on the process clock, or never (none).
    virtual void restart(std::optional<std::uint32_t> backAfterMs) = 0;
    // Drops the display off the line once the byte in hand is dealt with (the answers given
    // so far still go out), as a display that loses power does.
    virtual void dropOff() = 0;

protected:
    DisplayContext() = default;
    DisplayContext(const DisplayContext&) = default;
    DisplayContext& operator=(const DisplayContext&) = default;
};

}  // namespace kxsim
