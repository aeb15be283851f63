/*
 * Sorts the answer by its first byte and, if that is neither ACK nor NAK, by the end of what
 * follows.
 */
#include "devicelib/transfer/VellixAcknowledgement.h"

#include <vector>

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/port/SerialPort.h"
#include "devicelib/transfer/VellixErrorTable.h"

namespace ZoDor {

void VellixAcknowledgement::raiseVellixDeviceError(SerialPort& port, std::uint8_t code,
                                                   std::wstring_view prefix) {
    VellixErrorTable::raise(port, code, prefix);
}

void VellixAcknowledgement::waitForAck(SerialPort& port, std::wstring_view prefix) {
    // Outside the try block: a failing first read reaches the caller as the port's own exception.
    const std::uint8_t first = port.readByte();
    if (first == kAck) {
        return;
    }
    if (first == kNak) {
        raiseVellixDeviceError(port, port.readByte(), prefix);
    }
    // The first byte is not stored, so it never counts as the NAK before a code.
    std::vector<std::uint8_t> further;
    further.reserve(kNoiseBytes);
    try {
        while (further.size() < static_cast<std::size_t>(kNoiseBytes)) {
            further.push_back(port.readByte());
        }
    } catch (const KxException&) {
        // Nothing more arrived: judge what did.
    }
    if (!further.empty() && further.back() == kAck) {
        return;
    }
    // After a first byte 0x41, the bytes 0x00, 0x15, 0x02 and then silence raise device error 2.
    if (further.size() >= 2 && further[further.size() - 2] == kNak) {
        raiseVellixDeviceError(port, further.back(), prefix);
    }
    raise<ErrorInProtocolException>({prefix, kMissingAckText});
}

}  // namespace ZoDor
