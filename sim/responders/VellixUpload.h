#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/model/DisplayState.h"

namespace kxsim {

// One upload to a Vellix display, file or braille table, from the display's side: the
// 512-byte blocks, each followed by SYNC, that the display takes after the start command.
//
// A file is a header block (0x1C, eight name bytes, the table digit, 0x02 0x0C 0x1F, the
// first 499 bytes), data blocks, the end mark 0x03 after the last file byte (the rest of
// that block blanks), then the marker index (eight-byte entries 0x0F, M, offset, 0xFF 0xFF)
// up to its end byte 0x17, in blank-filled blocks. The display finds the end of the file
// by the last 0x03 of a block that only blanks follow, so a file whose block happens to end
// that way on its own is taken as ending there: the protocol cannot tell them apart.
// A table is one block: 0x1C, eight name bytes, 0x0F, 256 dot patterns, 0x17, blanks.
class VellixUpload {
public:
    static constexpr std::size_t kBlockSize = 512;

    enum class Kind { File, Table };

    explicit VellixUpload(Kind kind) : kind_(kind) {}

    Kind kind() const { return kind_; }
    // Blocks taken so far (the header is block 1).
    unsigned blocks() const { return blocks_; }
    // All blocks have come; only the end byte 0x04 is missing.
    bool complete() const { return stage_ == Stage::Complete; }

    // Takes one whole block. Returns 0, or the device error code that refuses it (the upload
    // is then over).
    std::uint8_t take(const std::array<std::uint8_t, kBlockSize>& block, const DisplayState& state);

    // Stores the completed upload in `state`; 0 or the error code that refuses it.
    std::uint8_t commit(DisplayState& state);

private:
    enum class Stage { Header, Data, Index, Complete };

    std::uint8_t takeContent(const std::array<std::uint8_t, kBlockSize>& block, std::size_t from,
                             const DisplayState& state);
    void takeIndex(const std::array<std::uint8_t, kBlockSize>& block);

    Kind kind_;
    Stage stage_ = Stage::Header;
    unsigned blocks_ = 0;
    std::string name_;
    int tableNumber_ = 0;
    std::vector<std::uint8_t> content_;
    std::vector<std::uint8_t> index_;
    std::array<std::uint8_t, 256> patterns_{};
};

}  // namespace kxsim
