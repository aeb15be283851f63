#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "sim/model/Misbehaviour.h"

namespace kxtest {

// The display answers `bytes` to `request` instead of the right answer.
kxsim::Misbehaviour answerInstead(std::string_view request, std::vector<std::uint8_t> bytes);

// The display does not answer `request`.
kxsim::Misbehaviour silentFor(std::string_view request);

}  // namespace kxtest
