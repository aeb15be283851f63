/*
 * Turns payloads into length-prefixed, SYNC-terminated frames for the port and takes the device's
 * blocks apart again. The header and request functions only assemble payload bytes; the write
 * functions pass a payload through build, which adds length and SYNC, and do not read the
 * confirmation, so that is left to the caller. On the receiving side the count, the data and the
 * SYNC must be read in that order, and the ACK goes out last. No state is kept between calls, so
 * the position within a block lives in the port's byte stream alone.
 */
#include "devicelib/transfer/BrailleSystemFrame.h"

#include <algorithm>

#include "devicelib/core/error/ProtocolException.h"
#include "devicelib/port/SerialPort.h"

namespace ZoDor {
namespace {

void append(std::vector<std::uint8_t>& bytes, std::string_view text) {
    for (char c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
}

// One readBuffer of `count` bytes into a zeroed buffer; only the bytes that arrived count.
std::vector<std::uint8_t> readExactly(SerialPort& port, std::size_t count) {
    std::vector<std::uint8_t> bytes(count, 0);
    // An empty block asks the port for nothing, so the next byte read is already its SYNC.
    if (count == 0) {
        return bytes;
    }
    const std::uint32_t got = port.readBuffer(bytes.data(), static_cast<std::uint32_t>(count));
    // The smaller value wins, so a short read shrinks the buffer and a larger reported count
    // cannot pad it with zeros.
    bytes.resize(std::min<std::size_t>(got, count));
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> BrailleSystemFrame::build(std::span<const std::uint8_t> payload) {
    // The length field has 16 bits: 65536 bytes would be announced as 00 00, so the size is
    // checked before anything is built.
    if (payload.size() > kMaxPayload) {
        raise<InvalidArgumentException>(
            {L"BrailleSystemFrame::build -- ", L"Frame payload exceeds maximum size."});
    }
    std::vector<std::uint8_t> frame;
    frame.reserve(payload.size() + kLengthSize + 1);
    // A payload of 300 bytes (0x012C) starts with 2C 01.
    frame.push_back(static_cast<std::uint8_t>(payload.size() & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(kSync);
    return frame;
}

std::vector<std::uint8_t> BrailleSystemFrame::fileHeader(std::string_view name,
                                                         std::uint8_t attribute) {
    std::vector<std::uint8_t> payload;
    payload.reserve(name.size() + 4);
    payload.push_back(kBeginOfFile);
    append(payload, name);
    payload.push_back(kEndOfName);
    payload.push_back(attribute);
    payload.push_back(kStartOfData);
    return payload;
}

std::vector<std::uint8_t> BrailleSystemFrame::datedFileHeader(std::string_view name,
                                                              const DateBytes& date,
                                                              std::uint8_t attribute) {
    std::vector<std::uint8_t> payload;
    payload.reserve(name.size() + 11);
    payload.push_back(kBeginOfFile);
    append(payload, name);
    payload.push_back(kEndOfName);
    payload.insert(payload.end(), date.begin(), date.end());
    payload.push_back(attribute);
    payload.push_back(kStartOfData);
    return payload;
}

std::vector<std::uint8_t> BrailleSystemFrame::nameRequest(std::string_view name,
                                                          std::uint8_t command) {
    std::vector<std::uint8_t> payload;
    payload.reserve(name.size() + 1);
    append(payload, name);
    payload.push_back(command);
    return payload;
}

void BrailleSystemFrame::write(SerialPort& port, std::span<const std::uint8_t> payload) {
    const std::vector<std::uint8_t> frame = build(payload);
    port.writeBuffer(frame.data(), static_cast<std::uint32_t>(frame.size()));
}

void BrailleSystemFrame::writeWithSeparateSync(SerialPort& port,
                                               std::span<const std::uint8_t> payload) {
    const std::vector<std::uint8_t> frame = build(payload);
    // build always ends with SYNC, so leaving off the last byte sends exactly length and payload,
    // even for an empty payload.
    port.writeBuffer(frame.data(), static_cast<std::uint32_t>(frame.size() - 1));
    port.writeByte(kSync);
}

void BrailleSystemFrame::acknowledge(SerialPort& port, std::uint8_t byte) {
    const std::uint8_t answer[2] = {kAck, byte};
    port.writeBuffer(answer, 2);
}

std::vector<std::uint8_t> BrailleSystemFrame::readDeviceBlockData(SerialPort& port,
                                                                  std::size_t maxCount,
                                                                  std::wstring_view prefix) {
    const std::vector<std::uint8_t> length = readExactly(port, kLengthSize);
    if (length.size() < kLengthSize) {
        raise<ErrorInProtocolException>({prefix, kWrongCountText});
    }
    // The bytes 2C 01 give 0x2C + 0x100 = 300.
    const std::size_t count = length[0] | (std::size_t{length[1]} << 8);
    // Checked before the buffer is allocated; the refused data and its SYNC are not read by this
    // call.
    if (count > maxCount) {
        raise<ErrorInProtocolException>({prefix, kTooLargeText});
    }
    std::vector<std::uint8_t> data = readExactly(port, count);
    if (data.size() < count) {
        raise<ErrorInProtocolException>({prefix, kWrongCountText});
    }
    return data;
}

// The ACK is sent only once SYNC has arrived; on another byte this throws and the device gets no
// answer from here.
void BrailleSystemFrame::finishDeviceBlock(SerialPort& port, std::wstring_view prefix) {
    if (port.readByte() != kSync) {
        raise<ErrorInProtocolException>({prefix, kMissingSyncText});
    }
    acknowledge(port, kSync);
}

std::vector<std::uint8_t> BrailleSystemFrame::readDeviceBlock(SerialPort& port,
                                                              std::size_t maxCount,
                                                              std::wstring_view prefix) {
    // If the data half throws, the block is neither finished nor acknowledged.
    std::vector<std::uint8_t> data = readDeviceBlockData(port, maxCount, prefix);
    finishDeviceBlock(port, prefix);
    return data;
}

}  // namespace ZoDor
