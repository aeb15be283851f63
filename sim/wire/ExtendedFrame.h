#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kxsim {

// The simulator's own layout of the extended packet:
//   0x79, device-type code, L, command, data (L - 1 bytes), 0x16
// where L counts the command byte and its data.
namespace frame {
inline constexpr std::uint8_t kStart = 0x79;
inline constexpr std::uint8_t kEnd = 0x16;
inline constexpr std::uint8_t kAckCommand = 0x07;
inline constexpr std::uint8_t kAckValue = 0x7E;
inline constexpr std::uint8_t kRefusedValue = 0x15;
// Start, code and L before the command; the end byte after the data.
inline constexpr std::size_t kOverhead = 4;
}  // namespace frame

// An answer frame carrying `data` for `command`. `data` holds at most 254 bytes.
std::vector<std::uint8_t> extendedFrame(std::uint8_t deviceType, std::uint8_t command,
                                        std::span<const std::uint8_t> data);

// The six-byte acknowledgement 0x79, code, 0x02, 0x07, 0x7E, 0x16.
std::vector<std::uint8_t> extendedAck(std::uint8_t deviceType);

// A refused command: as the acknowledgement, with 0x15 in place of 0x7E.
std::vector<std::uint8_t> extendedRefusal(std::uint8_t deviceType);

}  // namespace kxsim
