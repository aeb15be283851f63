// The braille-table commands of the BrailleSystem and DiRevAz maintenance families, byte for
// byte against a scripted device.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/transfer/BrailleTablesNames.h"
#include "tests/maintenance/MaintenanceFixture.h"

namespace ZoDor {
namespace {

using kxtest::Bytes;
using kxtest::bytesOf;
using kxtest::concat;
using kxtest::frame;
using kxtest::Maintenance;
using kxtest::make;
using kxtest::nameOf;
using kxtest::ScriptedDevice;
using kxtest::ScriptedPort;

// The prefixes name the class that reports the error, not the strategy under test: the DiRevAz
// cases below expect the BrailleSystem prefixes as well.
const std::wstring kReceive =
    L"BrailleSystemVersion2000MaintenanceStrategy:receiveBrailleTable -- ";
const std::wstring kUsed = L"BrailleSystemVersion20010MaintenanceStrategy:getUsedBrailleTables -- ";
const std::wstring kActivate =
    L"BrailleSystemVersion428MaintenanceStrategy:activateBrailleTable -- ";
const std::wstring kNames = L"BrailleSystemVersion428MaintenanceStrategy:getBrailleTablesNames -- ";
// Shared by upload and activation, each with its own prefix in front.
const std::wstring kSlotText = L"Slotnumber for braille table transmission is out of range.";

// The exchange of a table upload whose header payload is `header`, every step confirmed.
void expectUpload(ScriptedDevice& device, const Bytes& header, const Bytes& dots) {
    // Each block is announced by a lone 0x03, which the device echoes after 0x06; the frame that
    // follows is confirmed with 0x06 0x16.
    device.expect({0x03}, {0x06, 0x03}).expect(frame(header), {0x06, 0x16});
    // The 256 bytes of a table go out in four blocks, at offsets 0, 78, 156 and 234: three of 78
    // bytes and a last one of 22.
    for (std::size_t offset = 0; offset < dots.size(); offset += 78) {
        const std::size_t count = std::min<std::size_t>(78, dots.size() - offset);
        const auto begin = dots.begin() + static_cast<std::ptrdiff_t>(offset);
        device.expect({0x03}, {0x06, 0x03})
            .expect(frame(Bytes(begin, begin + static_cast<std::ptrdiff_t>(count))), {0x06, 0x16});
    }
    // After the last block 0x04 is echoed like 0x03 before it, and the closing 0xFF gets no
    // answer.
    device.expect({0x04}, {0x06, 0x04}).expect({0xFF});
}

using BrailleTables = kxtest::MaintenanceTest;

TEST_F(BrailleTables, UploadsAreByteExact) {
    struct Case {
        Maintenance strategy;
        int slot;
        bool backwards;
        std::wstring name;
        // The payload only; frame() adds length and SYNC. The byte before the final 0x0F is 0x80
        // plus the slot, plus 0x40 for backward search: slot 3 forwards gives 0x83, slot 1
        // backwards 0xC1, slot 2 backwards 0xC2.
        Bytes header;
    };
    const Bytes zeros(7, 0);
    const Case cases[] = {
        {Maintenance::BS2000, 3, false, L"DE", concat({{0x1C}, bytesOf("DE"), {0x05, 0x83, 0x0F}})},
        // From 2005 on a table may be searched backwards.
        {Maintenance::BS2005, 1, true, L"EN", concat({{0x1C}, bytesOf("EN"), {0x05, 0xC1, 0x0F}})},
        {Maintenance::BS428, 9, false, L"\u00c4x", {0x1C, 0xC4, 'x', 0x05, 0x89, 0x0F}},
        {Maintenance::BS2000, 5, false, L"", {0x1C, 0x05, 0x85, 0x0F}},
        // The DiRevAz header has the seven date bytes, all zero, before the attribute.
        {Maintenance::DiRevAz, 2, true, L"DE",
         concat({{0x1C}, bytesOf("DE"), {0x05}, zeros, {0xC2, 0x0F}})},
        {Maintenance::DiRevAz103, 9, false, L"N",
         concat({{0x1C}, bytesOf("N"), {0x05}, zeros, {0x89, 0x0F}})},
    };
    // The values run from 255 down to 0 and none repeats, so a swapped or repeated block cannot
    // match the script.
    const Bytes dots = kxtest::dotPatterns();
    for (const Case& c : cases) {
        SCOPED_TRACE(nameOf(c.strategy));
        ScriptedDevice device;
        expectUpload(device, c.header, dots);
        make(c.strategy)
            ->receiveBrailleTable(device.port, kxtest::tableOf(dots), c.name, c.slot, c.backwards);
        device.expectDone();
        // The port is cleared once for the whole upload, not once for each block.
        EXPECT_EQ(device.port.clears(), 1);
    }
}

// Slot, backward search and name are checked before any byte goes to the device.
TEST_F(BrailleTables, RefusedUploadsSendNothing) {
    struct Case {
        const char* what;
        Maintenance strategy;
        int slot;
        bool backwards;
        std::wstring name;
        std::wstring message;
        // A pointer to an instance of isA, which makes the expected class a plain value in the
        // table. It also accepts derived classes.
        kxtest::ClassCheck isExpected;
    };
    const auto invalid = &kxtest::isA<InvalidArgumentException>;
    // The two cases with this text are one character over the limit, which is 74 without the date
    // field and 67 with it; TheLongestNamesFitTheHeader covers the limits themselves.
    const auto tooLong = kReceive + L"TargetFilename too long.";
    const auto name = &kxtest::isA<IllegalTargetFileNameException>;
    const Case cases[] = {
        {"slot 0", Maintenance::BS2000, 0, false, L"DE", kReceive + kSlotText, invalid},
        {"slot 10", Maintenance::BS428, 10, false, L"DE", kReceive + kSlotText, invalid},
        {"slot -1", Maintenance::DiRevAz, -1, false, L"DE", kReceive + kSlotText, invalid},
        {"backward search on 2000", Maintenance::BS2000, 1, true, L"DE",
         kReceive + L"Backward search in braille tables is not implemented in the target "
                    L"device's firmware version",
         &kxtest::isA<WrongProtocolVersionException>},
        {"75-byte name", Maintenance::BS428, 1, false, std::wstring(75, L'n'), tooLong, name},
        {"68-byte name with the date field", Maintenance::DiRevAz, 1, false, std::wstring(68, L'n'),
         tooLong, name},
    };
    const Bytes dots = kxtest::dotPatterns();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A port without a script: the refusal has to come from the strategy, before any exchange.
        ScriptedPort port;
        EXPECT_EQ(kxtest::messageChecked(
                      [&] {
                          make(c.strategy)
                              ->receiveBrailleTable(port, kxtest::tableOf(dots), c.name, c.slot,
                                                    c.backwards);
                      },
                      c.isExpected),
                  c.message);
        EXPECT_TRUE(port.written().empty());
        // The refusal comes even before the port is cleared, which a successful upload does once.
        EXPECT_EQ(port.clears(), 0);
    }
}

TEST_F(BrailleTables, TheLongestNamesFitTheHeader) {
    const Bytes dots = kxtest::dotPatterns();
    for (const auto& [strategy, length] : {std::pair{Maintenance::BS2000, std::size_t{74}},
                                           std::pair{Maintenance::DiRevAz, std::size_t{67}}}) {
        SCOPED_TRACE(nameOf(strategy));
        // For 74 characters the payload is 1 + 74 + 1 + 2 = 78 bytes, and length and SYNC bring
        // the frame to 81. This is also the largest payload of a data block.
        Bytes header = concat({{0x1C}, Bytes(length, 'n'), {0x05}});
        if (strategy == Maintenance::DiRevAz) {
            // The seven date bytes take their room from the name: 1 + 67 + 1 + 7 + 2 is 78 again.
            header.insert(header.end(), 7, 0);
        }
        // Slot 1 without backward search.
        header.insert(header.end(), {0x81, 0x0F});
        // The whole header frame is the devices' 81 bytes.
        EXPECT_EQ(frame(header).size(), 81U);
        ScriptedDevice device;
        expectUpload(device, header, dots);
        make(strategy)->receiveBrailleTable(device.port, kxtest::tableOf(dots),
                                            std::wstring(length, L'n'), 1, false);
        device.expectDone();
    }
}

// A NAK code goes through the maintenance copy of the device error table, which ends at 26.
TEST_F(BrailleTables, DeviceErrorsOfTheUpload) {
    struct Case {
        std::uint8_t code;
        std::wstring text;
        kxtest::ClassCheck isExpected;
    };
    // An unknown code falls back to a general text and to ErrorInProtocolException. That text
    // begins with a space of its own, so the full message has two spaces after the dashes.
    const Case cases[] = {
        {1, L"Invalid package size.", &kxtest::isA<ErrorInProtocolException>},
        {19, L"File already exists on device", &kxtest::isA<FileAlreadyExistsOnDeviceException>},
        {26, L"Wrong command confirmed (Wrong ACK).", &kxtest::isA<ErrorOnDeviceException>},
        // Codes that the file transfer table describes but this one does not.
        {27, L" No detailled description available.", &kxtest::isA<ErrorInProtocolException>},
        {29, L" No detailled description available.", &kxtest::isA<ErrorInProtocolException>},
    };
    const Bytes dots = kxtest::dotPatterns();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        ScriptedDevice device;
        // The device answers the header frame with 0x15 and the code. The script ends there, so no
        // data block and no 0x04 may follow.
        device.expect({0x03}, {0x06, 0x03})
            .expect(frame(concat({{0x1C}, bytesOf("DE"), {0x05, 0x81, 0x0F}})), {0x15, c.code});
        EXPECT_EQ(kxtest::messageChecked(
                      [&] {
                          make(Maintenance::BS2000)
                              ->receiveBrailleTable(device.port, kxtest::tableOf(dots), L"DE", 1,
                                                    false);
                      },
                      c.isExpected),
                  kReceive + c.text);
        device.expectDone();
    }
}

