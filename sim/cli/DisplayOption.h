#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/frontends/HidFrontEnd.h"
#include "sim/frontends/PtyFrontEnd.h"
#include "sim/model/DisplayConfig.h"

namespace kxsim {

enum class FrontEndKind { Com, Hid };

// One display of kestrix-sim: what it is, how it misbehaves and where it is reachable.
struct DisplayOption {
    DisplayConfig config;
    FrontEndKind frontEnd = FrontEndKind::Com;
    PtyOptions pty;
    HidOptions hid;
};

// The keys of a display option with their help texts, in the order --help shows them.
struct DisplayOptionKey {
    std::string_view key;
    std::string_view value;  // what the value looks like
    std::string_view help;
};
const std::vector<DisplayOptionKey>& displayOptionKeys();

// The request names that only= accepts.
const std::vector<std::string_view>& requestNames();

// Reads "key=value,key=value,..." (see displayOptionKeys). `model` is required; the other keys
// change that model's usual values (DisplayConfig::forModel). Throws std::invalid_argument
// with a one-line message naming the problem.
DisplayOption parseDisplayOption(std::string_view text);

// A model given as a device-type code (decimal or 0x hex, 0 to 255) or as an unambiguous model
// name of the model table. Throws std::invalid_argument.
std::uint8_t parseModel(std::string_view text);

}  // namespace kxsim
