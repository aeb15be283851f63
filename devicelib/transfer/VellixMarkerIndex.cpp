/*
 * Scans a file for markers, collects one entry per marker in a flat byte vector and hands it out
 * in blocks of fixed size.
 */
#include "devicelib/transfer/VellixMarkerIndex.h"

#include <algorithm>

#include "devicelib/transfer/VellixBlock.h"

namespace ZoDor {
namespace {

constexpr std::uint8_t kMarkerStart = 0x01;
constexpr std::uint8_t kMarkerOpen = '<';
constexpr std::uint8_t kMarkerClose = '>';
constexpr std::size_t kMarkerSize = 4;

}  // namespace

VellixMarkerIndex::VellixMarkerIndex(std::span<const std::uint8_t> file) {
    // Adding to i instead of subtracting from the size keeps files shorter than four bytes from
    // wrapping the unsigned bound.
    for (std::size_t i = 0; i + kMarkerSize <= file.size(); ++i) {
        if (file[i] != kMarkerStart || file[i + 1] != kMarkerOpen || file[i + 3] != kMarkerClose) {
            continue;
        }
        // With 15998 entries the index has 127984 bytes and takes one more; at 127992 the search
        // stops, and the end byte makes 127993.
        if (bytes_.size() > kEntryLimit) {
            break;
        }
        // A marker at position 10 gives offset 14, stored as 0x0E, 0, 0, 0.
        const auto offset = static_cast<std::uint32_t>(i + kMarkerSize);
        bytes_.insert(bytes_.end(),
                      {kEntryStart, file[i + 2], static_cast<std::uint8_t>(offset & 0xFF),
                       static_cast<std::uint8_t>((offset >> 8) & 0xFF),
                       static_cast<std::uint8_t>((offset >> 16) & 0xFF),
                       static_cast<std::uint8_t>(offset >> 24), 0xFF, 0xFF});
    }
    bytes_.push_back(kEnd);
}

std::size_t VellixMarkerIndex::blockCount() const {
    // Rounds up: 1 byte gives 1 block, 512 give 1 and 513 give 2.
    return (bytes_.size() + VellixBlock::kSize - 1) / VellixBlock::kSize;
}

std::vector<std::uint8_t> VellixMarkerIndex::block(std::size_t index) const {
    std::vector<std::uint8_t> block(VellixBlock::kSize, VellixBlock::kBlank);
    const std::size_t start = index * VellixBlock::kSize;
    if (start < bytes_.size()) {
        const std::size_t count = std::min(VellixBlock::kSize, bytes_.size() - start);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(start), count, block.begin());
    }
    return block;
}

}  // namespace ZoDor
