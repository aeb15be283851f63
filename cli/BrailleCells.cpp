#include "cli/BrailleCells.h"

namespace kestrix {
namespace {

constexpr unsigned kBrailleBlock = 0x2800;

}  // namespace

std::string brailleText(std::span<const std::uint8_t> cells) {
    std::string text;
    text.reserve(cells.size() * 3);
    for (const std::uint8_t cell : cells) {
        // U+2800 to U+28FF take three bytes in UTF-8: 1110xxxx 10xxxxxx 10xxxxxx.
        const unsigned code = kBrailleBlock + cell;
        text.push_back(static_cast<char>(0xE0 | (code >> 12)));
        text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    return text;
}

}  // namespace kestrix
