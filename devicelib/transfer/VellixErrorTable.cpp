/*
 * Turns an error code from the display into an exception, after sending the answer that the code
 * calls for. The rows tie each code to its reply, its text and a function that throws its
 * exception type, so a further code with one of the existing replies needs only a row. raise looks
 * the row up through find, writes the reply and throws last, since nothing after the throw would
 * run.
 */
#include "devicelib/transfer/VellixErrorTable.h"

#include <cstdlib>

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/port/SerialPort.h"

namespace ZoDor {
namespace {

// Wraps one exception type in a plain function, so that a row can hold it as a Thrower pointer.
template <class E>
void raiseAs(std::wstring_view prefix, std::wstring_view text) {
    ZoDor::raise<E>({prefix, text});
}

using Reply = VellixErrorTable::Reply;
constexpr auto kDevice = &raiseAs<ErrorOnDeviceException>;
constexpr auto kProtocol = &raiseAs<ErrorInProtocolException>;

constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kEnd = 0x04;
constexpr std::uint8_t kReset[2] = {0x05, 0xFF};

constexpr VellixErrorTable::Row kRows[] = {
    {1, Reply::None, L" Watchdog error.", kDevice},
    {2, Reply::None, L" Block Null not readable.", kDevice},
    {3, Reply::None, L" No flash memory found.", kDevice},
    {4, Reply::None, L" Too much defective blocks.", kDevice},
    {5, Reply::None, L" Keyboard buffer overflow.", kDevice},
    {6, Reply::None, L" Parity or framing error.", kDevice},
    {7, Reply::AckThenReset, L" Defective memory block detected. Reset forced.", kDevice},
    {8, Reply::AckThenEnd, L" Not enough memory.", &raiseAs<NotEnoughMemoryException>},
    {9, Reply::Ack, L" Page frame error.", kProtocol},
    {10, Reply::AckThenReset, L" File frame error.", kProtocol},
    {11, Reply::None, L" Unauthorized access to block 0.", kDevice},
    {12, Reply::Ack, L" Maximal number of files loaded.",
     &raiseAs<MaxNumberOfFilesLoadedException>},
    {13, Reply::None, L" Maximal number of Braille Tables loaded.",
     &raiseAs<MaxNumberOfBrailleTablesLoadedException>},
    {14, Reply::Ack, L" File already exists on device.",
     &raiseAs<FileAlreadyExistsOnDeviceException>},
};

}  // namespace

std::span<const VellixErrorTable::Row> VellixErrorTable::rows() { return kRows; }

const VellixErrorTable::Row* VellixErrorTable::find(std::uint8_t code) {
    for (const Row& row : kRows) {
        if (row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

void VellixErrorTable::raise(SerialPort& port, std::uint8_t code, std::wstring_view prefix) {
    const Row* row = find(code);
    if (row == nullptr) {
        raiseAs<ErrorInProtocolException>(prefix, kNoDescription);
        std::abort();  // every thrower throws
    }
    // For code 8 the port gets 0x06 and 0x04 before NotEnoughMemoryException; for code 7 it gets
    // 0x06, 0x05, 0xFF.
    if (row->reply != Reply::None) {
        port.writeByte(kAck);
    }
    if (row->reply == Reply::AckThenReset) {
        port.writeBuffer(kReset, 2);
    } else if (row->reply == Reply::AckThenEnd) {
        port.writeByte(kEnd);
    }
    row->raise(prefix, row->text);
    // The type of a Thrower pointer does not say that the call never returns, so abort keeps the
    // [[noreturn]] promise.
    std::abort();
}

}  // namespace ZoDor
