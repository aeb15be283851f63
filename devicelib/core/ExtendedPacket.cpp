/*
 * Builds, reads and checks the frames exchanged with a display: start byte, device type, length,
 * command, data, end byte. send writes what build composes; readHeader and readFrame fetch bytes
 * through read and check them, while parse takes apart a frame already in memory. The length byte
 * counts the command and the data, not the end byte. Malformed or short input comes back as an
 * empty optional or false, whereas oversized data makes build raise an exception.
 */
#include "devicelib/core/ExtendedPacket.h"

#include <algorithm>
#include <limits>

#include "devicelib/core/error/ProtocolException.h"
#include "devicelib/port/SerialPort.h"

namespace ZoDor {

namespace {

constexpr std::size_t kLengthOffset = 2;
constexpr std::size_t kCommandOffset = 3;
constexpr std::size_t kStatusOffset = 4;

}  // namespace

std::vector<std::uint8_t> ExtendedPacket::build(std::uint8_t deviceType, std::uint8_t command,
                                                std::span<const std::uint8_t> data) {
    // Checked before the length is narrowed to one byte: 255 data bytes would be announced as 256,
    // which wraps to 0.
    if (data.size() > kMaxDataSize) {
        raise<InvalidArgumentException>(
            {L"ExtendedPacket::build -- ", L"Packet data exceeds maximum size."});
    }
    std::vector<std::uint8_t> frame;
    frame.reserve(data.size() + kFrameOverhead + 1);
    frame.push_back(kStart);
    frame.push_back(deviceType);
    // The extra 1 is the command byte, so a command without data has length 1.
    frame.push_back(static_cast<std::uint8_t>(data.size() + 1));
    frame.push_back(command);
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(kEnd);
    return frame;
}

void ExtendedPacket::send(SerialPort& port, std::uint8_t deviceType, std::uint8_t command,
                          std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> frame = build(deviceType, command, data);
    port.writeBuffer(frame.data(), static_cast<std::uint32_t>(frame.size()));
}

std::array<std::uint8_t, ExtendedPacket::kAckSize> ExtendedPacket::acknowledgement(
    std::uint8_t deviceType) {
    return {kStart, deviceType, kAckLength, kAckCommand, kAckStatus, kEnd};
}

ExtendedPacket::Answer ExtendedPacket::read(SerialPort& port, std::size_t count) {
    Answer answer;
    answer.bytes.assign(count, 0);
    if (count == 0) {
        return answer;
    }
    // The port takes a 32-bit count; a larger request is capped instead of wrapping to a small
    // number.
    auto wanted = static_cast<std::uint32_t>(
        std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
    std::uint32_t received = port.readBuffer(answer.bytes.data(), wanted);
    // A port must not claim more than was asked for; never trust it past the buffer.
    answer.received = std::min<std::size_t>(received, count);
    // Clears whatever the port may have left behind the received part: with 5 of 16 bytes
    // received, indexes 5 to 15 become 0.
    for (std::size_t i = answer.received; i < count; ++i) {
        answer.bytes[i] = 0;
    }
    return answer;
}

bool ExtendedPacket::isAcknowledgement(const Answer& answer) {
    // Looks at command and status only; isAcknowledgementFrom also ties the answer to a start byte
    // and a device type. The has test comes first so that the zero filler of a short answer is not
    // compared as received data.
    return answer.has(kStatusOffset) && answer.at(kCommandOffset) == kAckCommand &&
           answer.at(kStatusOffset) == kAckStatus;
}

bool ExtendedPacket::isAcknowledgementFrom(const Answer& answer, std::uint8_t deviceType) {
    return answer.has(kStatusOffset) && answer.at(0) == kStart && answer.at(1) == deviceType &&
           answer.at(kCommandOffset) == kAckCommand && answer.at(kStatusOffset) == kAckStatus;
}

std::optional<std::uint8_t> ExtendedPacket::parseHeader(const Answer& header,
                                                        std::uint8_t deviceType,
                                                        std::uint8_t command) {
    if (!header.has(kHeaderSize - 1) || header.at(0) != kStart || header.at(1) != deviceType ||
        header.at(kCommandOffset) != command) {
        return std::nullopt;
    }
    // Passed on unjudged, so it can be 0; callers apply their own limits.
    return header.at(kLengthOffset);
}

std::optional<std::uint8_t> ExtendedPacket::readHeader(SerialPort& port, std::uint8_t deviceType,
                                                       std::uint8_t command) {
    return parseHeader(read(port, kHeaderSize), deviceType, command);
}

std::optional<std::vector<std::uint8_t>> ExtendedPacket::readFrame(SerialPort& port,
                                                                   std::uint8_t deviceType,
                                                                   std::uint8_t command) {
    std::optional<std::uint8_t> length = readHeader(port, deviceType, command);
    // Length 0 leaves no room for the end byte, and back() below would then be called on an empty
    // vector.
    if (!length || *length == 0) {
        return std::nullopt;
    }
    // After the header come the L - 1 data bytes and the end byte: L bytes.
    Answer rest = read(port, *length);
    if (!rest.complete() || rest.bytes.back() != kEnd) {
        return std::nullopt;
    }
    // Drops the end byte: length 3 means three bytes read and two returned. Length 1 gives an
    // empty vector, which is a valid frame without data, unlike nullopt.
    return std::vector<std::uint8_t>(rest.bytes.begin(), rest.bytes.end() - 1);
}

std::optional<ExtendedPacket::Frame> ExtendedPacket::parse(std::span<const std::uint8_t> bytes) {
    // The size test guards the indexing after it, and refusing length 0 keeps length - 1 below
    // from wrapping around.
    if (bytes.size() < kHeaderSize || bytes[0] != kStart || bytes[kLengthOffset] == 0) {
        return std::nullopt;
    }
    std::size_t length = bytes[kLengthOffset];
    // With length 3 the command is at offset 3, the data at 4 and 5 and the end byte at 6, so at
    // least 7 bytes are needed. Bytes after the end byte are ignored.
    std::size_t endOffset = kCommandOffset + length;
    if (bytes.size() <= endOffset || bytes[endOffset] != kEnd) {
        return std::nullopt;
    }
    Frame frame;
    frame.deviceType = bytes[1];
    frame.command = bytes[kCommandOffset];
    // A view into the caller's bytes, not a copy: it must not be used after they are gone.
    frame.data = bytes.subspan(kCommandOffset + 1, length - 1);
    return frame;
}

}  // namespace ZoDor
