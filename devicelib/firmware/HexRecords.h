#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ZoDor {

// One record of a firmware file as the loaders send it. The text is in the Intel HEX layout,
// each record followed by carriage return and line feed; the record is everything from its
// ":" up to, not including, the two characters before the next ":" (or before the end).
struct HexRecord {
    std::size_t start = 0;     // offset of the record's first character
    std::size_t boundary = 0;  // offset of the next record's ":", or the size of the text
    std::size_t line = 1;      // line of the record's first character, from 1

    // The number of characters sent, boundary - start - 2; negative for a record that has
    // fewer than three characters before the next one ("::", or a text under three bytes).
    std::ptrdiff_t length() const {
        return static_cast<std::ptrdiff_t>(boundary) - static_cast<std::ptrdiff_t>(start) - 2;
    }
    // The characters sent (empty when length() is not positive).
    std::span<const std::uint8_t> text(std::span<const std::uint8_t> file) const;
};

// Splits a firmware file into its records. Record boundaries are offset 0 and every later
// offset holding ":". An empty text has no record. The records are not decoded: the devices
// check them. Stateless; any thread.
class HexRecords {
public:
    static std::vector<HexRecord> split(std::span<const std::uint8_t> text);
};

}  // namespace ZoDor
