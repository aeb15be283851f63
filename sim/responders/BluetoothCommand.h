#pragma once

#include "sim/responders/ExtendedCommandSet.h"

namespace kxsim {

// Bluetooth variant query: 0xC1 -> a 16-byte answer frame 0xC1 with 11 data bytes, all 0
// except bit 0 of frame byte 11, set on the Bluetooth variant.
class BluetoothCommand final : public ExtendedCommandSet {
public:
    bool handle(std::uint8_t command, std::span<const std::uint8_t> data,
                DisplayContext& context) override;
};

}  // namespace kxsim
