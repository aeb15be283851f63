// The display's side of the file protocols: its store, the frames it refuses and the codes it
// refuses them with, the speed switch of its own line, and the Vellix uploads.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "DisplayExchange.h"
#include "devicelib/platform/VirtualClock.h"
#include "sim/SimulatedDisplay.h"
#include "sim/model/DeviceFileStore.h"
#include "sim/model/FileProtocol.h"

namespace kxsim {
namespace {

using test::answersTo;
using test::Bytes;
using test::bytesOf;
using test::concat;

// Builds a frame as the file protocols send it: the payload's length with the low byte first, the
// payload, then 0x16. The length covers the payload alone, so an 80-byte payload starts with 50 00
// and an empty one becomes 00 00 16.
Bytes frame(const Bytes& payload) {
    Bytes f = {static_cast<std::uint8_t>(payload.size() & 0xFF),
               static_cast<std::uint8_t>(payload.size() >> 8)};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(0x16);
    return f;
}

TEST(DeviceFileStore, NamesAreResolvedAgainstTheCurrentFolder) {
    DeviceFileStore store;
    EXPECT_EQ(store.makeDirectory("/KXSYS"), DeviceFileStore::Result::Done);
    EXPECT_EQ(store.makeDirectory("KXSYS/LANGUAGE"), DeviceFileStore::Result::Done);
    // A folder is made one level at a time: "/A" does not exist, so "/A/B" is refused and "/A" is
    // not made on the way.
    EXPECT_EQ(store.makeDirectory("/A/B"), DeviceFileStore::Result::NoFolder);
    EXPECT_EQ(store.makeDirectory("/KXSYS"), DeviceFileStore::Result::Exists);
    // A slash at the end is accepted in a folder's name; the next test shows that a file's name
    // may not have one.
    EXPECT_EQ(store.changeDirectory("/KXSYS/LANGUAGE/"), DeviceFileStore::Result::Done);
    // The name has no leading slash, so the file lands in /KXSYS/LANGUAGE. The lookups below reach
    // it by its bare name, by its full path and by a path through "..", while the root has no such
    // file.
    store.put("8051.hex", {1, 2, 3});
    ASSERT_NE(store.find("8051.hex"), nullptr);
    EXPECT_NE(store.find("/KXSYS/LANGUAGE/8051.hex"), nullptr);
    EXPECT_NE(store.find("../LANGUAGE/./8051.hex"), nullptr);
    EXPECT_EQ(store.find("/8051.hex"), nullptr);
    // Two steps up from /KXSYS/LANGUAGE reach the root, and the third stays there instead of
    // failing. An empty name, in contrast, resolves to nothing.
    EXPECT_EQ(store.resolve("../../../x"), "/x");
    EXPECT_EQ(store.resolve(""), std::nullopt);
    EXPECT_EQ(store.changeDirectory(".."), DeviceFileStore::Result::Done);
    EXPECT_EQ(store.currentDirectory(), "/KXSYS");
    // From /KXSYS the list holds its direct child and no more: 8051.hex lies one level further
    // down and does not appear.
    const std::vector<DeviceFileStore::Entry> entries = store.list(true, true);
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].name, "LANGUAGE");
    EXPECT_TRUE(entries[0].folder);
}

