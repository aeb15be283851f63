#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kxsim {

// The simulator's own layout of the BrailleSystem file protocol (also spoken by DiRevAz):
// single command bytes, each answered by ACK and the command; frames of
//   length (16 bits, low byte first), payload, SYNC
// answered by ACK SYNC; NAK and an error code for what the display refuses.
namespace files {
inline constexpr std::uint8_t kReceiveDataBlock = 0x03;
inline constexpr std::uint8_t kEndOfTransfer = 0x04;
inline constexpr std::uint8_t kEndOfName = 0x05;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kStartOfData = 0x0F;
inline constexpr std::uint8_t kNak = 0x15;
inline constexpr std::uint8_t kSync = 0x16;
inline constexpr std::uint8_t kCanceledOnPc = 0x17;
inline constexpr std::uint8_t kBeginOfFile = 0x1C;
inline constexpr std::uint8_t kGetFileList = 0x20;
inline constexpr std::uint8_t kGetFile = 0x21;
inline constexpr std::uint8_t kRenameFile = 0x22;
inline constexpr std::uint8_t kDeleteFile = 0x23;
inline constexpr std::uint8_t kGetDiskSpace = 0x25;
inline constexpr std::uint8_t kMakeDirectory = 0x26;
inline constexpr std::uint8_t kChangeDirectory = 0x27;
inline constexpr std::uint8_t kGetFolderList = 0x28;
inline constexpr std::uint8_t kCancelUpload = 0x43;
inline constexpr std::uint8_t kFolderFlag = 0x02;

// Device error codes the display answers with.
namespace error {
inline constexpr std::uint8_t kInvalidPackageSize = 1;
inline constexpr std::uint8_t kMissingBeginOfFile = 2;
inline constexpr std::uint8_t kMissingEndOfName = 3;
inline constexpr std::uint8_t kMissingAttribute = 4;
inline constexpr std::uint8_t kMissingStartOfData = 5;
inline constexpr std::uint8_t kMissingGetFile = 6;
inline constexpr std::uint8_t kMissingDeleteFile = 7;
inline constexpr std::uint8_t kMissingRenameFile = 8;
inline constexpr std::uint8_t kCannotRenameTemp = 11;
inline constexpr std::uint8_t kCannotOpenFile = 13;
inline constexpr std::uint8_t kCannotWrite = 14;
inline constexpr std::uint8_t kCannotDelete = 15;
inline constexpr std::uint8_t kCannotRename = 16;
inline constexpr std::uint8_t kPageFrameError = 18;
inline constexpr std::uint8_t kFileExists = 19;
inline constexpr std::uint8_t kFileNotFound = 24;
inline constexpr std::uint8_t kInvalidFolder = 29;
}  // namespace error
}  // namespace files

// A block the display sends: the count, the bytes, SYNC.
inline std::vector<std::uint8_t> fileBlock(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> block;
    block.reserve(data.size() + 3);
    block.push_back(static_cast<std::uint8_t>(data.size() & 0xFF));
    block.push_back(static_cast<std::uint8_t>((data.size() >> 8) & 0xFF));
    block.insert(block.end(), data.begin(), data.end());
    block.push_back(files::kSync);
    return block;
}

// `value` in `count` bytes, high byte first.
inline void appendBigEndian(std::vector<std::uint8_t>& bytes, std::uint64_t value,
                            std::size_t count) {
    for (std::size_t i = count; i-- > 0;) {
        bytes.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace kxsim
