#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kestrix {

// Dot patterns as Unicode braille (UTF-8): each cell is U+2800 plus its pattern. The device's
// dot bits (bit 0 = dot 1 ... bit 7 = dot 8) are the bits of the Unicode braille block, so a
// cell with dots 1 and 5 (0x11) is U+2811.
std::string brailleText(std::span<const std::uint8_t> cells);

}  // namespace kestrix