TEST(DeviceFileStore, SpaceAndNames) {
    DeviceFileStore store;
    // Ten bytes hold one file of 8 but not two. After "A" 2 bytes are left, so "B" is refused,
    // while writing "A" again needs no more room than it gives back.
    store.setCapacity(10);
    StoredFile f;
    f.content = Bytes(8, 1);
    EXPECT_EQ(store.store("A", f), DeviceFileStore::Result::Done);
    EXPECT_EQ(store.store("B", f), DeviceFileStore::Result::NoSpace);
    EXPECT_EQ(store.store("A", f), DeviceFileStore::Result::Done);  // replacing frees its own
    EXPECT_EQ(store.freeBytes(), 2U);
    EXPECT_EQ(store.store("C/", f), DeviceFileStore::Result::Invalid);
    EXPECT_EQ(store.store("", f), DeviceFileStore::Result::Invalid);
    EXPECT_EQ(store.rename("A", "A2"), DeviceFileStore::Result::Done);
    // The rename moved the entry and did not copy it, so the old name is gone.
    EXPECT_EQ(store.rename("A", "A3"), DeviceFileStore::Result::NotFound);
    store.put("B", Bytes(100, 2));  // what the PC put there counts, whatever its size
    // A rename does not write over a file that is already there; both files stay as they were.
    EXPECT_EQ(store.rename("A2", "B"), DeviceFileStore::Result::Exists);
    // 108 bytes now lie in a store of 10. The free space stops at 0; an unsigned 10 - 108 would
    // wrap to a huge number.
    EXPECT_EQ(store.freeBytes(), 0U);
    EXPECT_EQ(store.remove("B"), DeviceFileStore::Result::Done);
    EXPECT_EQ(store.remove("B"), DeviceFileStore::Result::NotFound);
}

TEST(FileProtocol, GenerationsByFamilyAndVersion) {
    struct Case {
        Family family;
        std::uint16_t version;
        FileProtocol protocol;
    };
    // The rows with versions 3 and 0x0103 lie just past the listed generations. Each falls back to
    // a basic protocol of its family, not to the newest one. Version 0 means the 2000 generation
    // for one family and no file protocol for the two DiRevAz ones.
    const Case cases[] = {
        {Family::BrailleSystemFiles, 0, FileProtocol::BrailleSystem2000},
        {Family::BrailleSystemFiles, 1, FileProtocol::BrailleSystem2005},
        {Family::BrailleSystemFiles, 2, FileProtocol::BrailleSystem20010},
        {Family::BrailleSystemFiles, 3, FileProtocol::BrailleSystem2000},
        {Family::DiRevAzFiles, 0, FileProtocol::None},
        {Family::DiRevAzFiles, 0x0100, FileProtocol::BrailleSystem20010},
        {Family::DiRevAzFiles, 0x0101, FileProtocol::DiRevAz},
        {Family::DiRevAzFiles, 0x0102, FileProtocol::DiRevAzFolderList},
        {Family::DiRevAzFiles, 0x0103, FileProtocol::DiRevAz},
        {Family::DiRevAzFolderFiles, 0, FileProtocol::None},
        {Family::DiRevAzFolderFiles, 1, FileProtocol::DiRevAzFolderList},
        {Family::InfoMode, 2, FileProtocol::None},
    };
    for (const Case& c : cases) {
        // The family is printed as a number, which together with the version identifies the row
        // that failed.
        EXPECT_EQ(fileProtocolOf(c.family, c.version), c.protocol)
            << static_cast<int>(c.family) << " " << c.version;
    }
}

class FileResponder : public ::testing::Test {
protected:
    // Declared before the override that refers to it: members are destroyed in reverse order, so
    // the clock outlives the override.
    ZoDor::VirtualClock clock_;
    ZoDor::ScopedClockOverride override_{clock_};
};

