/*
 * Builds whole extended packets, from start byte to end byte: one with free data and the two fixed
 * answers.
 */
#include "sim/wire/ExtendedFrame.h"

#include <stdexcept>

namespace kxsim {

std::vector<std::uint8_t> extendedFrame(std::uint8_t deviceType, std::uint8_t command,
                                        std::span<const std::uint8_t> data) {
    // L is one byte and also counts the command, so 254 data bytes give 255, the largest value it
    // holds; one more would wrap to 0.
    if (data.size() > 254) {
        throw std::length_error("extended frame data longer than 254 bytes");
    }
    std::vector<std::uint8_t> f;
    // The extra 1 is the command byte.
    f.reserve(data.size() + frame::kOverhead + 1);
    f.push_back(frame::kStart);
    f.push_back(deviceType);
    f.push_back(static_cast<std::uint8_t>(data.size() + 1));
    f.push_back(command);
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(frame::kEnd);
    return f;
}

std::vector<std::uint8_t> extendedAck(std::uint8_t deviceType) {
    return {frame::kStart, deviceType, 0x02, frame::kAckCommand, frame::kAckValue, frame::kEnd};
}

std::vector<std::uint8_t> extendedRefusal(std::uint8_t deviceType) {
    return {frame::kStart, deviceType, 0x02, frame::kAckCommand, frame::kRefusedValue, frame::kEnd};
}

}  // namespace kxsim
