#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ZoDor {

class SerialPort;

// The error codes a Vellix display sends after a NAK. Some codes want an answer first: an
// ACK, then for some a protocol reset (0x05 0xFF) or the end byte (0x04), after which the
// code becomes its exception. Immutable data; any thread.
class VellixErrorTable {
public:
    enum class Reply : std::uint8_t {
        None,          // nothing is sent
        Ack,           // ACK
        AckThenReset,  // ACK, then 0x05 0xFF
        AckThenEnd,    // ACK, then 0x04
    };
    using Thrower = void (*)(std::wstring_view prefix, std::wstring_view text);

    struct Row {
        std::uint8_t code;
        Reply reply;
        std::wstring_view text;
        Thrower raise;
    };

    static constexpr std::wstring_view kNoDescription = L" No detailled description available.";

    static std::span<const Row> rows();
    static const Row* find(std::uint8_t code);

    // Sends the reply of `code` on `port`, then throws its exception with `prefix` + text
    // (ErrorInProtocolException with kNoDescription for a code without a row). A failure to
    // send the reply passes on instead.
    [[noreturn]] static void raise(SerialPort& port, std::uint8_t code, std::wstring_view prefix);
};

}  // namespace ZoDor
