#pragma once

#include <cstdint>
#include <span>

#include "sim/responders/DisplayContext.h"

namespace kxsim {

// The commands of one protocol family that travel in extended packets. The packet responder
// hands each complete, well-framed request to the sets of its display in turn.
class ExtendedCommandSet {
public:
    virtual ~ExtendedCommandSet() = default;

    // Handles `command` with `data` (the bytes between the command byte and the end byte).
    // Returns false when the command is not one this set knows now; the request is then
    // offered to the next set. A known request with a wrong data length is taken and not
    // answered.
    virtual bool handle(std::uint8_t command, std::span<const std::uint8_t> data,
                        DisplayContext& context) = 0;

protected:
    ExtendedCommandSet() = default;
    ExtendedCommandSet(const ExtendedCommandSet&) = default;
    ExtendedCommandSet& operator=(const ExtendedCommandSet&) = default;
};

}  // namespace kxsim
