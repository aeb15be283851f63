/*
 * Every block starts as 512 blanks and is then overwritten from the front, so whatever a builder
 * does not set is already valid padding. File content goes through putFileBytes, which also
 * decides on the end mark; table blocks and padded pieces bypass it and carry none.
 */
#include "devicelib/transfer/VellixBlock.h"

#include <algorithm>

#include "devicelib/platform/CodePage.h"

namespace ZoDor {
namespace {

// One start byte, eight name bytes, one digit and the three fixed bytes: file bytes start at index
// 13, which leaves 499.
constexpr std::size_t kHeaderFieldsSize = 13;
constexpr std::uint8_t kHeaderFields[3] = {0x02, 0x0C, 0x1F};

VellixBlock::Block blanks() {
    VellixBlock::Block block;
    block.fill(VellixBlock::kBlank);
    return block;
}

// Copies `fileBytes` to `offset` and, when they do not fill the rest, the end mark after them.
void putFileBytes(VellixBlock::Block& block, std::size_t offset,
                  std::span<const std::uint8_t> fileBytes) {
    const std::size_t capacity = VellixBlock::kSize - offset;
    const std::size_t count = std::min(fileBytes.size(), capacity);
    std::copy_n(fileBytes.begin(), count, block.begin() + static_cast<std::ptrdiff_t>(offset));
    // A full block has no room for the mark. A file of exactly 499 bytes fills the header block,
    // so the sender must follow it with endOfFile().
    if (VellixBlock::endsFile(count, capacity)) {
        block[offset + count] = VellixBlock::kEndOfFile;
    }
}

}  // namespace

VellixBlock::Block VellixBlock::header(const ShortName& name, int tableNumber,
                                       std::span<const std::uint8_t> fileBytes) {
    Block block = blanks();
    block[0] = kBeginOfFile;
    std::copy(name.begin(), name.end(), block.begin() + 1);
    // Gives a digit only for 0 to 9: table 3 becomes 0x33.
    block[1 + kNameSize] = static_cast<std::uint8_t>('0' + tableNumber);
    std::copy(std::begin(kHeaderFields), std::end(kHeaderFields), block.begin() + 2 + kNameSize);
    putFileBytes(block, kHeaderFieldsSize, fileBytes);
    return block;
}

VellixBlock::Block VellixBlock::data(std::span<const std::uint8_t> fileBytes) {
    Block block = blanks();
    putFileBytes(block, 0, fileBytes);
    return block;
}

VellixBlock::Block VellixBlock::endOfFile() {
    Block block = blanks();
    block[0] = kEndOfFile;
    return block;
}

// Adds no end mark even when the piece is short; an empty piece gives a block of blanks.
VellixBlock::Block VellixBlock::padded(std::span<const std::uint8_t> bytes) {
    Block block = blanks();
    std::copy_n(bytes.begin(), std::min(bytes.size(), kSize), block.begin());
    return block;
}

VellixBlock::Block VellixBlock::brailleTable(
    const ShortName& name, std::span<const std::uint8_t, kTablePatterns> patterns) {
    Block block = blanks();
    block[0] = kBeginOfFile;
    std::copy(name.begin(), name.end(), block.begin() + 1);
    block[1 + kNameSize] = kTableStart;
    // The patterns take indexes 10 to 265 and the closing byte 266, which leaves 245 blanks.
    std::copy(patterns.begin(), patterns.end(), block.begin() + 2 + kNameSize);
    block[2 + kNameSize + kTablePatterns] = kTableEnd;
    return block;
}

VellixBlock::ShortName VellixBlock::shortName(std::wstring_view name) {
    ShortName shortName;
    shortName.fill(kBlank);
    const std::string bytes = toAnsi(name.substr(0, std::min(name.size(), kNameSize)));
    // The second limit keeps the copy inside the array whatever length the conversion returns.
    std::copy_n(bytes.begin(), std::min(bytes.size(), kNameSize), shortName.begin());
    return shortName;
}

VellixBlock::ShortName VellixBlock::lowByteName(std::wstring_view name) {
    ShortName shortName;
    shortName.fill(kBlank);
    for (std::size_t i = 0; i < kNameSize && i < name.size(); ++i) {
        // No code page is involved: U+20AC becomes 0xAC, so names that differ only in their high
        // bytes become equal.
        shortName[i] = static_cast<std::uint8_t>(name[i] & 0xFF);
    }
    return shortName;
}

}  // namespace ZoDor
