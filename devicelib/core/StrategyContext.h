#pragma once

#include <cstdint>

namespace ZoDor {

class KestrixDevice;
class SerialPort;

// What a strategy is created with.
struct StrategyContext {
    std::uint8_t deviceType = 0;
    std::uint16_t protocolVersion = 0;  // major in the high byte; 0 = not answered
    KestrixDevice* device = nullptr;    // the owning device (the firmware upload keeps it)
    // The open port, for the strategies that ask the device at once; null: nothing is asked.
    SerialPort* port = nullptr;
    // The maintenance strategies' flag for firmware that did not answer the protocol-version
    // request (set by the selection rule).
    bool noProtocolVersion = false;
};

}  // namespace ZoDor
