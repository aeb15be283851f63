#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ZoDor {

class SerialPort;

// The frames of the BrailleSystem file protocol (and of its DiRevAz generation), built and
// read here only. A frame is
//
//   length (16 bits, low byte first), payload (length bytes), SYNC
//
// where the length counts the payload alone. Command bytes travel alone and are confirmed
// with ACK and the command byte; a frame is confirmed with ACK and SYNC (see
// BrailleSystemConfirmation). Stateless.
class BrailleSystemFrame {
public:
    static constexpr std::uint8_t kReceiveDataBlock = 0x03;
    static constexpr std::uint8_t kEndOfTransfer = 0x04;
    static constexpr std::uint8_t kEndOfName = 0x05;
    static constexpr std::uint8_t kAck = 0x06;
    static constexpr std::uint8_t kStartOfData = 0x0F;
    static constexpr std::uint8_t kNak = 0x15;
    static constexpr std::uint8_t kSync = 0x16;
    // The error code the computer sends after NAK when its user cancelled a download.
    static constexpr std::uint8_t kCanceledOnPc = 0x17;
    static constexpr std::uint8_t kBeginOfFile = 0x1C;
    static constexpr std::uint8_t kGetFileList = 0x20;
    static constexpr std::uint8_t kGetFile = 0x21;
    static constexpr std::uint8_t kRenameFile = 0x22;
    static constexpr std::uint8_t kDeleteFile = 0x23;
    static constexpr std::uint8_t kGetDiskSpace = 0x25;
    static constexpr std::uint8_t kMakeDirectory = 0x26;
    static constexpr std::uint8_t kChangeDirectory = 0x27;
    static constexpr std::uint8_t kGetFolderList = 0x28;
    static constexpr std::uint8_t kCancelUpload = 0x43;

    static constexpr std::size_t kLengthSize = 2;
    static constexpr std::size_t kMaxPayload = 0xFFFF;
    // The date and time of a dated file header: year (high byte first), month, day, hour,
    // minute, second.
    using DateBytes = std::array<std::uint8_t, 7>;

    // length, payload, SYNC. Throws InvalidArgumentException for more than kMaxPayload bytes.
    static std::vector<std::uint8_t> build(std::span<const std::uint8_t> payload);

    // The payload of an upload header: BEGIN_OF_FILE, name, END_OF_NAME, attribute,
    // START_OF_DATA (name + 4 bytes).
    static std::vector<std::uint8_t> fileHeader(std::string_view name, std::uint8_t attribute);
    // The dated header of the DiRevAz generation: BEGIN_OF_FILE, name, END_OF_NAME, the seven
    // date bytes, attribute, START_OF_DATA (name + 11 bytes).
    static std::vector<std::uint8_t> datedFileHeader(std::string_view name, const DateBytes& date,
                                                     std::uint8_t attribute);
    // The payload of a request that names a file or folder: the name, then the command byte.
    static std::vector<std::uint8_t> nameRequest(std::string_view name, std::uint8_t command);

    // Builds the frame of `payload` and writes it in one write.
    static void write(SerialPort& port, std::span<const std::uint8_t> payload);
    // The same frame in two writes, the final SYNC alone, as deleting and renaming send it.
    static void writeWithSeparateSync(SerialPort& port, std::span<const std::uint8_t> payload);

    // ACK and `byte` in one write, as the computer confirms what the device sent.
    static void acknowledge(SerialPort& port, std::uint8_t byte);

    // The data block the device sends after it announced one with RECEIVE_DATA_BLOCK and the
    // computer confirmed that: the count (two bytes), `count` bytes, SYNC, which this confirms
    // with ACK SYNC. Checks everything against what arrived: fewer count or data bytes than
    // announced give "Wrong number of data bytes(page frame error).", a count above
    // `maxCount` "Requested package size exceeds maximum size." (before any data is read),
    // another byte than SYNC "Missing SYNC."; each an ErrorInProtocolException after
    // `prefix`.
    static std::vector<std::uint8_t> readDeviceBlock(SerialPort& port, std::size_t maxCount,
                                                     std::wstring_view prefix);
    // The two halves of readDeviceBlock, for a caller that stores the data before it reads
    // the end of the block: the count and the data; then SYNC and its confirmation.
    static std::vector<std::uint8_t> readDeviceBlockData(SerialPort& port, std::size_t maxCount,
                                                         std::wstring_view prefix);
    static void finishDeviceBlock(SerialPort& port, std::wstring_view prefix);

    static constexpr std::wstring_view kWrongCountText =
        L"Wrong number of data bytes(page frame error).";
    static constexpr std::wstring_view kTooLargeText =
        L"Requested package size exceeds maximum size.";
    static constexpr std::wstring_view kMissingSyncText = L"Missing SYNC.";
};

}  // namespace ZoDor
