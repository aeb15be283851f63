#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ZoDor {

// The index of the marks a Vellix display jumps to in a file, sent after the file. A marker
// is the four bytes 0x01, "<", M, ">"; for each, in file order, the index holds
//
//   0x0F, M, offset just after the ">" (32 bits, low byte first), 0xFF, 0xFF
//
// and it ends with 0x17. Entries stop once the index is longer than 127990 bytes, so that an
// entry and the end byte always fit the device's 128000 bytes. The blocks are the index cut
// into 512-byte pieces, the last one filled with blanks. Immutable once built.
class VellixMarkerIndex {
public:
    static constexpr std::size_t kCapacity = 128000;
    static constexpr std::size_t kEntryLimit = 127990;
    static constexpr std::size_t kEntrySize = 8;
    static constexpr std::uint8_t kEntryStart = 0x0F;
    static constexpr std::uint8_t kEnd = 0x17;

    // buildMarkerIndex.
    explicit VellixMarkerIndex(std::span<const std::uint8_t> file);

    // The index bytes, end byte included.
    std::span<const std::uint8_t> bytes() const { return bytes_; }
    std::size_t blockCount() const;
    // Block `index` (< blockCount()), 512 bytes, blank-filled past the end of the index.
    std::vector<std::uint8_t> block(std::size_t index) const;

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace ZoDor
