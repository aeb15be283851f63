/*
 * Takes the answer to one command or frame from the port and returns only for ACK with the
 * expected byte; the second byte is read only after ACK or NAK.
 */
#include "devicelib/transfer/BrailleSystemConfirmation.h"

#include "devicelib/core/error/ProtocolException.h"
#include "devicelib/port/SerialPort.h"
#include "devicelib/transfer/BrailleSystemFrame.h"

namespace ZoDor {

void BrailleSystemConfirmation::confirmCommand(SerialPort& port, std::uint8_t expected,
                                               std::wstring_view prefix,
                                               const DeviceErrorTable& errors) {
    const std::uint8_t first = port.readByte();
    if (first == BrailleSystemFrame::kAck) {
        if (port.readByte() != expected) {
            raise<WrongCommandConfirmedException>({prefix, kWrongCommandText});
        }
        return;
    }
    if (first == BrailleSystemFrame::kNak) {
        raiseDeviceError(port.readByte(), prefix, errors);
    }
    // Just the one byte was taken here, so this call leaves whatever followed it unread.
    raise<ErrorInProtocolException>({prefix, kMissingAckText});
}

}  // namespace ZoDor
