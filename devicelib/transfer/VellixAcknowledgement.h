#pragma once

#include <cstdint>
#include <string_view>

namespace ZoDor {

class SerialPort;

// How a Vellix display answers a command or a block: ACK, or NAK and an error code (see
// VellixErrorTable). For the Vellix file transfer and maintenance strategies. Stateless.
class VellixAcknowledgement {
public:
    static constexpr std::uint8_t kAck = 0x06;
    static constexpr std::uint8_t kNak = 0x15;
    // How many further bytes a display that answers with noise gets to produce its ACK or
    // NAK and code.
    static constexpr int kNoiseBytes = 400;
    static constexpr std::wstring_view kMissingAckText = L" Missing ACK and NAK";

    // Reads the answer. ACK returns; NAK and a code raise the code's exception. Another first
    // byte starts the noise rule: up to 400 more bytes are read one at a time (a read that
    // fails ends the reading); the answer counts when the last of them is ACK, or when the one
    // before the last is NAK (the last is then the code). Otherwise ErrorInProtocolException
    // `prefix` + " Missing ACK and NAK".
    static void waitForAck(SerialPort& port, std::wstring_view prefix);

    // Answers and raises device error `code` (VellixErrorTable::raise).
    [[noreturn]] static void raiseVellixDeviceError(SerialPort& port, std::uint8_t code,
                                                    std::wstring_view prefix);
};

}  // namespace ZoDor
