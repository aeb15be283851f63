#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ZoDor {

class SerialPort;

// The request/answer frame of the newer display generations, built and checked here only:
//
//   0x79, device-type code, L, command, data (L - 1 bytes), 0x16
//
// L counts the command byte and its data. The acknowledgement answer is
// 0x79, code, 0x02, 0x07, 0x7E, 0x16. Which bytes of an answer a command checks is the
// command's business; the checks below cover the forms the protocols use.
//
// Reads are single readBuffer calls into zeroed buffers, and every check looks only at bytes
// that arrived: a USB-HID port returns short counts instead of throwing. COM read failures
// (nothing arrived in time) pass through as the port's exception. Stateless; any thread.
class ExtendedPacket {
public:
    static constexpr std::uint8_t kStart = 0x79;
    static constexpr std::uint8_t kEnd = 0x16;
    static constexpr std::uint8_t kAckLength = 0x02;
    static constexpr std::uint8_t kAckCommand = 0x07;
    static constexpr std::uint8_t kAckStatus = 0x7E;
    static constexpr std::size_t kHeaderSize = 4;     // start, code, L, command
    static constexpr std::size_t kFrameOverhead = 4;  // start, code, L, end
    static constexpr std::size_t kAckSize = 6;
    static constexpr std::size_t kMaxDataSize = 254;  // L must fit its byte

    // The bytes of one read: `bytes` has the requested size and is zero past `received`.
    struct Answer {
        std::vector<std::uint8_t> bytes;
        std::size_t received = 0;

        bool complete() const { return received == bytes.size(); }
        bool has(std::size_t index) const { return index < received; }
        // The byte at `index`, or 0 when it did not arrive.
        std::uint8_t at(std::size_t index) const { return has(index) ? bytes[index] : 0; }
        std::span<const std::uint8_t> view() const { return {bytes.data(), received}; }
    };

    // A frame found in a byte sequence; `data` points into that sequence.
    struct Frame {
        std::uint8_t deviceType = 0;
        std::uint8_t command = 0;
        std::span<const std::uint8_t> data;
    };

    // 0x79, deviceType, 1 + data size, command, data, 0x16. Throws InvalidArgumentException
    // for more than kMaxDataSize data bytes.
    static std::vector<std::uint8_t> build(std::uint8_t deviceType, std::uint8_t command,
                                           std::span<const std::uint8_t> data = {});
    // Builds the frame and writes it with one writeBuffer.
    static void send(SerialPort& port, std::uint8_t deviceType, std::uint8_t command,
                     std::span<const std::uint8_t> data = {});
    static std::array<std::uint8_t, kAckSize> acknowledgement(std::uint8_t deviceType);

    // One readBuffer of up to `count` bytes.
    static Answer read(SerialPort& port, std::size_t count);

    // Bytes 3 and 4 arrived and are 0x07, 0x7E (the other bytes are not examined).
    static bool isAcknowledgement(const Answer& answer);
    // Bytes 0 to 4 arrived; 0, 1, 3 and 4 are 0x79, deviceType, 0x07, 0x7E.
    static bool isAcknowledgementFrom(const Answer& answer, std::uint8_t deviceType);

    // L of an answer header: all four bytes arrived and are 0x79, deviceType, L, command.
    static std::optional<std::uint8_t> parseHeader(const Answer& header, std::uint8_t deviceType,
                                                   std::uint8_t command);
    // Reads the four header bytes and parses them.
    static std::optional<std::uint8_t> readHeader(SerialPort& port, std::uint8_t deviceType,
                                                  std::uint8_t command);
    // Reads a whole answer frame (header, then the L bytes after it) and returns its data
    // (L - 1 bytes) when every byte arrived and the frame ends with 0x16.
    static std::optional<std::vector<std::uint8_t>> readFrame(SerialPort& port,
                                                              std::uint8_t deviceType,
                                                              std::uint8_t command);

    // The complete frame at the start of `bytes`: start byte, L >= 1, all L + 4 bytes present
    // and the end byte in place. Incomplete or malformed input gives nothing.
    static std::optional<Frame> parse(std::span<const std::uint8_t> bytes);
};

}  // namespace ZoDor
