// The device-service commands of the DiRevAz and Qdx families (Bluetooth PIN, battery, battery
// test mode, clock) and the mass-storage lock of DiRevAz version 103, byte for byte against a
// scripted device.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "devicelib/core/error/Exceptions.h"
#include "tests/maintenance/MaintenanceFixture.h"

namespace ZoDor {
namespace {

using kxtest::acknowledgement;
using kxtest::Bytes;
using kxtest::concat;
using kxtest::Maintenance;
using kxtest::make;
using kxtest::nameOf;
using kxtest::packet;
using kxtest::ScriptedDevice;
using kxtest::ScriptedPort;
using Semantics = ScriptedPort::Semantics;

// The families that send these commands, with the code they address and the class name their
// messages begin with; the bytes are the same.
struct Family {
    // Passed to make for a fresh strategy object and to nameOf for the trace text.
    Maintenance strategy;
    // Second byte of request and answer frames alike, so it goes into packet as well as into the
    // acknowledgement a case scripts.
    std::uint8_t code;
    // Ends in the two colons, so a test appends method name and text directly. DiRevAz103 has the
    // plain DiRevAz name here because its failures in these commands are reported under that name;
    // its mass-storage commands report under another one.
    std::wstring className;
};
// Tests that loop over this table expect the same bytes and texts from each entry apart from code
// and class name. A family that differs in one command has to be skipped inside the loop, as
// AcknowledgedCommands does for the Qdx clock.
const Family kFamilies[] = {
    {Maintenance::DiRevAz, kxtest::kDiRevAzCode, L"DiRevAzMaintenanceStrategy::"},
    {Maintenance::DiRevAz103, kxtest::kDiRevAzCode, L"DiRevAzMaintenanceStrategy::"},
    {Maintenance::Qdx, kxtest::kQdxCode, L"QdxMaintenanceStrategy::"},
};

// The first operand is made a std::string so that + joins text, and the result can be extended by
// the caller, which AcknowledgedCommands uses to add the outcome.
std::string traceOf(const Family& f, const char* what) {
    return std::string(nameOf(f.strategy)) + ": " + what;
}

// An answer whose bytes 3 and 4 are not the acknowledgement's.
Bytes notAcknowledged(std::uint8_t code) { return {0x79, code, 0x02, 0x15, 0x7E, 0x16}; }

using ServiceCommands = kxtest::MaintenanceTest;

// A PIN travels as one checksum byte followed by the low byte of each character. The checksum
// brings the sum of the PIN bytes to a multiple of 256: for "1234" the bytes add up to 0x31 + 0x32
// + 0x33 + 0x34 = 0xCA, and 0x100 - 0xCA = 0x36.
TEST_F(ServiceCommands, PinsAreSentWithTheirChecksum) {
    struct Case {
        const char* what;
        // A std::wstring, so that a case can hold a NUL inside the text: the one built with length
        // 5 keeps "12", the NUL and "34", yet just the two characters before the NUL are expected
        // on the wire.
        std::wstring pin;
        Bytes data;  // checksum and PIN bytes
    };
    // 40 * 0x37 is 2200, which leaves 152 modulo 256, so the checksum is 256 - 152 = 104 (0x68).
    // The formula holds for this sum; for a sum divisible by 256 the cast would be what turns
    // 0x100 into 0.
    const auto sevens = static_cast<std::uint8_t>(0x100 - (40 * '7') % 256);
    const Case cases[] = {
        {"four digits", L"1234", {0x36, '1', '2', '3', '4'}},
        // The bytes add up to 0x100: the checksum is 0.
        {"bytes adding up to 256", L"\u0080\u0080", {0x00, 0x80, 0x80}},
        {"each character as its low byte", L"\u0141A", {0x7E, 0x41, 0x41}},
        // 0x79, code, 0x02, 0x46, 0x00, 0x16.
        {"empty", L"", {0x00}},
        {"ends at its first NUL",
         std::wstring(L"12\0"
                      L"34",
                      5),
         {0x9D, '1', '2'}},
        {"40 characters", std::wstring(40, L'7'), concat({{sevens}, Bytes(40, '7')})},
        // The length byte is then 42.
        {"41 characters are cut to 40", std::wstring(41, L'7'), concat({{sevens}, Bytes(40, '7')})},
    };
    for (const Family& f : kFamilies) {
        for (const Case& c : cases) {
            SCOPED_TRACE(traceOf(f, c.what));
            ScriptedDevice device;
            // The script compares the whole frame, so a wrong checksum, a character too many and a
            // wrong length byte would each show up here.
            device.expect(packet(f.code, 0x46, c.data), acknowledgement(f.code));
            make(f.strategy)->setBluetoothPin(device.port, c.pin);
            device.expectDone();
            EXPECT_EQ(device.port.clears(), 2);  // before the request and after the answer
        }
    }
    // Pins down the packet helper itself, since the cases above rely on it for the length byte.
    // That byte counts the command, the checksum and the PIN but not the closing 0x16: 1 + 1 + 40
    // = 42.
    EXPECT_EQ(packet(0x54, 0x46, concat({{sevens}, Bytes(40, '7')}))[2], 42);
}

// Positions count from 0, so the bytes looked at are the fourth and fifth of the answer, 0x07 and
// 0x7E. Start byte, device code, length and end byte do not matter, which the case with zeros
// around the pair shows.
TEST_F(ServiceCommands, OnlyBytesThreeAndFourAcknowledgeAPin) {
    struct Case {
        const char* what;
        Semantics semantics;
        // The refusing answer still has 0x7E in byte 4 and differs in byte 3 alone, so a check of
        // byte 4 by itself would let it pass. The two Hid answers stop before byte 4.
        Bytes answer;
        bool accepted;
    };
    const Case cases[] = {
        {"the acknowledgement", Semantics::Com, acknowledgement(0x54), true},
        {"other bytes around 0x07 0x7E",
         Semantics::Com,
         {0x00, 0x00, 0x00, 0x07, 0x7E, 0x00},
         true},
        {"another answer", Semantics::Com, notAcknowledged(0x54), false},
        {"five bytes", Semantics::Hid, {0x79, 0x54, 0x02, 0x07}, false},
        {"nothing", Semantics::Hid, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDevice device(c.semantics);
        device.expect(packet(0x54, 0x46, {0x9D, '1', '2'}), c.answer);
        auto strategy = make(Maintenance::DiRevAz);
        if (c.accepted) {
            strategy->setBluetoothPin(device.port, L"12");
        } else {
            // Both the exception class and the exact text are part of the expectation, so
            // rewording the message in the strategy means changing it here too.
            EXPECT_EQ(kxtest::messageChecked([&] { strategy->setBluetoothPin(device.port, L"12"); },
                                             &kxtest::isA<ErrorOnSettingBluetoothPin>),
                      L"DiRevAzMaintenanceStrategy::setBluetoothPin -- Not ACK for setting "
                      L"bluetooth pin received.");
        }
        device.expectDone();
        // Holds for a refused PIN as well: the input is cleared a second time before the exception
        // leaves the method.
        EXPECT_EQ(device.port.clears(), 2);
    }
}

// The answer carries the PIN without a checksum. Its length byte counts the command and the PIN
// bytes, so 0x05 stands for 0x47 and four digits, and 0x01 for an empty PIN.
TEST_F(ServiceCommands, PinsAreRead) {
    struct Case {
        const char* what;
        Semantics semantics;
        Bytes answer;
        // Counted in wide characters with the terminating NUL included: "1234" needs 5. With 4 the
        // PIN is not cut short; the buffer ends up as an empty string and no exception is thrown.
        std::size_t capacity;
        // Empty in the failing cases too, so a caller that catches the exception finds a
        // terminated string and not its old content.
        std::wstring pin;      // what the buffer holds afterwards
        // A header that is too short or has another device code or command gives the "Wrong
        // answer-" text. "Wrong size." is for a matching header whose length is 0 or whose
        // announced bytes do not arrive.
        const wchar_t* error;  // null: no failure
    };
    const Bytes pin1234 = {0x79, 0x54, 0x05, 0x47, '1', '2', '3', '4', 0x16};
    const Case cases[] = {
        {"a PIN", Semantics::Com, pin1234, 10, L"1234", nullptr},
        {"a PIN that just fits", Semantics::Com, pin1234, 5, L"1234", nullptr},
        {"a PIN that does not fit", Semantics::Com, pin1234, 4, L"", nullptr},
        {"bytes widened one to one",
         Semantics::Com,
         {0x79, 0x54, 0x03, 0x47, 0xE4, 0x80, 0x16},
         4,
         L"\u00e4\u0080",
         nullptr},
        {"an empty PIN", Semantics::Com, {0x79, 0x54, 0x01, 0x47, 0x16}, 4, L"", nullptr},
        {"a length of 0",
         Semantics::Com,
         {0x79, 0x54, 0x00, 0x47},
         10,
         L"",
         L"Error in protocol. Wrong size."},
        {"a PIN frame that ends early",
         Semantics::Hid,
         {0x79, 0x54, 0x05, 0x47, '1', '2'},
         10,
         L"",
         L"Error in protocol. Wrong size."},
        {"another command answered",
         Semantics::Com,
         {0x79, 0x54, 0x05, 0x46, '1', '2', '3', '4'},
         10,
         L"",
         L"Error in protocol. Wrong answer-"},
        {"another device type",
         Semantics::Com,
         {0x79, 0x55, 0x05, 0x47, '1', '2', '3', '4'},
         10,
         L"",
         L"Error in protocol. Wrong answer-"},
        {"a short header",
         Semantics::Hid,
         {0x79, 0x54, 0x05},
         10,
         L"",
         L"Error in protocol. Wrong answer-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDevice device(c.semantics);
        device.expect(packet(0x54, 0x47), c.answer);
        // Filled with X so that a buffer left untouched cannot pass for the empty string expected
        // after a failure or a PIN that does not fit.
        std::wstring buffer(c.capacity, L'X');
        auto strategy = make(Maintenance::DiRevAz);
        const auto read = [&] {
            strategy->getBluetoothPin(device.port, buffer.data(), c.capacity);
        };
        if (c.error == nullptr) {
            read();
        } else {
            EXPECT_EQ(kxtest::messageChecked(read, &kxtest::isA<ErrorOnReceivingBluetoothPin>),
                      std::wstring(L"DiRevAzMaintenanceStrategy::getBluetoothPin -- ") + c.error);
        }
        // Going through c_str() compares up to the first NUL. Comparing buffer itself would
        // include the leftover X characters behind it, because its size stays at the capacity.
        EXPECT_EQ(std::wstring(buffer.c_str()), c.pin);
        device.expectDone();
    }
}

TEST_F(ServiceCommands, QdxPinsComeTheSameWay) {
    ScriptedDevice device;
    device.expect(packet(0x81, 0x47), {0x79, 0x81, 0x03, 0x47, '4', '2', 0x16});
    // Seven X and the NUL fill the eight places. Without a terminator written after the two digits
    // the result would read "42XXXXX".
    wchar_t buffer[8] = L"XXXXXXX";
    make(Maintenance::Qdx)->getBluetoothPin(device.port, buffer, 8);
    EXPECT_EQ(std::wstring(buffer), L"42");
    device.expectDone();
}

// The length byte counts the command but not the end byte, so it equals the number of bytes that
// follow the four-byte header: 0x08 for seven values and 0x16. In the case that ends early 0x0A
// announces ten such bytes and eight come, which is refused.
TEST_F(ServiceCommands, BatteryInformation) {
    struct Case {
        const char* what;
        Semantics semantics;
        Bytes answer;
        const wchar_t* error;  // null: the record is filled
    };
    // Seven different values, so that a swapped or shifted field changes the decoded record.
    const Bytes seven = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    const Case cases[] = {
        {"seven bytes and the end", Semantics::Com,
         concat({{0x79, 0x54, 0x08, 0x42}, seven, {0x16}}), nullptr},
        {"a frame of 17 bytes", Semantics::Com,
         concat({{0x79, 0x54, 0x11, 0x42}, seven, Bytes(9, 0xAA), {0x16}}), nullptr},
        // Taken whatever the length byte says.
        {"17 bytes of a longer frame", Semantics::Hid,
         concat({{0x79, 0x54, 0x20, 0x42}, seven, Bytes(9, 0xAA), {0x16}}), nullptr},
        {"17 bytes after a shorter length", Semantics::Com,
         concat({{0x79, 0x54, 0x09, 0x42}, seven, Bytes(9, 0xAA), {0x16}}), nullptr},
        {"fewer than seven bytes",
         Semantics::Com,
         {0x79, 0x54, 0x05, 0x42, 1, 2, 3, 4, 0x16},
         L"Error in protocol. Wrong frame size."},
        {"a frame that ends early", Semantics::Hid,
         concat({{0x79, 0x54, 0x0A, 0x42}, seven, {0x16}}),
         L"Error in protocol. Wrong frame size."},
        {"another command answered", Semantics::Com,
         concat({{0x79, 0x54, 0x08, 0x43}, seven, {0x16}}), L"Error in protocol. Wrong answer."},
        {"no answer", Semantics::Hid, {}, L"Error in protocol. Wrong answer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDevice device(c.semantics);
        device.expect(packet(0x54, 0x42), c.answer);
        BatteryInfo info;
        auto strategy = make(Maintenance::DiRevAz);
        if (c.error == nullptr) {
            strategy->requestBatteryInfo(device.port, &info);
            // The first two fields take two bytes each, high byte first: 0x01, 0x02 become 0x0102.
            // The remaining three take one byte each, and the filler 0xAA of the longer frames
            // must not reach the record.
            EXPECT_EQ(info, (BatteryInfo{0x0102, 0x0304, 5, 6, 7}));
        } else {
            EXPECT_EQ(
                kxtest::messageChecked([&] { strategy->requestBatteryInfo(device.port, &info); },
                                       &kxtest::isA<ErrorOnReceivingBatteryInfo>),
                std::wstring(L"DiRevAzMaintenanceStrategy::requestBatteryInfo -- ") + c.error);
        }
        device.expectDone();
    }
}

// The null pointer is refused before the port is touched: no request is written and the input is
// not cleared. A plain ScriptedPort is enough, as there is no exchange to script.
TEST_F(ServiceCommands, BatteryInformationNeedsARecord) {
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(nameOf(f.strategy));
        ScriptedPort port;
        EXPECT_EQ(
            kxtest::messageChecked([&] { make(f.strategy)->requestBatteryInfo(port, nullptr); },
                                   &kxtest::isA<ErrorOnReceivingBatteryInfo>),
            f.className + L"requestBatteryInfo -- Error in parameter.");
        EXPECT_TRUE(port.written().empty());
        EXPECT_EQ(port.clears(), 0);
    }
}

// The commands that only want the acknowledgement: a wrong answer is each one's failure, with
// the input cleared after it either way.
TEST_F(ServiceCommands, AcknowledgedCommands) {
    struct Command {
        const char* what;
        Bytes data;
        std::uint8_t byte;
        // Takes strategy and port as arguments because the loop below makes new ones for each run,
        // while the table is built once.
        std::function<void(DeviceMaintenanceStrategy&, SerialPort&)> call;
        kxtest::ClassCheck failure;
        // Starts at the method name; the class name of the family is put in front when the message
        // is compared.
        std::wstring failureText;
    };
    DeviceDateTime date;
    // 2025 is 0x07E9, so its two bytes differ and their order shows in the request as 0xE9, 0x07.
    // The other fields all have different values, which exposes any two that change places.
    date.year = 2025;
    date.month = 12;
    date.day = 31;
    date.hour = 23;
    date.minute = 59;
    date.second = 58;
    const Command commands[] = {
        {"battery test mode",
         {},
         0x43,
         [](DeviceMaintenanceStrategy& s, SerialPort& p) { s.startBatteryTestMode(p); },
         &kxtest::isA<ErrorStartingBatteryTestMode>,
         L"startBatteryTestMode -- No ACK for starting battery test mode received."},
        // The year goes low byte first.
        {"set clock",
         {0xE9, 0x07, 12, 31, 23, 59, 58},
         0x44,
         [date](DeviceMaintenanceStrategy& s, SerialPort& p) { s.setRealTimeClock(p, date); },
         &kxtest::isA<ErrorOnSettingDateTime>,
         L"setRealTimeClock -- No ACK for setting date and time received."},
    };
    for (const Family& f : kFamilies) {
        for (const Command& c : commands) {
            if (f.strategy == Maintenance::Qdx && c.byte == 0x44) {
                continue;  // the Qdx family has no clock
            }
            // Each run gets its own device and strategy, so a refusal cannot influence the next
            // expectation.
            for (bool acknowledged : {true, false}) {
                SCOPED_TRACE(traceOf(f, c.what) + (acknowledged ? " acknowledged" : " refused"));
                ScriptedDevice device;
                device.expect(packet(f.code, c.byte, c.data),
                              acknowledged ? acknowledgement(f.code) : notAcknowledged(f.code));
                auto strategy = make(f.strategy);
                if (acknowledged) {
                    c.call(*strategy, device.port);
                } else {
                    EXPECT_EQ(
                        kxtest::messageChecked([&] { c.call(*strategy, device.port); }, c.failure),
                        f.className + c.failureText);
                }
                device.expectDone();
                EXPECT_EQ(device.port.clears(), 2);
            }
        }
    }
}

// The answer has a fixed form of twelve bytes: four header bytes, seven for the date and one last
// byte whose value is not looked at but which has to be there. Code, length 0x08 and command must
// match exactly.
TEST_F(ServiceCommands, TheClockIsRead) {
    struct Case {
        const char* what;
        Semantics semantics;
        Bytes answer;
        bool valid;
    };
    // 0x07, 0xE9 is 2025. The request of setRealTimeClock has these two bytes the other way round,
    // so the two directions cannot share one conversion of the year.
    const Bytes date = {0x07, 0xE9, 12, 31, 23, 59, 58};  // the year high byte first
    const Case cases[] = {
        {"a date", Semantics::Com, concat({{0x79, 0x54, 0x08, 0x45}, date, {0x16}}), true},
        {"any last byte", Semantics::Com, concat({{0x79, 0x54, 0x08, 0x45}, date, {0x00}}), true},
        {"another length", Semantics::Com, concat({{0x79, 0x54, 0x07, 0x45}, date, {0x16}}), false},
        {"another command", Semantics::Com, concat({{0x79, 0x54, 0x08, 0x44}, date, {0x16}}),
         false},
        {"another device type", Semantics::Com, concat({{0x79, 0x55, 0x08, 0x45}, date, {0x16}}),
         false},
        {"eleven bytes", Semantics::Hid, concat({{0x79, 0x54, 0x08, 0x45}, date}), false},
    };
    for (Maintenance m : {Maintenance::DiRevAz, Maintenance::DiRevAz103}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nameOf(m)) + ": " + c.what);
            ScriptedDevice device(c.semantics);
            device.expect(packet(0x54, 0x45), c.answer);
            // Starts with values that are neither zero nor those of the answer, so fields that are
            // overwritten, emptied or left alone can be told apart afterwards.
            DeviceDateTime read{1999, 1, 2, 3, 4, 5};
            auto strategy = make(m);
            if (c.valid) {
                strategy->getRealTimeClock(device.port, &read);
                EXPECT_EQ(read, (DeviceDateTime{2025, 12, 31, 23, 59, 58}));
            } else {
                EXPECT_EQ(
                    kxtest::messageChecked([&] { strategy->getRealTimeClock(device.port, &read); },
                                           &kxtest::isA<ErrorOnReceivingDateTime>),
                    L"DiRevAzMaintenanceStrategy::getRealTimeClock -- Error in protocol. "
                    L"Invalid answer.");
                // Year, month and day are emptied before the request; the time stays.
                EXPECT_EQ(read, (DeviceDateTime{0, 0, 0, 3, 4, 5}));
            }
            device.expectDone();
        }
    }
}

// A null record is handled differently here than by requestBatteryInfo: the call returns quietly
// instead of throwing. Qdx is included although it has no clock, since the method can still be
// called on it.
TEST_F(ServiceCommands, TheClockWithoutARecordIsNotAsked) {
    for (Maintenance m : {Maintenance::DiRevAz, Maintenance::DiRevAz103, Maintenance::Qdx}) {
        SCOPED_TRACE(nameOf(m));
        ScriptedPort port;
        make(m)->getRealTimeClock(port, nullptr);
        EXPECT_TRUE(port.written().empty());
        EXPECT_EQ(port.clears(), 0);
    }
}

// The mass-storage commands of version 103: a command byte, confirmed; the query's status
// byte; a closing SYNC that is confirmed when it comes.
TEST_F(ServiceCommands, MassStorage) {
    // Selects the command byte as well as the method to call, so a new operation needs an entry in
    // both places below.
    enum class Op { Query, Lock, Release };
    struct Case {
        const char* what;
        Op op;
        // For the lock, a missing closing byte is accepted with Com and Hid alike. A query without
        // its status byte is covered with Hid and counts as not active.
        Semantics semantics;
        // Success is 0x06, then the command byte repeated, then for the query a status, then
        // possibly 0x16. A refusal is 0x15 and a number that selects the message text, such as 9
        // for the temp file. A release answered with 0x71 instead of 0x72 fails even though it
        // begins with 0x06.
        Bytes answer;          // to the command byte
        bool confirmsSync;     // the PC writes ACK, SYNC at the end
        // Status 0x00 means active and 0x01 not active, the reverse of a usual flag. For lock and
        // release it is false, matching the initial value of the local variable that they leave
        // alone.
        bool active;           // the query's answer
        // Compared exactly, including the spelling of the class name, which has a small v in the
        // query's message and a capital V in the other two, and the double spaces.
        const wchar_t* error;  // null: no failure
    };
    const Case cases[] = {
        {"active", Op::Query, Semantics::Com, {0x06, 0x70, 0x00, 0x16}, true, true, nullptr},
        {"status 1", Op::Query, Semantics::Com, {0x06, 0x70, 0x01, 0x16}, true, false, nullptr},
        {"no closing SYNC", Op::Query, Semantics::Com, {0x06, 0x70, 0x00}, false, true, nullptr},
        {"another closing byte",
         Op::Query,
         Semantics::Hid,
         {0x06, 0x70, 0x00, 0x17},
         false,
         true,
         nullptr},
        {"no status on USB-HID", Op::Query, Semantics::Hid, {0x06, 0x70}, false, false, nullptr},
        {"a device error",
         Op::Query,
         Semantics::Com,
         {0x15, 27},
         false,
         false,
         L"DiRevAzversion103MaintenanceStrategy::isMassStorageProtocolActive -- "
         L" No detailled description available."},
        {"locked", Op::Lock, Semantics::Com, {0x06, 0x71, 0x16}, true, false, nullptr},
        {"locked without SYNC", Op::Lock, Semantics::Com, {0x06, 0x71}, false, false, nullptr},
        {"locked without SYNC on USB-HID",
         Op::Lock,
         Semantics::Hid,
         {0x06, 0x71},
         false,
         false,
         nullptr},
        {"lock refused",
         Op::Lock,
         Semantics::Com,
         {0x15, 9},
         false,
         false,
         L"DiRevAzVersion103MaintenanceStrategy::lockMassStorageProtocol -- Cannot open temp "
         L"file."},
        {"released", Op::Release, Semantics::Com, {0x06, 0x72, 0x16}, true, false, nullptr},
        {"release confirmed wrongly",
         Op::Release,
         Semantics::Com,
         {0x06, 0x71, 0x16},
         false,
         false,
         L"DiRevAzVersion103MaintenanceStrategy::releaseMassStorageProtocol --  Wrong command "
         L"byte received."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDevice device(c.semantics);
        const std::uint8_t command = c.op == Op::Query ? 0x70 : c.op == Op::Lock ? 0x71 : 0x72;
        // These commands go out as a single bare byte, without the start byte, code, length and
        // end byte that packet adds for the other commands.
        device.expect({command}, c.answer);
        if (c.confirmsSync) {
            // Two separate steps without an answer, because ACK and SYNC are expected as two
            // writes, in this order.
            device.expect({0x06}).expect({0x16});
        }
        auto strategy = make(Maintenance::DiRevAz103);
        bool active = false;
        // One callable for both branches below, so the success and failure cases go through the
        // same call.
        const auto run = [&] {
            switch (c.op) {
                case Op::Query:
                    active = strategy->isMassStorageProtocolActive(device.port);
                    break;
                case Op::Lock:
                    strategy->lockMassStorageProtocol(device.port);
                    break;
                case Op::Release:
                    strategy->releaseMassStorageProtocol(device.port);
                    break;
            }
        };
        if (c.error == nullptr) {
            run();
            EXPECT_EQ(active, c.active);
            EXPECT_EQ(device.port.clears(), 2);  // before the command and at its end
        } else {
            EXPECT_EQ(kxtest::messageChecked(run,
                                             [](const KxException& e) {
                                                 // The pointer form of dynamic_cast yields null
                                                 // instead of throwing when the class does not fit,
                                                 // and it also accepts classes derived from
                                                 // ProtocolException.
                                                 return dynamic_cast<const ProtocolException*>(
                                                            &e) != nullptr;
                                             }),
                      c.error);
        }
        // Also checks after a failure that nothing scripted is left over; in the cases with
        // confirmsSync it is what proves that ACK and SYNC were really written.
        device.expectDone();
    }
}

}  // namespace
}  // namespace ZoDor