// Frames the display refuses, and the code it refuses each with, after the whole frame.
TEST_F(FileResponder, RefusedUploadFrames) {
    struct Case {
        const char* what;
        std::uint8_t code;  // model
        Bytes payload;
        // Written over the last byte of the finished frame, so a row can spoil the end without
        // touching the length or the payload.
        std::uint8_t endByte;
        // A refusal is 0x15 and a code, an acceptance is 0x06 0x16.
        Bytes answer;
    };
    const Bytes name = bytesOf("A.TXT");
    // A header for model 5 is 0x1C, the name, 0x05, one attribute byte and 0x0F. Most refused rows
    // change one thing in it, so the code can be put down to that change: 0x04 in place of 0x05
    // gives 3, 0x0E in place of 0x0F gives 5. The oversized one has 80 + 4 = 84 bytes of payload.
    // The last row is the unspoiled header, which shows that the pattern itself is accepted.
    const Case cases[] = {
        {"a header without BEGIN_OF_FILE",
         5,
         concat({{0x1D}, name, {0x05, 0x01, 0x0F}}),
         0x16,
         {0x15, 2}},
        {"a header without START_OF_DATA",
         5,
         concat({{0x1C}, name, {0x05, 0x01, 0x0E}}),
         0x16,
         {0x15, 5}},
        {"a header without END_OF_NAME",
         5,
         concat({{0x1C}, name, {0x04, 0x01, 0x0F}}),
         0x16,
         {0x15, 3}},
        {"a header too short for its attribute", 5, {0x1C, 0x05, 0x0F}, 0x16, {0x15, 4}},
        {"a frame that does not end with SYNC",
         5,
         concat({{0x1C}, name, {0x05, 0x01, 0x0F}}),
         0x17,
         {0x15, 18}},
        {"a header larger than the buffer",
         5,
         concat({{0x1C}, Bytes(80, 'n'), {0x05, 0x01, 0x0F}}),
         0x16,
         {0x15, 1}},
        {"a DiRevAz header without its date",
         84,
         concat({{0x1C}, bytesOf("LONGNAME.TXT"), {0x05, 0x01, 0x0F}}),
         0x16,
         {0x15, 3}},
        {"a good header", 5, concat({{0x1C}, name, {0x05, 0x01, 0x0F}}), 0x16, {0x06, 0x16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new display for each row, so that a refused upload cannot influence the next one.
        SimulatedDisplay display(DisplayConfig::forModel(c.code));
        // 0x03 announces a frame. The display has to confirm it with 0x06 0x03 before the frame
        // itself is sent.
        EXPECT_EQ(answersTo(display, {0x03}), (Bytes{0x06, 0x03}));
        Bytes f = frame(c.payload);
        f.back() = c.endByte;
        EXPECT_EQ(answersTo(display, f), c.answer);
    }
}

TEST_F(FileResponder, DataBlocksAndTheEnd) {
    DisplayConfig config = DisplayConfig::forModel(5);
    // Room for the block of 60 bytes, and for one block of 78, but not for two of them.
    config.files.setCapacity(100);
    SimulatedDisplay display(config);
    answersTo(display, {0x03});
    answersTo(display, frame(concat({{0x1C}, bytesOf("F"), {0x05, 0x01, 0x0F}})));
    EXPECT_EQ(answersTo(display, {0x03}), (Bytes{0x06, 0x03}));
    EXPECT_EQ(answersTo(display, frame(Bytes(60, 1))), (Bytes{0x06, 0x16}));
    EXPECT_EQ(display.state().files.file("F"), nullptr);  // stored only at the end
    answersTo(display, {0x03});
    // The frame is 00 00 16: well formed, but its length is 0. An upload is ended by 0x04, not by
    // a block without data.
    EXPECT_EQ(answersTo(display, frame({})), (Bytes{0x15, 1}));  // no empty blocks
    // The refused block ended the upload; a new one that does not fit is refused with 14.
    answersTo(display, {0x03});
    // The name "F" can be used again, since the broken upload stored nothing under it.
    answersTo(display, frame(concat({{0x1C}, bytesOf("F"), {0x05, 0x01, 0x0F}})));
    answersTo(display, {0x03});
    answersTo(display, frame(Bytes(78, 1)));
    answersTo(display, {0x03});
    // The first 78 bytes fit into 100; with these it would be 156. The refusal comes at the block
    // that goes over, not at the end of the transfer.
    EXPECT_EQ(answersTo(display, frame(Bytes(78, 1))), (Bytes{0x15, 14}));
    // A complete one is stored at END_OF_TRANSFER.
    answersTo(display, {0x03});
    answersTo(display, frame(concat({{0x1C}, bytesOf("G"), {0x05, 0x01, 0x0F}})));
    answersTo(display, {0x03});
    answersTo(display, frame(Bytes(5, 9)));
    // 0x04 is sent bare, without a 0x03 before it and without a frame around it, and its answer
    // repeats it.
    EXPECT_EQ(answersTo(display, {0x04}), (Bytes{0x06, 0x04}));
    EXPECT_EQ(display.state().files.file("G")->content, Bytes(5, 9));
}

// Each of these commands is confirmed first and then expects a frame with the name, which has to
// end with the command byte itself. The code of the refusal tells which command was under way.
TEST_F(FileResponder, NameRequestsEndWithTheirCommand) {
    struct Case {
        std::uint8_t command;
        std::uint8_t code;
    };
    const Case cases[] = {{0x21, 6}, {0x23, 7}, {0x22, 8}};
    for (const Case& c : cases) {
        SimulatedDisplay display(DisplayConfig::forModel(114));  // 2005: delete and rename
        // The file exists, so the refusal below cannot come from a missing name.
        display.updateState([](DisplayState& s) { s.files.put("A", {1}); });
        EXPECT_EQ(answersTo(display, {c.command}), (Bytes{0x06, c.command}));
        // The frame ends its name with 0x20 where 0x21, 0x22 or 0x23 belongs.
        EXPECT_EQ(answersTo(display, frame({'A', 0x20})), (Bytes{0x15, c.code}));
    }
}

TEST_F(FileResponder, CommandsTheGenerationLacksAreNotAnswered) {
    SimulatedDisplay first(DisplayConfig::forModel(5));  // version 2: the 20010 generation
    // The version is changed on the running display, which moves it to the 2000 generation: the
    // display goes by its current state, not by the configuration it was built from.
    first.updateState([](DisplayState& s) { s.protocolVersion = 0; });
    for (std::uint8_t command : {0x22, 0x23, 0x26, 0x27, 0x28}) {
        // No answer at all, not even a 0x15: to this generation the bytes are no commands.
        EXPECT_TRUE(answersTo(first, {command}).empty()) << static_cast<int>(command);
    }
    // Nor does a display without a version answer anything of the DiRevAz protocol.
    DisplayConfig noVersion = DisplayConfig::forModel(84);
    // Version 0 gives this family no file protocol, so the 0x25 that model 84 answers in the next
    // test stays without an answer here.
    noVersion.protocolVersion = 0;
    SimulatedDisplay silent(noVersion);
    EXPECT_TRUE(answersTo(silent, {0x25}).empty());
}

// The answer holds two sizes, high byte first, between 0x06 0x25 and 0x16. They take 4 bytes each
// in one generation and 8 in the other. The store is empty, so total and free space are equal and
// the test does not tell which comes first.
TEST_F(FileResponder, DiskSpaceOfBothGenerations) {
    DisplayConfig config = DisplayConfig::forModel(5);
    // Four different bytes, so that a wrong byte order would show in the answer.
    config.files.setCapacity(0x01020304);
    SimulatedDisplay bs(config);
    EXPECT_EQ(answersTo(bs, {0x25}), (Bytes{0x06, 0x25, 1, 2, 3, 4, 1, 2, 3, 4, 0x16}));
    config = DisplayConfig::forModel(84);
    // Needs more than 32 bits, so the fifth byte would be lost if the size were cut to 4 bytes.
    config.files.setCapacity(0x0102030405ULL);
    SimulatedDisplay dirrevaz(config);
    EXPECT_EQ(answersTo(dirrevaz, {0x25}),
              (Bytes{0x06, 0x25, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 1, 2, 3, 4, 5, 0x16}));
}

TEST_F(FileResponder, ADownloadWaitsForEachConfirmation) {
    SimulatedDisplay display(DisplayConfig::forModel(5));
    // 90 bytes make two blocks, one of 80 and one of 10, so there is still something to send when
    // the download is cancelled.
    display.updateState([](DisplayState& s) { s.files.put("F", Bytes(90, 7)); });
    answersTo(display, {0x21});
    // The display accepts the name and in the same answer announces its first block with 0x03.
    // From here on the roles are exchanged: the display sends frames and the PC confirms.
    EXPECT_EQ(answersTo(display, frame({'F', 0x21})), (Bytes{0x06, 0x16, 0x03}));
    // 0x06 0x03 answers the announcement and releases the block itself, which has the same form as
    // the frames of an upload.
    EXPECT_EQ(answersTo(display, {0x06, 0x03}), concat({{80, 0}, Bytes(80, 7), {0x16}}));
    // With the first block confirmed, the display announces the remaining 10 bytes but holds them
    // back until the PC answers.
    EXPECT_EQ(answersTo(display, {0x06, 0x16}), (Bytes{0x03}));
    // The PC cancels: NAK 23 in place of the confirmation ends the download.
    EXPECT_TRUE(answersTo(display, {0x15, 0x17}).empty());
    // A late confirmation gets nothing, which shows that the download was dropped and not just
    // paused.
    EXPECT_TRUE(answersTo(display, {0x06, 0x16}).empty());
}

TEST_F(FileResponder, TheLineSwitchesAndFallsBack) {
    DisplayConfig config = DisplayConfig::forModel(116);
    // The speed command depends on the version: with version 0, at the end of this test, the same
    // bytes get no answer.
    config.protocolVersion = 2;
    SimulatedDisplay display(config);
    // 0x79, the model, a length of 2 for command and speed code, the command 0x0D, the code 0x11
    // and the end byte 0x16.
    display.receiveAt(19200, Bytes{0x79, 116, 0x02, 0x0D, 0x11, 0x16});
    const std::vector<Delivery> ack = display.takeOutput();
    ASSERT_EQ(ack.size(), 1U);
    EXPECT_EQ(ack[0].lineRate, 19200U);  // the acknowledgement goes at the old rate
    // The state already has the new rate although the acknowledgement is marked with the old one:
    // the switch applies to what follows it.
    EXPECT_EQ(display.state().line.rate, 115200U);
    display.receiveAt(19200, Bytes{0xFF});  // too slow: lost on the line
    EXPECT_TRUE(display.takeOutput().empty());
    display.receiveAt(115200, Bytes{0xFF});
    const std::vector<Delivery> probe = display.takeOutput();
    ASSERT_EQ(probe.size(), 1U);
    EXPECT_EQ(probe[0].bytes, (Bytes{0xFE, 116}));
    EXPECT_EQ(probe[0].lineRate, 115200U);
    // Told to switch again and then left alone, it goes back to 19200 by itself.
    display.receiveAt(115200, Bytes{0x79, 116, 0x02, 0x0D, 0x57, 0x16});
    // Takes away the acknowledgement of the second switch, so that the count below is that of the
    // identification alone.
    display.takeOutput();
    // Nothing was received since the switch, and the virtual clock lets the whole waiting time
    // pass at once.
    clock_.advance(SerialLine::kFallBackMs);
    display.receiveAt(19200, Bytes{0xFF});
    EXPECT_EQ(display.takeOutput().size(), 1U);
    EXPECT_EQ(display.state().line.rate, 19200U);
    // An unknown speed code is not answered; a 2000 display does not know the command.
    EXPECT_TRUE(answersTo(display, {0x79, 116, 0x02, 0x0D, 0x12, 0x16}).empty());
    display.updateState([](DisplayState& s) { s.protocolVersion = 0; });
    // The code 0x11 was acknowledged at the start of this test, so it is the version that makes
    // the difference.
    EXPECT_TRUE(answersTo(display, {0x79, 116, 0x02, 0x0D, 0x11, 0x16}).empty());
}

TEST_F(FileResponder, VellixRefusesMalformedBlocks) {
    struct Case {
        const char* what;
        Bytes block;
        std::uint8_t end;
        Bytes answer;
    };
    // A Vellix block has 512 bytes, followed by an end byte. Here 0x1C, the name padded to 8, the
    // table digit, three marker bytes and 0x03 make 14, and 498 spaces fill the rest.
    Bytes header =
        concat({{0x1C}, bytesOf("NAME    5"), {0x02, 0x0C, 0x1F}, {0x03}, Bytes(512 - 14, 0x20)});
    Bytes noDigit = header;
    // Offset 0 is 0x1C and offsets 1 to 8 are the name, so offset 9 is the digit '5'.
    noDigit[9] = 'x';
    const Case cases[] = {
        {"a good header", header, 0x16, {0x06}},
        {"without SYNC", header, 0x17, {0x15, 9}},
        {"a table digit that is none", noDigit, 0x16, {0x15, 10}},
        {"no BEGIN_OF_FILE",
         concat({{0x1D}, Bytes(header.begin() + 1, header.end())}),
         0x16,
         {0x15, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedDisplay display(DisplayConfig::forModel(144));
        // 0x05 0x02 starts an upload. Unlike the protocols above, the confirmation is a bare 0x06.
        EXPECT_EQ(answersTo(display, {0x05, 0x02}), (Bytes{0x06}));
        EXPECT_EQ(answersTo(display, concat({c.block, {c.end}})), c.answer);
    }
}

TEST_F(FileResponder, VellixTakesTheRepliesToItsErrorsQuietly) {
    SimulatedDisplay display(DisplayConfig::forModel(144));
    answersTo(display, {0x05, 0x02});
    // The length is right and the end byte will be too, but the block starts with a space and not
    // with 0x1C, so it is its content that is refused.
    Bytes bad(512, 0x20);
    EXPECT_EQ(answersTo(display, concat({bad, {0x16}})), (Bytes{0x15, 10}));
    // After its error the display swallows these bytes, although 0x05 also begins a Vellix
    // command.
    EXPECT_TRUE(answersTo(display, {0x06, 0x05, 0xFF}).empty());
    // Back to normal: the next command is answered.
    EXPECT_EQ(answersTo(display, {0x05, 0x05}).size(), 8U);
}

TEST_F(FileResponder, VellixCommandsBetweenBlocks) {
    SimulatedDisplay display(DisplayConfig::forModel(144));
    answersTo(display, {0x05, 0x02});
    EXPECT_EQ(answersTo(display, {0x05, 0x08}), (Bytes{0x06}));  // cancelled before the header
    EXPECT_EQ(answersTo(display, {0x05, 0x02}), (Bytes{0x06}));
    // 1 + 9 + 3 bytes of header leave 499 of the 512. They are already the beginning of the file,
    // as the comparison of the content below shows.
    const Bytes header =
        concat({{0x1C}, bytesOf("F       0"), {0x02, 0x0C, 0x1F}, Bytes(499, 'x')});
    EXPECT_EQ(answersTo(display, concat({header, {0x16}})), (Bytes{0x06}));
    // A data block that starts with 0x05 and a byte that is no command is data.
    const Bytes data = concat({{0x05, 'y'}, Bytes(5, 'z'), {0x03}, Bytes(504, 0x20)});
    EXPECT_EQ(answersTo(display, concat({data, {0x16}})), (Bytes{0x06}));
    // A block that starts with 0x17 does not go into the content: it becomes the file's marker
    // index, without the spaces that pad it.
    EXPECT_EQ(answersTo(display, concat({{0x17}, Bytes(511, 0x20), {0x16}})), (Bytes{0x06}));
    EXPECT_EQ(answersTo(display, {0x04}), (Bytes{0x06}));
    // A copy of the state, kept in a variable so that the pointers taken from its files stay valid
    // for the checks below.
    const DisplayState s = display.state();
    ASSERT_NE(s.files.file("F"), nullptr);
    // 499 bytes from the header block and 7 from the data block, 506 in all, joined without a gap.
    EXPECT_EQ(s.files.file("F")->content, concat({Bytes(499, 'x'), {0x05, 'y'}, Bytes(5, 'z')}));
    EXPECT_EQ(s.files.file("F")->markerIndex, Bytes{0x17});
}

}  // namespace
}  // namespace kxsim
