#pragma once

#include <cstdint>

namespace kxsim {

// The display's own serial line, the one behind a USB serial bridge: the rate it listens and
// answers at. Bytes sent at another rate do not reach it, and its answers do not reach a PC
// that listens at another rate (a UART sees only framing errors then).
//
// A display that was told to switch to a faster rate and then hears nothing at that rate for
// kFallBackMs goes back to 19200 by itself, so that a PC that lost it can find it again.
struct SerialLine {
    static constexpr std::uint32_t kNormalRate = 19200;
    static constexpr std::uint32_t kFallBackMs = 1000;

    std::uint32_t rate = kNormalRate;
    std::uint32_t switchedAtTick = 0;
    bool awaitingFirstByte = false;
    unsigned switches = 0;  // speed changes since the start, for tests

    void switchTo(std::uint32_t newRate, std::uint32_t nowTick) {
        rate = newRate;
        switchedAtTick = nowTick;
        awaitingFirstByte = newRate != kNormalRate;
        ++switches;
    }

    // Whether bytes that the PC sent at `senderRate` at `nowTick` reach the display.
    bool hears(std::uint32_t senderRate, std::uint32_t nowTick) {
        if (awaitingFirstByte && nowTick - switchedAtTick >= kFallBackMs) {
            rate = kNormalRate;
            awaitingFirstByte = false;
        }
        if (senderRate != rate) {
            return false;
        }
        awaitingFirstByte = false;
        return true;
    }
};

}  // namespace kxsim
