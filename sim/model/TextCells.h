#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kxsim {

// The dot patterns a simulated display shows for a text: the simulator's own small table
// (bit 0 = dot 1 ... bit 7 = dot 8). Letters take their six-dot patterns, capitals add dot 7,
// digits are the patterns of a to j with dot 6 added, a blank is an empty cell and
// everything else shows all eight dots. Pure; thread-safe.
std::vector<std::uint8_t> cellsForText(std::string_view text);

}  // namespace kxsim
