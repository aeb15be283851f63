/*
 * Turns text into dot patterns, one cell per char, by way of a letter table built at compile time.
 * Capitals and digits are derived from the letter patterns by adding a dot.
 */
#include "sim/model/TextCells.h"

#include <array>

namespace kxsim {
namespace {

// Dot n sets bit n - 1, so numbers must lie between 1 and 8: {1, 4, 5} gives 0x01 + 0x08 + 0x10 =
// 0x19.
constexpr std::uint8_t dots(std::initializer_list<int> numbers) {
    std::uint8_t pattern = 0;
    for (int n : numbers) {
        pattern = static_cast<std::uint8_t>(pattern | (1U << (n - 1)));
    }
    return pattern;
}

constexpr std::array<std::uint8_t, 26> kLetters = {
    dots({1}),
    dots({1, 2}),
    dots({1, 4}),
    dots({1, 4, 5}),
    dots({1, 5}),
    dots({1, 2, 4}),
    dots({1, 2, 4, 5}),
    dots({1, 2, 5}),
    dots({2, 4}),
    dots({2, 4, 5}),
    dots({1, 3}),
    dots({1, 2, 3}),
    dots({1, 3, 4}),
    dots({1, 3, 4, 5}),
    dots({1, 3, 5}),
    dots({1, 2, 3, 4}),
    dots({1, 2, 3, 4, 5}),
    dots({1, 2, 3, 5}),
    dots({2, 3, 4}),
    dots({2, 3, 4, 5}),
    dots({1, 3, 6}),
    dots({1, 2, 3, 6}),
    dots({2, 4, 5, 6}),
    dots({1, 3, 4, 6}),
    dots({1, 3, 4, 5, 6}),
    dots({1, 3, 5, 6}),
};
constexpr std::uint8_t kDot6 = dots({6});
constexpr std::uint8_t kDot7 = dots({7});
constexpr std::uint8_t kAllDots = 0xFF;

std::uint8_t cellFor(char c) {
    if (c >= 'a' && c <= 'z') {
        return kLetters[static_cast<std::size_t>(c - 'a')];
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<std::uint8_t>(kLetters[static_cast<std::size_t>(c - 'A')] | kDot7);
    }
    // Zero borrows the pattern of j, the tenth letter, and needs its own case because '1' to '9'
    // map to a to i: '1' gives 0x01 | 0x20 = 0x21.
    if (c == '0') {
        return static_cast<std::uint8_t>(kLetters['j' - 'a'] | kDot6);
    }
    if (c >= '1' && c <= '9') {
        return static_cast<std::uint8_t>(kLetters[static_cast<std::size_t>(c - '1')] | kDot6);
    }
    if (c == ' ') {
        return 0;
    }
    // Any other byte shows as a full cell, so a two-byte UTF-8 character takes two of them.
    return kAllDots;
}

}  // namespace

std::vector<std::uint8_t> cellsForText(std::string_view text) {
    std::vector<std::uint8_t> cells;
    cells.reserve(text.size());
    for (char c : text) {
        cells.push_back(cellFor(c));
    }
    return cells;
}

}  // namespace kxsim
