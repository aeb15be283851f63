/*
 * Checks and collects the 512-byte blocks of one upload, then writes the result into the display
 * state. A table is settled by a single block, while a file moves through stage_ from Header to
 * Data to Index to Complete, and the stage decides how take() reads the next block. Nothing
 * reaches the state before commit(), so a refused upload leaves the stored files and tables as
 * they were. The caller has to call commit() once, after complete() turns true, because commit()
 * doesn't check the stage and moves the content out.
 */
#include "sim/responders/VellixUpload.h"

#include <algorithm>

namespace kxsim {
namespace {

constexpr std::uint8_t kBeginOfFile = 0x1C;
constexpr std::uint8_t kEndMark = 0x03;
constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kTableStart = 0x0F;
constexpr std::uint8_t kIndexEnd = 0x17;
constexpr std::size_t kNameSize = 8;
constexpr std::size_t kHeaderSize = 13;
constexpr std::size_t kIndexEntry = 8;
constexpr std::size_t kPatterns = 256;

// Vellix device error codes.
constexpr std::uint8_t kNotEnoughMemory = 8;
constexpr std::uint8_t kFileFrameError = 10;
constexpr std::uint8_t kTooManyFiles = 12;
constexpr std::uint8_t kTooManyTables = 13;

// Blank padding is dropped for files only; a table keeps all eight bytes, blanks included, as its
// name.
std::string nameOf(const std::array<std::uint8_t, VellixUpload::kBlockSize>& block) {
    std::string name(block.begin() + 1, block.begin() + 1 + kNameSize);
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    return name;
}

}  // namespace

std::uint8_t VellixUpload::take(const std::array<std::uint8_t, kBlockSize>& block,
                                const DisplayState& state) {
    ++blocks_;
    if (kind_ == Kind::Table) {
        // With the name in bytes 1 to 8, 0x0F has to stand at 9, the patterns at 10 to 265 and
        // 0x17 at 266.
        if (stage_ != Stage::Header || block[0] != kBeginOfFile ||
            block[1 + kNameSize] != kTableStart || block[2 + kNameSize + kPatterns] != kIndexEnd) {
            return kFileFrameError;
        }
        name_ = std::string(block.begin() + 1, block.begin() + 1 + kNameSize);
        std::copy_n(block.begin() + 2 + kNameSize, kPatterns, patterns_.begin());
        const bool known =
            std::any_of(state.vellixTables.begin(), state.vellixTables.end(),
                        [&](const VellixBrailleTable& t) { return t.name == name_; });
        // A table of the same name is overwritten by commit(), so a full display still takes it.
        if (!known && state.vellixTables.size() >= state.maxVellixTables) {
            return kTooManyTables;
        }
        stage_ = Stage::Complete;
        return 0;
    }
    switch (stage_) {
        case Stage::Header: {
            const std::uint8_t digit = block[1 + kNameSize];
            if (block[0] != kBeginOfFile || digit < '0' || digit > '9' || block[10] != 0x02 ||
                block[11] != 0x0C || block[12] != 0x1F) {
                return kFileFrameError;
            }
            name_ = nameOf(block);
            tableNumber_ = digit - '0';
            // A maxFiles of 0 sets no limit, and a name already stored passes even when the count
            // is reached.
            if (state.maxFiles != 0 && state.files.file(name_) == nullptr &&
                state.files.fileCount() >= state.maxFiles) {
                return kTooManyFiles;
            }
            stage_ = Stage::Data;
            return takeContent(block, kHeaderSize, state);
        }
        case Stage::Data:
            return takeContent(block, 0, state);
        case Stage::Index:
            takeIndex(block);
            return 0;
        case Stage::Complete:
            return kFileFrameError;
    }
    return kFileFrameError;
}

std::uint8_t VellixUpload::takeContent(const std::array<std::uint8_t, kBlockSize>& block,
                                       std::size_t from, const DisplayState& state) {
    // Walks back over trailing blanks, but not below `from`. A header block with ABC at 13 to 15,
    // 0x03 at 16 and blanks after it gives end 17 and count 17 - 1 - 13 = 3. Without the mark,
    // trailing blanks are file content and the whole rest of the block is kept.
    std::size_t end = kBlockSize;
    while (end > from && block[end - 1] == kBlank) {
        --end;
    }
    const bool ends = end > from && block[end - 1] == kEndMark;
    const std::size_t count = ends ? end - 1 - from : kBlockSize - from;
    content_.insert(content_.end(), block.begin() + static_cast<std::ptrdiff_t>(from),
                    block.begin() + static_cast<std::ptrdiff_t>(from + count));
    const StoredFile* replaced = state.files.file(name_);
    // The file being replaced counts as room: with 100 bytes free and 400 in the old file, 500
    // bytes fit.
    const std::uint64_t room = state.files.freeBytes() + (replaced ? replaced->content.size() : 0);
    if (content_.size() > room) {
        return kNotEnoughMemory;
    }
    if (ends) {
        stage_ = Stage::Index;
    }
    return 0;
}

void VellixUpload::takeIndex(const std::array<std::uint8_t, kBlockSize>& block) {
    // 64 entries fill a block exactly, so 0x17 can come in the next one; returning without it
    // leaves stage_ at Index.
    for (std::size_t i = 0; i < kBlockSize;) {
        if (block[i] == kIndexEnd) {
            index_.push_back(kIndexEnd);
            stage_ = Stage::Complete;
            return;
        }
        if (block[i] != 0x0F || i + kIndexEntry > kBlockSize) {
            // Not an entry: what is left of the block is filling.
            return;
        }
        index_.insert(index_.end(), block.begin() + static_cast<std::ptrdiff_t>(i),
                      block.begin() + static_cast<std::ptrdiff_t>(i + kIndexEntry));
        i += kIndexEntry;
    }
}

std::uint8_t VellixUpload::commit(DisplayState& state) {
    if (kind_ == Kind::Table) {
        for (VellixBrailleTable& table : state.vellixTables) {
            if (table.name == name_) {
                table.patterns = patterns_;
                return 0;
            }
        }
        state.vellixTables.push_back({name_, patterns_});
        return 0;
    }
    StoredFile file;
    file.content = std::move(content_);
    file.tableNumber = tableNumber_;
    file.markerIndex = std::move(index_);
    return state.files.store(name_, std::move(file)) == DeviceFileStore::Result::Done
               ? 0
               : kNotEnoughMemory;
}

}  // namespace kxsim
