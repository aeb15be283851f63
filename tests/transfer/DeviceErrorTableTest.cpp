// The device error tables: every code once, through the confirmation rule, with its text and
// its exception; the maintenance copy; the Vellix table and the replies it sends first.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/transfer/BrailleSystemConfirmation.h"
#include "devicelib/transfer/DeviceErrorTable.h"
#include "devicelib/transfer/VellixAcknowledgement.h"
#include "devicelib/transfer/VellixErrorTable.h"
#include "tests/support/ScriptedPort.h"
#include "tests/transfer/TransferFixture.h"

namespace ZoDor {
namespace {

using kxtest::Bytes;
using kxtest::ScriptedPort;

// This prefix names no real method. Finding it at the front of the messages shows that the table
// uses the caller's prefix and adds no name of its own.
constexpr std::wstring_view kPrefix = L"Test::op -- ";

// Stands in for an exception class in the table rows, since a class itself cannot be stored as a
// value and compared.
enum class Kind {
    Protocol,
    Device,
    Exists,
    Cancelled,
    NotFound,
    Folder,
    Memory,
    Files,
    Tables,
};

// The class of a caught exception as a Kind.
Kind kindOf(const KxException& e) {
    // typeid on a reference to a polymorphic object gives the class actually thrown. The
    // comparison is exact, so a class derived from an expected one does not count as a match.
    const std::type_info& t = typeid(e);
    if (t == typeid(ErrorInProtocolException)) return Kind::Protocol;
    if (t == typeid(ErrorOnDeviceException)) return Kind::Device;
    if (t == typeid(FileAlreadyExistsOnDeviceException)) return Kind::Exists;
    if (t == typeid(TransmissionCanceledByUserException)) return Kind::Cancelled;
    if (t == typeid(FileNotFoundOnDeviceException)) return Kind::NotFound;
    if (t == typeid(CannotChangeToDirectoryException)) return Kind::Folder;
    if (t == typeid(NotEnoughMemoryException)) return Kind::Memory;
    if (t == typeid(MaxNumberOfFilesLoadedException)) return Kind::Files;
    if (t == typeid(MaxNumberOfBrailleTablesLoadedException)) return Kind::Tables;
    // A class outside the list marks the test as failed. The value returned after that is there
    // just to complete the function and cannot make the test pass.
    ADD_FAILURE() << "unexpected exception class " << t.name();
    return Kind::Protocol;
}

struct Caught {
    Kind kind;
    std::wstring message;
};

// Runs the call and keeps the class and text of what it throws, copied out before the exception
// object is gone. Exceptions that are not a KxException pass through to the test framework.
Caught caught(const std::function<void()>& call) {
    try {
        call();
    } catch (const KxException& e) {
        return {kindOf(e), e.getMessage()};
    }
    ADD_FAILURE() << "nothing thrown";
    return {Kind::Protocol, L""};
}

struct CodeCase {
    std::uint8_t code;
    std::wstring text;
    Kind kind;
};

// The leading space and the spelling are part of the compared text. Because the prefix also ends
// in a space, the full message has two spaces after the dashes.
const std::wstring kNone = L" No detailled description available.";

// Holds the codes 1 to 29 and some outside them. 25, 27 and 28 lie inside the range but have no
// text of their own, so they are treated like an unknown code. 0x80 and 255 have the top bit set
// and would turn negative in a signed byte.
const std::vector<CodeCase> kFileTransferCodes = {
    {1, L"Invalid package size.", Kind::Protocol},
    {2, L"Missing BEGIN_OF_FILE marker.", Kind::Protocol},
    {3, L"Missing END_OF_FILE marker.", Kind::Protocol},
    {4, L"Missing file attribute flag byte.", Kind::Protocol},
    {5, L"Missing start of file data marker.", Kind::Protocol},
    {6, L"Missing GET_FILE command.", Kind::Protocol},
    {7, L"Missing DELETE_FILE command.", Kind::Protocol},
    {8, L"Missing RENAME_FILE command.", Kind::Protocol},
    {9, L"Cannot open temp file.", Kind::Device},
    {10, L"Cannot close temp file.", Kind::Device},
    {11, L"Cannot rename temp file.", Kind::Device},
    {12, L"Cannot delete temp file.", Kind::Device},
    {13, L"Cannot open requested file.", Kind::Device},
    {14, L"Cannot write to file.", Kind::Device},
    {15, L"Cannot delete requested file.", Kind::Device},
    {16, L"Cannot rename requested file.", Kind::Device},
    {17, L"Cannot retrieve disk info.", Kind::Device},
    {18, L"Page frame error.", Kind::Protocol},
    {19, L"File already exists on device", Kind::Exists},
    {20, L"Connection timeout.", Kind::Protocol},
    {21, L" Editor is open.", Kind::Device},
    {22, L"Buffer overflow.", Kind::Protocol},
    {23, L"Transmission canceled by user (PC side).", Kind::Cancelled},
    {24, L"File not found on device.", Kind::NotFound},
    {25, kNone, Kind::Protocol},
    {26, L"Wrong command confirmed (Wrong ACK).", Kind::Device},
    {27, kNone, Kind::Protocol},
    {28, kNone, Kind::Protocol},
    {29, L"invalid folder specified.", Kind::Folder},
    {0, kNone, Kind::Protocol},
    {30, kNone, Kind::Protocol},
    {0x80, kNone, Kind::Protocol},
    {255, kNone, Kind::Protocol},
};

TEST(DeviceErrorTable, EveryCodeThroughTheConfirmation) {
    for (const CodeCase& c : kFileTransferCodes) {
        SCOPED_TRACE(static_cast<int>(c.code));
        ScriptedPort port;
        // A refusal is the NAK 0x15 followed by one code byte.
        port.queue({0x15, c.code});
        const Caught e =
            caught([&] { BrailleSystemConfirmation::confirmCommand(port, 0x03, kPrefix); });
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.message, std::wstring(kPrefix) + c.text);
        // Both bytes must have been read. A code left in the port would be taken for the start of
        // the next answer.
        EXPECT_EQ(port.pending(), 0U);
        EXPECT_TRUE(port.written().empty());  // the sender of the command only reads
    }
}

TEST(DeviceErrorTable, TheMaintenanceCopyEndsAtCode26) {
    for (const CodeCase& c : kFileTransferCodes) {
        SCOPED_TRACE(static_cast<int>(c.code));
        // Among these rows the limit matters for 29 alone: confirmCommand gives it the folder
        // exception, while the maintenance table treats it as unknown. 27, 28 and the codes from
        // 30 up have no text in either table.
        const bool beyond = c.code > 26;
        const Caught e =
            caught([&] { DeviceErrorTable::maintenance().raise(c.code, L"Maintenance::op -- "); });
        EXPECT_EQ(e.kind, beyond ? Kind::Protocol : c.kind);
        EXPECT_EQ(e.message, L"Maintenance::op -- " + (beyond ? kNone : c.text));
    }
}

TEST(BrailleSystemConfirmation, AnswersOtherThanTheExpectedOne) {
    struct Case {
        const char* what;
        Bytes answer;
        Kind kind;  // Protocol for "Missing ACK and NAK", Device for the wrong command
        std::wstring text;
    };
    // The command under test is 0x03. An ACK followed by another byte is a wrong echo, whereas a
    // first byte that is neither ACK nor NAK is a protocol error, even when it equals the command,
    // as in {0x03, 0x03}.
    const Case cases[] = {
        {"another command echoed", {0x06, 0x21}, Kind::Device, L" Wrong command byte received."},
        {"SYNC where the command belongs",
         {0x06, 0x16},
         Kind::Device,
         L" Wrong command byte received."},
        {"no ACK", {0x03, 0x03}, Kind::Protocol, L" Missing ACK and NAK"},
        {"USB-HID silence reads as 0", {0x00}, Kind::Protocol, L" Missing ACK and NAK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new port per case keeps unread bytes away from the next one, for example the second
        // 0x03 of the third row.
        ScriptedPort port;
        port.queue(c.answer);
        try {
            BrailleSystemConfirmation::confirmCommand(port, 0x03, kPrefix);
            ADD_FAILURE() << "accepted";
        } catch (const WrongCommandConfirmedException& e) {
            // The handler that runs shows the class that was thrown, and the row must agree with
            // it. The wrong command has its own class here, which kindOf does not know, so caught
            // cannot be used.
            EXPECT_EQ(c.kind, Kind::Device);
            EXPECT_EQ(e.getMessage(), std::wstring(kPrefix) + c.text);
        } catch (const ErrorInProtocolException& e) {
            EXPECT_EQ(c.kind, Kind::Protocol);
            EXPECT_EQ(e.getMessage(), std::wstring(kPrefix) + c.text);
        }
    }
}

TEST(BrailleSystemConfirmation, TheExpectedEchoPasses) {
    ScriptedPort port;
    // Two answers wait in one queue. Both calls pass and nothing is left over, so a confirmation
    // takes exactly two bytes and does not read ahead into the next one.
    port.queue({0x06, 0x25, 0x06, 0x16});
    BrailleSystemConfirmation::confirmCommand(port, 0x25, kPrefix);
    BrailleSystemConfirmation::confirmCommand(port, 0x16, kPrefix);
    EXPECT_EQ(port.pending(), 0U);
}

TEST(BrailleSystemConfirmation, AComPortThatHearsNothingPassesItsReadError) {
    ScriptedPort port(ScriptedPort::Semantics::Com);
    // Nothing is queued, so the first read fails. The read error reaches the caller as it is and
    // is not turned into " Missing ACK and NAK", which a silent USB-HID line gives in the test
    // above.
    EXPECT_THROW(BrailleSystemConfirmation::confirmCommand(port, 0x03, kPrefix),
                 CannotReadFromPortException);
}

struct VellixCase {
    std::uint8_t code;
    Bytes reply;  // what the PC sends before it raises
    std::wstring text;
    Kind kind;
};

// The replies depend on the code: 7 and 10 send three bytes, 8 sends two, 9, 12 and 14 send a
// single ACK, and the other rows send nothing. Codes of a similar kind can differ: 12 is
// acknowledged and 13 is not.
const std::vector<VellixCase> kVellixCodes = {
    {1, {}, L" Watchdog error.", Kind::Device},
    {2, {}, L" Block Null not readable.", Kind::Device},
    {3, {}, L" No flash memory found.", Kind::Device},
    {4, {}, L" Too much defective blocks.", Kind::Device},
    {5, {}, L" Keyboard buffer overflow.", Kind::Device},
    {6, {}, L" Parity or framing error.", Kind::Device},
    {7, {0x06, 0x05, 0xFF}, L" Defective memory block detected. Reset forced.", Kind::Device},
    {8, {0x06, 0x04}, L" Not enough memory.", Kind::Memory},
    {9, {0x06}, L" Page frame error.", Kind::Protocol},
    {10, {0x06, 0x05, 0xFF}, L" File frame error.", Kind::Protocol},
    {11, {}, L" Unauthorized access to block 0.", Kind::Device},
    {12, {0x06}, L" Maximal number of files loaded.", Kind::Files},
    {13, {}, L" Maximal number of Braille Tables loaded.", Kind::Tables},
    {14, {0x06}, L" File already exists on device.", Kind::Exists},
    {0, {}, kNone, Kind::Protocol},
    {15, {}, kNone, Kind::Protocol},
    {255, {}, kNone, Kind::Protocol},
};

TEST(VellixErrorTable, EveryCodeWithTheRepliesSentFirst) {
    for (const VellixCase& c : kVellixCodes) {
        SCOPED_TRACE(static_cast<int>(c.code));
        ScriptedPort port;
        port.queue({0x15, c.code});
        // Going through waitForAck covers the reading of the NAK and its code as well as the
        // table.
        const Caught e = caught([&] { VellixAcknowledgement::waitForAck(port, kPrefix); });
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.message, std::wstring(kPrefix) + c.text);
        // The call has ended with an exception by now, so the bytes found here were sent before it
        // was raised. The comparison is exact, so an additional reply byte fails too.
        EXPECT_EQ(port.written(), c.reply);
    }
}

TEST(VellixAcknowledgement, NoiseBeforeTheAnswer) {
    struct Case {
        const char* what;
        Bytes answer;
        bool accepted;
        // 0 marks a refusal in which no code arrived; the test then expects the protocol error.
        std::uint8_t code;  // when refused by a code
    };
    const Case cases[] = {
        {"ACK", {0x06}, true, 0},
        {"noise, then ACK", {0x41, 0x42, 0x06}, true, 0},
        {"noise, then NAK and a code", {0x41, 0x42, 0x15, 0x0C}, false, 12},
        {"noise only", {0x41, 0x42, 0x43}, false, 0},
        {"one noise byte, nothing more", {0x41}, false, 0},
        {"noise ending in NAK without code", {0x41, 0x15}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With COM semantics the port raises a read error when its bytes run out. waitForAck turns
        // it into " Missing ACK and NAK" after noise, unlike confirmCommand, which lets the read
        // error through.
        ScriptedPort port(ScriptedPort::Semantics::Com);
        port.queue(c.answer);
        if (c.accepted) {
            VellixAcknowledgement::waitForAck(port, kPrefix);
            continue;
        }
        if (c.code != 0) {
            EXPECT_THROW(VellixAcknowledgement::waitForAck(port, kPrefix),
                         MaxNumberOfFilesLoadedException);
            // Code 12 is answered with a single ACK, just as without noise. The skipped bytes 0x41
            // and 0x42 cause no reply.
            EXPECT_EQ(port.written(), Bytes{0x06});
        } else {
            EXPECT_EQ(kxtest::thrownMessage<ErrorInProtocolException>(
                          [&] { VellixAcknowledgement::waitForAck(port, kPrefix); }),
                      std::wstring(kPrefix) + L" Missing ACK and NAK");
        }
    }
}

TEST(VellixAcknowledgement, ReadsAtMost400NoiseBytes) {
    ScriptedPort port(ScriptedPort::Semantics::Com);
    Bytes noise(401, 0x41);
    noise.push_back(0x06);  // too late: the 402nd byte
    port.queue(noise);
    EXPECT_THROW(VellixAcknowledgement::waitForAck(port, kPrefix), ErrorInProtocolException);
    // Of the 402 queued bytes 401 were read, and the one left is the ACK. The limit keeps a line
    // that sends endless noise from holding the PC in this loop.
    EXPECT_EQ(port.pending(), 1U);
}

}  // namespace
}  // namespace ZoDor
