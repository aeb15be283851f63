/*
 * Reads one Intel HEX record from text. parse() gets the expected size from lengthFrom(), turns
 * the digit pairs into bytes, checks their sum and only then splits them into fields. The type
 * isn't checked, so callers have to handle unknown ones.
 */
#include "sim/wire/HexRecordText.h"

namespace kxsim {
namespace {

constexpr std::size_t kFrameBytes = 5;  // length, address (2), type, checksum

int digit(std::uint8_t c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

std::optional<std::size_t> HexRecordText::lengthFrom(std::uint8_t colon, std::uint8_t high,
                                                     std::uint8_t low) {
    if (colon != ':' || digit(high) < 0 || digit(low) < 0) {
        return std::nullopt;
    }
    const std::size_t dataBytes =
        static_cast<std::size_t>(digit(high)) * 16 + static_cast<std::size_t>(digit(low));
    // LL 02 gives 1 + 2 * (2 + 5) = 15 characters, the colon included.
    return 1 + 2 * (dataBytes + kFrameBytes);
}

std::optional<HexRecordText> HexRecordText::parse(std::span<const std::uint8_t> text) {
    if (text.size() < 3) {
        return std::nullopt;
    }
    const std::optional<std::size_t> length = lengthFrom(text[0], text[1], text[2]);
    if (!length || *length != text.size()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    // The length match leaves an even number of digits after the colon and at least five bytes, so
    // the field reads below stay in range.
    for (std::size_t i = 1; i + 1 < text.size(); i += 2) {
        const int hi = digit(text[i]);
        const int lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    // The 8-bit sum takes in the checksum itself, so it wraps to 0 for a right record.
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes) {
        sum = static_cast<std::uint8_t>(sum + b);
    }
    if (sum != 0) {
        return std::nullopt;
    }
    HexRecordText record;
    record.address = static_cast<std::uint16_t>(bytes[1] << 8 | bytes[2]);
    record.type = bytes[3];
    record.data.assign(bytes.begin() + 4, bytes.end() - 1);
    return record;
}

std::uint32_t HexRecordText::baseAddress() const {
    std::uint32_t value = 0;
    for (std::uint8_t b : data) {
        value = value << 8 | b;
    }
    // Data 0x12 0x34 gives 0x12340 as a segment and 0x12340000 as a linear address.
    if (type == kSegmentAddress) {
        return value << 4;
    }
    if (type == kLinearAddress) {
        return value << 16;
    }
    return 0;
}

}  // namespace kxsim
