#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kxsim {

// One Intel HEX record as a display's loader reads it: ":", then hexadecimal digit pairs for
// the length LL, the address (two bytes), the type, LL data bytes and the checksum, which
// makes all bytes sum to 0 modulo 256. Written for the simulator, from the loader's side.
struct HexRecordText {
    static constexpr std::uint8_t kData = 0x00;
    static constexpr std::uint8_t kEndOfFile = 0x01;
    static constexpr std::uint8_t kSegmentAddress = 0x02;
    static constexpr std::uint8_t kLinearAddress = 0x04;

    std::uint8_t type = 0;
    std::uint16_t address = 0;
    std::vector<std::uint8_t> data;

    // The number of characters of a record whose first three are `start` (":" and the two
    // digits of the length); none when they are not that.
    static std::optional<std::size_t> lengthFrom(std::uint8_t colon, std::uint8_t high,
                                                 std::uint8_t low);

    // The record in `text` (exactly one record, without line ends); none when it is not a
    // well-formed record with a right checksum.
    static std::optional<HexRecordText> parse(std::span<const std::uint8_t> text);

    // The base address an address record sets (segment: value * 16, linear: value << 16).
    std::uint32_t baseAddress() const;
};

}  // namespace kxsim