TEST_F(BrailleTables, UsedTablesArePassedOnAsTheyArrive) {
    ScriptedDevice device;
    // After the echo come the two table numbers and 0x16, which the PC acknowledges with 0x06
    // 0x16.
    device.expect({0x0F}, {0x06, 0x0F, 0x07, 0xFE, 0x16}).expect({0x06, 0x16});
    // No byte can give -1, so an output that was not set would show.
    int first = -1;
    int second = -1;
    make(Maintenance::BS20010)->getUsedBrailleTables(device.port, first, second);
    EXPECT_EQ(first, 7);
    // 0xFE is no slot number but is passed on unchecked, and as 254 rather than a negative number.
    EXPECT_EQ(second, 0xFE);
    device.expectDone();
}

TEST_F(BrailleTables, UsedTablesWithoutTheirSync) {
    struct Case {
        const char* what;
        Bytes answer;  // after the confirmation
    };
    // A wrong third byte and an answer that stops too early are reported alike.
    const Case cases[] = {
        {"another third byte", {0x01, 0x02, 0x03}},
        {"only two bytes", {0x01, 0x02}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDevice device(ScriptedPort::Semantics::Hid);
        device.expect({0x0F}, concat({{0x06, 0x0F}, c.answer}));
        int first = -1;
        int second = -1;
        EXPECT_EQ(
            kxtest::messageChecked(
                [&] { make(Maintenance::BS428)->getUsedBrailleTables(device.port, first, second); },
                &kxtest::isA<ErrorInProtocolException>),
            kUsed + L"Missing SYNC");
        // The first two cases do deliver a first byte, so this shows that results are handed out
        // only after the SYNC has been checked.
        EXPECT_EQ(first, -1);
        device.expectDone();  // and no acknowledgement after it
    }
}

TEST_F(BrailleTables, ActivationWaitsForTheDevice) {
    // Slot 0 is accepted here, although an upload to slot 0 is refused.
    for (std::uint8_t slot : {0, 1, 9}) {
        SCOPED_TRACE(static_cast<int>(slot));
        ScriptedDevice device;
        // The slot goes out as a bare byte followed by 0x16, without the length of a frame.
        device.expect({0x44}, {0x06, 0x44}).expect({slot, 0x16}, {0x06, 0x16});
        // The virtual clock is shared by all rounds of the loop, so only the difference belongs to
        // this activation.
        const std::uint64_t sleptBefore = clock_.sleptMilliseconds();
        make(Maintenance::BS428)->activateBrailleTable(device.port, slot);
        device.expectDone();
        // The wait of three seconds passes on the virtual clock and costs the test no real time.
        EXPECT_EQ(clock_.sleptMilliseconds() - sleptBefore, 3000U);
    }
}

TEST_F(BrailleTables, ActivatingSlot10SendsNothing) {
    for (Maintenance m : {Maintenance::BS428, Maintenance::DiRevAz, Maintenance::DiRevAz103}) {
        SCOPED_TRACE(nameOf(m));
        ScriptedPort port;
        EXPECT_EQ(kxtest::messageChecked([&] { make(m)->activateBrailleTable(port, 10); },
                                         &kxtest::isA<InvalidArgumentException>),
                  kActivate + kSlotText);
        EXPECT_TRUE(port.written().empty());
    }
    // The slot is refused before the wait, not only before the first byte.
    EXPECT_EQ(clock_.sleptMilliseconds(), 0U);
}

// The answer to GET_TABLE_NAMES with its confirmation: a 16-bit length and that many bytes.
Bytes namesAnswer(const Bytes& entries, std::size_t length) {
    // The length is a parameter of its own so that a case can announce more bytes than follow. Low
    // byte first: the 264 bytes of the 255-byte name case are sent as 0x08 0x01.
    return concat({{0x06, 0x45, static_cast<std::uint8_t>(length & 0xFF),
                    static_cast<std::uint8_t>(length >> 8)},
                   entries});
}
Bytes namesAnswer(const Bytes& entries) { return namesAnswer(entries, entries.size()); }

struct NamesCase {
    const char* what;
    Bytes answer;
    std::map<std::uint8_t, std::wstring> names;  // with an empty `error`
    // What follows kNames in the message; empty means that the read succeeds.
    std::wstring error;
};

// Runs the case on both families that read names; a failure leaves no names behind.
void runNamesCase(ScriptedPort::Semantics semantics, const NamesCase& c) {
    for (Maintenance m : {Maintenance::BS428, Maintenance::DiRevAz}) {
        SCOPED_TRACE(std::string(c.what) + " / " + nameOf(m));
        ScriptedDevice device(semantics);
        device.expect({0x45}, c.answer);
        // Only a complete answer is acknowledged; after a broken one the script ends with the
        // device's bytes.
        if (c.error.empty()) {
            device.expect({0x06, 0x16});
        }
        BrailleTablesNames names;
        // No case expects a name in slot 4, so a successful read has to drop what was there
        // before. AFailedAnswerLeavesNoNames checks the same for a failed read.
        names.setName(4, L"stale");
        if (c.error.empty()) {
            make(m)->getBrailleTablesNames(device.port, names);
            EXPECT_EQ(names.entries(), c.names);
        } else {
            EXPECT_EQ(
                kxtest::messageChecked([&] { make(m)->getBrailleTablesNames(device.port, names); },
                                       &kxtest::isA<ErrorInProtocolException>),
                kNames + c.error);
        }
        device.expectDone();
    }
}

TEST(BrailleTableNames, Answers) {
    const std::wstring broken = L"error on receiving braille table names";
    // An answer holds one entry per slot from slot 1 on: a length byte and that many characters,
    // with length 0 for a free slot. In the second case 2 "DE" fills slot 1, 0 skips slot 2, 3
    // "ENG" fills slot 3, five zeros skip slots 4 to 8 and 1 "X" fills slot 9. Fewer than nine
    // entries are an error, while bytes after the ninth are ignored.
    const NamesCase cases[] = {
        {"nine free slots", namesAnswer(Bytes(9, 0)), {}, L""},
        {"names in slots 1, 3 and 9",
         namesAnswer(concat({{2}, bytesOf("DE"), {0, 3}, bytesOf("ENG"), Bytes(5, 0), {1, 'X'}})),
         {{1, L"DE"}, {3, L"ENG"}, {9, L"X"}},
         L""},
        {"names in the ANSI code page",
         namesAnswer({2, 0xC4, 0xE9, 0, 0, 0, 0, 0, 0, 0, 0}),
         {{1, L"\u00c4\u00e9"}},
         L""},
        {"bytes after the ninth entry",
         namesAnswer(concat({Bytes(9, 0), bytesOf("more")})),
         {},
         L""},
        {"a 255-byte name",
         namesAnswer(concat({{255}, Bytes(255, 'n'), Bytes(8, 0)})),
         {{1, std::wstring(255, L'n')}},
         L""},
        {"the entries end before slot 9", namesAnswer(Bytes(8, 0)), {}, broken},
        {"a name longer than the bytes left",
         namesAnswer(concat({Bytes(8, 0), {3, 'a', 'b'}})),
         {},
         broken},
        {"a length of 0", namesAnswer({}), {}, broken},
    };
    for (const NamesCase& c : cases) {
        runNamesCase(ScriptedPort::Semantics::Com, c);
    }
}

TEST(BrailleTableNames, ShortAnswersOnHid) {
    // The first case announces 9 bytes and delivers 5, so it fails on the entries. Half a length
    // counts as no length at all.
    const NamesCase cases[] = {
        {"the answer ends before its length",
         namesAnswer(Bytes(5, 0), 9),
         {},
         L"error on receiving braille table names"},
        {"one length byte", {0x06, 0x45, 0x09}, {}, L"no length received"},
        {"no length", {0x06, 0x45}, {}, L"no length received"},
    };
    for (const NamesCase& c : cases) {
        runNamesCase(ScriptedPort::Semantics::Hid, c);
    }
}

TEST(BrailleTableNames, AFailedAnswerLeavesNoNames) {
    ScriptedDevice device;
    // Slot 1 is complete when the next entry claims 200 bytes that do not follow, so the failure
    // comes after a name was read. Neither that name nor the stale one may remain.
    device.expect({0x45}, namesAnswer(concat({{2}, bytesOf("DE"), {200}})));
    BrailleTablesNames names;
    names.setName(4, L"stale");
    EXPECT_THROW(make(Maintenance::BS428)->getBrailleTablesNames(device.port, names),
                 ErrorInProtocolException);
    EXPECT_TRUE(names.entries().empty());
}

TEST(BrailleTableNames, NineFreeSlotsOfferTheFirst) {
    ScriptedDevice device;
    device.expect({0x45}, namesAnswer(Bytes(9, 0))).expect({0x06, 0x16});
    BrailleTablesNames names;
    make(Maintenance::BS428)->getBrailleTablesNames(device.port, names);
    // The lowest free slot is offered.
    EXPECT_EQ(names.freeSlot(), 1);
    // Slots run from 1 to 9, which leaves 0 to mean that the name was not found.
    EXPECT_EQ(names.slotOf(L"DE"), 0);
}

TEST(BrailleTableNames, SlotsByName) {
    BrailleTablesNames names;
    names.setName(2, L"German");
    names.setName(5, L"German");
    names.setName(1, L"");
    // With the same name in two slots the lower one wins.
    EXPECT_EQ(names.slotOf(L"German"), 2);
    EXPECT_EQ(names.slotOf(L"german"), 0);  // letter case counts
    // Slot 1 was given an empty name above, but an empty name is never found by a search.
    EXPECT_EQ(names.slotOf(L""), 0);
    EXPECT_EQ(names.freeSlot(), 1);  // an empty name is a free slot
    for (std::uint8_t slot = 1; slot <= 9; ++slot) {
        names.setName(slot, L"T");
    }
    // With all nine slots taken, 0 means that none is free.
    EXPECT_EQ(names.freeSlot(), 0);
    // A name is kept to 259 characters (the wire's length byte allows 255).
    names.setName(3, std::wstring(300, L'x'));
    EXPECT_EQ(names.nameOf(3), std::wstring(259, L'x'));
}

}  // namespace
}  // namespace ZoDor
