#pragma once

#include <cstdint>
#include <optional>

#include "devicelib/core/StrategySelection.h"

namespace ZoDor {

// How far the construction of a KestrixDevice came, also when it threw: for a caller that has
// to tell a user why a display that answered is not listed (on a COM port, an information
// query that times out makes the construction fail). Written by the constructing thread only.
struct IdentificationProgress {
    // The device-type code the display answered; 0 while no supported display has answered.
    std::uint8_t deviceType = 0;
    // Set once the protocol-version handshake has run; protocolVersion is 0 when not answered.
    bool versionRequested = false;
    std::uint16_t protocolVersion = 0;
    // The interface whose strategy was being created when the construction stopped; empty
    // before the first strategy and once all eight exist.
    std::optional<StrategyInterface> creating;
};

}  // namespace ZoDor
