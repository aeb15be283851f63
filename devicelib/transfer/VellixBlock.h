#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ZoDor {

// The 512-byte blocks of the Vellix protocol, built here only. Blocks are padded with blanks.
//
//   header block:   0x1C, short name (8), table digit ('0' + n), 0x02, 0x0C, 0x1F,
//                   then the first 499 bytes of the file
//   data block:     512 file bytes
//   the block that holds the end of the file has 0x03 right after its last file byte; a file
//   that ends at a block boundary is followed by an end block (0x03 and 511 blanks)
//   table block:    0x1C, short name (8), 0x0F, 256 dot patterns, 0x17, 245 blanks
//
// Stateless.
class VellixBlock {
public:
    static constexpr std::size_t kSize = 512;
    static constexpr std::size_t kNameSize = 8;
    static constexpr std::size_t kHeaderFileBytes = 499;
    static constexpr std::size_t kTablePatterns = 256;
    static constexpr std::uint8_t kBlank = 0x20;
    static constexpr std::uint8_t kBeginOfFile = 0x1C;
    static constexpr std::uint8_t kEndOfFile = 0x03;
    static constexpr std::uint8_t kTableStart = 0x0F;
    static constexpr std::uint8_t kTableEnd = 0x17;

    using Block = std::array<std::uint8_t, kSize>;
    using ShortName = std::array<std::uint8_t, kNameSize>;

    // `fileBytes` holds at most 499 bytes; fewer put the end mark after them.
    static Block header(const ShortName& name, int tableNumber,
                        std::span<const std::uint8_t> fileBytes);
    // `fileBytes` holds at most 512 bytes; fewer put the end mark after them.
    static Block data(std::span<const std::uint8_t> fileBytes);
    static Block endOfFile();
    // A piece of `bytes` filled with blanks to a block (at most 512 bytes).
    static Block padded(std::span<const std::uint8_t> bytes);
    static Block brailleTable(const ShortName& name,
                              std::span<const std::uint8_t, kTablePatterns> patterns);

    // Whether a block built from `count` file bytes (capacity `capacity`) carries the end mark.
    static bool endsFile(std::size_t count, std::size_t capacity) { return count < capacity; }

    // The first eight characters of `name`, one byte each in the ANSI code page ("?" for a
    // character it lacks), filled with blanks.
    static ShortName shortName(std::wstring_view name);
    // The low byte of each of the first eight characters of `name`, filled with blanks (the
    // name of a braille table).
    static ShortName lowByteName(std::wstring_view name);
};

}  // namespace ZoDor
