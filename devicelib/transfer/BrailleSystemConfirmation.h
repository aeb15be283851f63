#pragma once

#include <cstdint>
#include <string_view>

#include "devicelib/transfer/DeviceErrorTable.h"

namespace ZoDor {

class SerialPort;

// The confirmation rule of the BrailleSystem protocols, for the file transfer and the
// maintenance strategies alike. After every command byte and every frame the sender reads
//
//   ACK, expected byte  -> success;
//   ACK, another byte   -> WrongCommandConfirmedException " Wrong command byte received.";
//   NAK, error code     -> the exception of the code in `errors`;
//   anything else       -> ErrorInProtocolException " Missing ACK and NAK".
//
// Messages begin with `prefix`. A COM port that receives nothing in time throws its own read
// error, which passes through; on USB-HID nothing reads as the byte 0, which is "anything
// else". Stateless.
class BrailleSystemConfirmation {
public:
    static constexpr std::wstring_view kWrongCommandText = L" Wrong command byte received.";
    static constexpr std::wstring_view kMissingAckText = L" Missing ACK and NAK";

    static void confirmCommand(SerialPort& port, std::uint8_t expected, std::wstring_view prefix,
                               const DeviceErrorTable& errors = DeviceErrorTable::fileTransfer());

    // The exception of device error `code`, with `prefix`.
    [[noreturn]] static void raiseDeviceError(
        std::uint8_t code, std::wstring_view prefix,
        const DeviceErrorTable& errors = DeviceErrorTable::fileTransfer()) {
        errors.raise(code, prefix);
    }
};

}  // namespace ZoDor
