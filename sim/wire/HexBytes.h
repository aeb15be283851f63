#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kxsim {

// "79 54 01 41 16": two upper-case hex digits per byte, blank-separated.
std::string toHex(std::span<const std::uint8_t> bytes);

// Parses bytes written as hex pairs, with or without blanks, commas, colons or "0x"
// prefixes ("79 54", "0x79,0x54", "7954"). Empty text gives no bytes; anything else that is
// not hex pairs gives nullopt.
std::optional<std::vector<std::uint8_t>> parseHexBytes(std::string_view text);

}  // namespace kxsim
