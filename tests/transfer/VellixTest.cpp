// The Vellix family: its blocks, the marker index, the acknowledgement rules, the upload
// with its start retry and cancel, and the braille-table upload.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/transfer/VellixBlock.h"
#include "devicelib/transfer/VellixFileTransferStrategy.h"
#include "devicelib/transfer/VellixMaintenanceStrategy.h"
#include "devicelib/transfer/VellixMarkerIndex.h"
#include "sim/model/DisplayConfig.h"
#include "sim/model/RequestKind.h"
#include "tests/support/ScriptedPort.h"
#include "tests/transfer/TransferFixture.h"

namespace ZoDor {
namespace {

using kxtest::Bytes;
using kxtest::bytesOf;
using kxtest::concat;
using kxtest::contentOf;
using kxtest::Link;
using kxtest::ScriptedPort;
using kxtest::thrownMessage;

// Ends in a space, and the texts appended below start with one, so an expected message has two
// spaces after the dashes.
const std::wstring kReceive = L"VellixFileTransferStrategy::receiveFile -- ";
const std::wstring kNotSupported = L"Service isn't supported for currently selected device.";

Bytes blanks(std::size_t n) { return Bytes(n, 0x20); }

Bytes toBytes(const VellixBlock::Block& block) { return Bytes(block.begin(), block.end()); }

// Text content without the bytes the protocol uses for its marks.
Bytes textOf(std::size_t size) {
    // Lower-case letters only, so no control byte and no '<' turns up unless a test plants it.
    // Byte 499 is 'a' + 499 % 26, an 'f'.
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>('a' + i % 26);
    }
    return bytes;
}

// The header block spends 13 bytes before the file: 0x1C, eight of name, one digit of table
// number, then 0x02 0x0C 0x1F. That leaves 512 - 13 = 499 for content, so a file of this size has
// no room for the closing 0x03. endsFile() must say false, and the upload then needs an end block
// of its own.
TEST(VellixBlock, HeaderOfA499ByteFileIsFull) {
    const Bytes file = textOf(499);
    const VellixBlock::Block header = VellixBlock::header(VellixBlock::shortName(L"ab"), 3, file);
    EXPECT_EQ(
        toBytes(header),
        concat({{0x1C, 'a', 'b', ' ', ' ', ' ', ' ', ' ', ' ', '3', 0x02, 0x0C, 0x1F}, file}));
    EXPECT_FALSE(VellixBlock::endsFile(499, VellixBlock::kHeaderFileBytes));
}

// With no content the 0x03 comes straight after the 13 leading bytes, and 512 - 14 = 498 blanks
// fill the rest. No further block is needed to end the file.
TEST(VellixBlock, AnEmptyFileEndsInItsHeader) {
    EXPECT_EQ(toBytes(VellixBlock::header(VellixBlock::shortName(L"EMPTY"), 0, {})),
              concat({{0x1C, 'E', 'M', 'P', 'T', 'Y', ' ', ' ', ' ', '0', 0x02, 0x0C, 0x1F, 0x03},
                      blanks(498)}));
}

TEST(VellixBlock, DataAndEndBlocks) {
    const Bytes part = textOf(10);
    EXPECT_EQ(toBytes(VellixBlock::data(part)), concat({part, {0x03}, blanks(501)}));
    // A part of 512 bytes leaves no place for 0x03; the end then has to come in the block that
    // endOfFile() builds.
    EXPECT_EQ(toBytes(VellixBlock::data(textOf(512))), textOf(512));
    EXPECT_EQ(toBytes(VellixBlock::endOfFile()), concat({{0x03}, blanks(511)}));
}

TEST(VellixBlock, ShortNames) {
    struct Case {
        std::wstring name;
        std::string bytes;
    };
    // Names come out as exactly eight bytes, padded or cut. U+00E4 fits one byte and stays 0xE4,
    // while U+4E00 does not and becomes '?'.
    const Case cases[] = {
        {L"ab", "ab      "},
        {L"ABCDEFGH", "ABCDEFGH"},
        {L"ABCDEFGHIJ", "ABCDEFGH"},  // does not fit nine bytes: the first eight
        {L"\u00e4\u4e00x", "\xe4?x     "},
    };
    for (const Case& c : cases) {
        const VellixBlock::ShortName name = VellixBlock::shortName(c.name);
        EXPECT_EQ(std::string(name.begin(), name.end()), c.bytes);
    }
    const VellixBlock::ShortName table = VellixBlock::lowByteName(L"GERMAN-6dot");
    EXPECT_EQ(std::string(table.begin(), table.end()), "GERMAN-6");
    const VellixBlock::ShortName shortTable = VellixBlock::lowByteName(L"DE");
    EXPECT_EQ(std::string(shortTable.begin(), shortTable.end()), "DE      ");
}

// A marker is 0x01 '<' c '>'. Its index entry takes eight bytes: 0x0F, the character c, the offset
// just behind the '>' in four bytes with the low byte first, then 0xFF 0xFF. The marker at 10
// gives 10 + 4 = 14, the one at 30 gives 34. A single 0x17 closes the index.
TEST(VellixMarkerIndex, Entries) {
    Bytes file = textOf(40);
    file[10] = 0x01;
    file[11] = '<';
    file[12] = 'A';
    file[13] = '>';
    file[30] = 0x01;
    file[31] = '<';
    // 0x01 also opens a marker, yet between the brackets it must be taken as the marked character.
    file[32] = 0x01;
    file[33] = '>';
    const VellixMarkerIndex index(file);
    EXPECT_EQ(
        Bytes(index.bytes().begin(), index.bytes().end()),
        (Bytes{0x0F, 'A', 14, 0, 0, 0, 0xFF, 0xFF, 0x0F, 0x01, 34, 0, 0, 0, 0xFF, 0xFF, 0x17}));
    EXPECT_EQ(index.blockCount(), 1U);
}

TEST(VellixMarkerIndex, AFileWithoutMarkersHasOneBlock) {
    const VellixMarkerIndex index(textOf(2000));
    ASSERT_EQ(index.blockCount(), 1U);
    EXPECT_EQ(index.block(0), concat({{0x17}, blanks(511)}));
}

// 20000 markers would need 160000 bytes of entries. The size reaches 127984 after 15998 entries,
// which still admits one more; at 127992 the limit is passed and the remaining markers are left
// out without an error.
TEST(VellixMarkerIndex, StopsBeforeTheBufferIsFull) {
    Bytes file;
    for (int i = 0; i < 20000; ++i) {
        file.insert(file.end(), {0x01, '<', 'M', '>'});
    }
    const VellixMarkerIndex index(file);
    // Entries are added while the index is at most 127990 bytes long.
    EXPECT_EQ(index.bytes().size(), 127992U + 1);
    EXPECT_EQ(index.bytes().back(), 0x17);
    // 127993 bytes need 250 blocks of 512, that is 128000 bytes, so the last block carries seven
    // bytes of padding.
    EXPECT_EQ(index.blockCount(), 250U);
    EXPECT_EQ(index.block(249).size(), 512U);
}

// A device that acknowledges everything but the PC's own bytes.
ScriptedPort::Responder acknowledgingDevice() {
    return [](std::span<const std::uint8_t> written) -> Bytes {
        // The strategies send 0x05 0xFF after a start that went unanswered. It gets no reply here,
        // as an 0x06 could be taken for the answer to the next start.
        if (written.size() == 2 && written[0] == 0x05 && written[1] == 0xFF) {
            return {};
        }
        return {0x06};
    };
}

class Vellix : public kxtest::TransferTest {
protected:
    // Attaches the simulated model 144. Tests on a ScriptedPort assemble device_ themselves, as
    // they look at the bytes and not at what a display stores.
    void connectVellix() { connect(kxsim::DisplayConfig::forModel(144)); }
    VellixFileTransferStrategy strategy_;
};

// 600 bytes split into 499 in the header block and 101 in a data block, which has room for 0x03
// and 512 - 102 = 410 blanks. An 0x16 follows each block. The index goes out after the file, its
// one entry pointing at 100 + 4 = 104, and 0x04 ends the upload. The table number travels as the
// digit '2'.
TEST_F(Vellix, UploadIsByteExact) {
    Bytes file = textOf(600);
    file[100] = 0x01;
    file[101] = '<';
    file[102] = 'Z';
    file[103] = '>';
    ScriptedPort port;
    port.setResponder(acknowledgingDevice());
    device_ = KestrixDevice::assemble(1, L"", 144, {});
    strategy_.receiveFile(port, *device_, writeLocal("in", file), L"ab", 2, 1, nullptr);
    EXPECT_EQ(port.written(),
              concat({{0x05, 0x02},
                      {0x1C, 'a', 'b', ' ', ' ', ' ', ' ', ' ', ' ', '2', 0x02, 0x0C, 0x1F},
                      Bytes(file.begin(), file.begin() + 499),
                      {0x16},
                      Bytes(file.begin() + 499, file.end()),
                      {0x03},
                      blanks(512 - 101 - 1),
                      {0x16},
                      {0x0F, 'Z', 104, 0, 0, 0, 0xFF, 0xFF, 0x17},
                      blanks(512 - 9),
                      {0x16, 0x04}}));
}

TEST_F(Vellix, A499ByteFileIsFollowedByTheEndBlock) {
    ScriptedPort port;
    port.setResponder(acknowledgingDevice());
    device_ = KestrixDevice::assemble(1, L"", 144, {});
    strategy_.receiveFile(port, *device_, writeLocal("in", textOf(499)), L"F", 0, 1, nullptr);
    const Bytes written = port.written();
    // Start, header + SYNC, end block + SYNC, index block + SYNC, end byte.
    ASSERT_EQ(written.size(), 2U + 3 * 513 + 1);
    // The second block starts at 2 + 513 = 515, behind the start command, the header and its SYNC,
    // and its own SYNC stands at 1027.
    EXPECT_EQ(Bytes(written.begin() + 2 + 513, written.begin() + 2 + 1026),
              concat({{0x03}, blanks(511), {0x16}}));
}

// Valid numbers are 0 to 9, as the header has one digit for them; -1 and 10 sit just outside. The
// empty path is tried with a valid number so that its own check is reached. The port has no
// responder, as none of these calls may write.
TEST_F(Vellix, TableNumbersAreCheckedBeforeAnyByte) {
    ScriptedPort port;
    device_ = KestrixDevice::assemble(1, L"", 144, {});
    const std::wstring path = writeLocal("in", textOf(5));
    EXPECT_EQ(thrownMessage<InvalidArgumentException>(
                  [&] { strategy_.receiveFile(port, *device_, path, L"F", -1, 1, nullptr); }),
              L"VellixFileTransferStrategy::checkBrailleTableNumber -- Parameter "
              L"brailleTableNumber < 0");
    EXPECT_EQ(thrownMessage<InvalidArgumentException>(
                  [&] { strategy_.receiveFile(port, *device_, path, L"F", 10, 1, nullptr); }),
              L"VellixFileTransferStrategy::checkBrailleTableNumber -- Parameter "
              L"brailleTableNumber > 9");
    EXPECT_EQ(thrownMessage<IllegalSourceFileNameException>(
                  [&] { strategy_.receiveFile(port, *device_, L"", L"F", 0, 1, nullptr); }),
              L"VellixFileTransferStrategy::buildTargetFileName -- SourceFileName is empty.");
    EXPECT_TRUE(port.written().empty());
}

TEST_F(Vellix, AStartThatIsNotAcknowledgedIsTriedOnceMoreAfterAReset) {
    connectVellix();
    kxsim::Misbehaviour m;
    m.unansweredAttempts = 1;
    m.onlyFor = {std::string(kxsim::request::kVellixAck)};
    display_->setMisbehaviour(m);
    const Bytes file = textOf(700);
    strategy_.receiveFile(*port_, *device_, writeLocal("in", file), L"RETRY", 0, 1, nullptr);
    const Bytes written = port_->written();
    // First start, reset 0x05 0xFF, second start. The stored content shows that the upload then
    // ran through from its first block.
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 6),
              (Bytes{0x05, 0x02, 0x05, 0xFF, 0x05, 0x02}));
    EXPECT_EQ(state().files.file("RETRY")->content, file);
}

// The retry happens once. A silent display sees two starts with one reset between them, then the
// exception leaves receiveFile() with nothing more written.
TEST_F(Vellix, ASecondFailedStartPassesOn) {
    connectVellix();
    kxsim::Misbehaviour m;
    m.silent = true;
    display_->setMisbehaviour(m);
    EXPECT_THROW(
        strategy_.receiveFile(*port_, *device_, writeLocal("in", textOf(5)), L"F", 0, 1, nullptr),
        KxException);
    EXPECT_EQ(port_->written(), (Bytes{0x05, 0x02, 0x05, 0xFF, 0x05, 0x02}));
}

TEST_F(Vellix, TheDisplayKeepsFileTableNumberAndIndex) {
    connectVellix();
    Bytes file = textOf(3000);
    file[2000] = 0x01;
    file[2001] = '<';
    file[2002] = '1';
    file[2003] = '>';
    kxtest::RecordingSink sink;
    strategy_.receiveFile(*port_, *device_, writeLocal("in", file), L"BOOK", 7, 1, &sink);
    // A local copy, since stored points into its file list and must not outlive it.
    const kxsim::DisplayState after = state();
    const kxsim::StoredFile* stored = after.files.file("BOOK");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->content, file);
    EXPECT_EQ(stored->tableNumber, 7);
    const VellixMarkerIndex index(file);
    // The simulated display keeps the index up to its 0x17, without the blanks that filled the
    // block; bytes() has no padding either.
    EXPECT_EQ(stored->markerIndex, Bytes(index.bytes().begin(), index.bytes().end()));
    ASSERT_FALSE(sink.reports.empty());
    // The first report comes before any file byte is counted, and the total is the file's size
    // alone, without index or padding.
    EXPECT_EQ(sink.reports.front().done, 0U);
    EXPECT_EQ(sink.reports.front().total, 3000U);
}

TEST_F(Vellix, CancelSendsTheCancelCommand) {
    connectVellix();
    kxtest::RecordingSink sink;
    // The cancel comes from the sink while receiveFile() is still running. 512 * 30 = 15360 bytes
    // need a header and 30 data blocks, so plenty is left to send at that point.
    sink.actionAt = 2;
    sink.action = [&] { strategy_.cancelTransfer(); };
    EXPECT_EQ(thrownMessage<TransmissionCanceledByUserException>([&] {
                  strategy_.receiveFile(*port_, *device_, writeLocal("in", textOf(512 * 30)), L"F",
                                        0, 1, &sink);
              }),
              L"Transmission cancelled by User");
    const Bytes written = port_->written();
    // 0x05 0x08 has to be the last thing on the wire, with no block or end byte after it, and the
    // display keeps no partial file.
    EXPECT_EQ(Bytes(written.end() - 2, written.end()), (Bytes{0x05, 0x08}));
    EXPECT_EQ(state().files.file("F"), nullptr);
}

TEST_F(Vellix, DeviceErrorsDuringTheUpload) {
    using Kind = kxsim::FileTransferFault::Kind;
    struct Case {
        const char* what;
        kxsim::FileTransferFault fault;
        Bytes lastWritten;  // the PC's reply before it raises
        std::wstring message;
    };
    // The PC answers the refusal with 0x06, in two cases seen right after the block's 0x16. On a
    // file frame error 0x05 0xFF follows that 0x06, and on lack of memory the end byte 0x04 does.
    // The exception must not come before these bytes are out.
    const Case cases[] = {
        {"too many files",
         {Kind::Nak, 1, 12},
         {0x16, 0x06},
         kReceive + L" Maximal number of files loaded."},
        {"a file frame error",
         {Kind::Nak, 2, 10},
         {0x06, 0x05, 0xFF},
         kReceive + L" File frame error."},
        {"not enough memory", {Kind::Nak, 3, 8}, {0x06, 0x04}, kReceive + L" Not enough memory."},
        {"a damaged block", {Kind::Corrupt, 2, 0}, {0x16, 0x06}, kReceive + L" Page frame error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connectVellix();
        display_->updateState([&](kxsim::DisplayState& s) { s.fileFault = c.fault; });
        try {
            strategy_.receiveFile(*port_, *device_, writeLocal("in", textOf(2000)), L"F", 0, 1,
                                  nullptr);
            ADD_FAILURE() << "accepted";
        } catch (const KxException& e) {
            EXPECT_EQ(e.getMessage(), c.message);
        }
        const Bytes written = port_->written();
        // Compares from the end backwards, because the number of bytes before the reply differs
        // with the block that failed.
        EXPECT_TRUE(std::equal(c.lastWritten.rbegin(), c.lastWritten.rend(), written.rbegin()));
        EXPECT_EQ(state().files.file("F"), nullptr);
        // The display took the reply: the next upload goes through.
        strategy_.receiveFile(*port_, *device_, writeLocal("in", textOf(20)), L"G", 0, 1, nullptr);
        EXPECT_NE(state().files.file("G"), nullptr);
    }
}

TEST_F(Vellix, OnlyTheUploadIsSupported) {
    connectVellix();
    const std::wstring cls = L"VellixFileTransferStrategy::";
    DeviceFileList list;
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    // The string is the operation name expected in the message, not always the method called:
    // makeDirectory and changeDirectory report themselves as deleteFile.
    const std::pair<std::wstring, std::function<void()>> calls[] = {
        {L"sendFile",
         [&] { strategy_.sendFile(*port_, *device_, L"F", localPath("f"), 0, nullptr); }},
        {L"deleteFile", [&] { strategy_.makeDirectory(*port_, L"D"); }},
        {L"deleteFile", [&] { strategy_.changeDirectory(*port_, L"D"); }},
        {L"deleteFile", [&] { strategy_.deleteFile(*port_, L"D"); }},
        {L"makePath", [&] { strategy_.makePath(*port_, L"D"); }},
        {L"sendFileList", [&] { strategy_.sendFileList(*port_, list); }},
        {L"sendFolderList", [&] { strategy_.sendFolderList(*port_, list); }},
        {L"sendDiskSpace", [&] { strategy_.sendDiskSpace(*port_, a, b); }},
        {L"renameFile", [&] { strategy_.renameFile(*port_, L"D", L"E"); }},
    };
    for (const auto& [operation, call] : calls) {
        EXPECT_EQ(thrownMessage<WrongProtocolVersionException>(call),
                  cls + operation + L" -- " + kNotSupported);
    }
    EXPECT_TRUE(port_->written().empty());
    EXPECT_TRUE(strategy_.isVellixFamily());
    EXPECT_TRUE(strategy_.isServiceSupported(4));
    EXPECT_TRUE(strategy_.isServiceSupported(17));
    EXPECT_FALSE(strategy_.isServiceSupported(5));
}

class VellixTables : public kxtest::TransferTest {
protected:
    // Pattern i is 255 - i, so no two entries are equal and a swapped or shifted table shows.
    // Control values occur among them too, for example 0x17 at index 232.
    std::array<std::uint8_t, 256> patterns() const {
        std::array<std::uint8_t, 256> p{};
        for (std::size_t i = 0; i < p.size(); ++i) {
            p[i] = static_cast<std::uint8_t>(255 - i);
        }
        return p;
    }
    VellixMaintenanceStrategy strategy_;
};

// One block carries the table: 0x1C, eight bytes of name, 0x0F, 256 patterns and 0x17 are 267
// bytes, and 245 blanks fill it to 512. Patterns that equal 0x17 or 0x16 go out unchanged, so
// their end follows from the count of 256. Neither the table number nor the flag has a byte of its
// own.
TEST_F(VellixTables, TableUploadIsByteExact) {
    ScriptedPort port;
    port.setResponder(acknowledgingDevice());
    const auto dots = patterns();
    strategy_.receiveBrailleTable(port, dots, L"GERMAN-6dot", 3, true);
    EXPECT_EQ(port.written(), concat({{0x05, 0x04, 0x1C},
                                      bytesOf("GERMAN-6"),
                                      {0x0F},
                                      Bytes(dots.begin(), dots.end()),
                                      {0x17},
                                      blanks(245),
                                      {0x16, 0x04}}));
}

TEST_F(VellixTables, TheDisplayKeepsTablesByName) {
    kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(144);
    // Two places, so that DE and FR fill the display, a second DE still fits and IT is the first
    // to be refused.
    config.maxVellixTables = 2;
    connect(config);
    const auto dots = patterns();
    strategy_.receiveBrailleTable(*port_, dots, L"DE", 1, false);
    strategy_.receiveBrailleTable(*port_, dots, L"FR", 2, false);
    strategy_.receiveBrailleTable(*port_, dots, L"DE", 5, false);  // replaces its own
    ASSERT_EQ(state().vellixTables.size(), 2U);
    EXPECT_EQ(state().vellixTables[0].name, "DE      ");
    EXPECT_EQ(state().vellixTables[0].patterns, dots);
    EXPECT_EQ(thrownMessage<MaxNumberOfBrailleTablesLoadedException>(
                  [&] { strategy_.receiveBrailleTable(*port_, dots, L"IT", 3, false); }),
              L"VellixMaintenanceStrategy::receiveBrailleTable --  Maximal number of Braille "
              L"Tables loaded.");
    // The display is still full here, yet the empty name gets its own message.
    EXPECT_EQ(thrownMessage<IllegalSourceFileNameException>(
                  [&] { strategy_.receiveBrailleTable(*port_, dots, L"", 3, false); }),
              L"VellixMaintenanceStrategy::receiveBrailleTable -- Braille table name is empty.");
}

TEST_F(VellixTables, AStartThatIsNotAcknowledgedIsTriedOnceMore) {
    connect(kxsim::DisplayConfig::forModel(144));
    kxsim::Misbehaviour m;
    m.unansweredAttempts = 1;
    m.onlyFor = {std::string(kxsim::request::kVellixAck)};
    display_->setMisbehaviour(m);
    strategy_.receiveBrailleTable(*port_, patterns(), L"DE", 1, false);
    const Bytes written = port_->written();
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 6),
              (Bytes{0x05, 0x04, 0x05, 0xFF, 0x05, 0x04}));
    EXPECT_EQ(state().vellixTables.size(), 1U);
}

TEST_F(VellixTables, DeleteFlashAndFactoryReset) {
    connect(kxsim::DisplayConfig::forModel(144));
    strategy_.receiveBrailleTable(*port_, patterns(), L"DE", 1, false);
    display_->updateState([](kxsim::DisplayState& s) { s.files.put("F", contentOf(10)); });
    port_->clearTranscript();
    // The clock counts all waits so far, hence the difference: deleteFlash() alone must account
    // for at least 250 ms.
    const std::uint64_t before = clock_.sleptMilliseconds();
    strategy_.deleteFlash(*port_);
    EXPECT_EQ(port_->written(), (Bytes{0x05, 0x03}));
    EXPECT_GE(clock_.sleptMilliseconds() - before, 250U);
    EXPECT_TRUE(state().vellixTables.empty());
    EXPECT_EQ(state().files.fileCount(), 0U);
    port_->clearTranscript();
    strategy_.doFactoryReset(*port_);
    EXPECT_EQ(port_->written(), (Bytes{0x05, 0x0F}));
    EXPECT_TRUE(port_->read().empty());
}

TEST_F(VellixTables, TheOtherOperations) {
    ScriptedPort port;
    const std::wstring cls = L"VellixMaintenanceStrategy::";
    int a = 0;
    int b = 0;
    BrailleTablesNames names;
    BatteryInfo battery;
    DeviceDateTime clock;
    // Filled beforehand so that the later check for an empty string proves something:
    // getBluetoothPin() clears the buffer although it throws.
    wchar_t pin[8] = L"old";
    const std::pair<std::wstring, std::function<void()>> calls[] = {
        {L"getUsedBrailleTables", [&] { strategy_.getUsedBrailleTables(port, a, b); }},
        {L"activateBrailleTable", [&] { strategy_.activateBrailleTable(port, 1); }},
        {L"getBrailleTablesNames", [&] { strategy_.getBrailleTablesNames(port, names); }},
        {L"setBluetoothPin", [&] { strategy_.setBluetoothPin(port, L"1234"); }},
        {L"getBluetoothPin", [&] { strategy_.getBluetoothPin(port, pin, 8); }},
        {L"requestBatteryInfo", [&] { strategy_.requestBatteryInfo(port, &battery); }},
        {L"startBatteryTestMode", [&] { strategy_.startBatteryTestMode(port); }},
        {L"setRealTimeClock", [&] { strategy_.setRealTimeClock(port, clock); }},
        {L"getRealTimeClock", [&] { strategy_.getRealTimeClock(port, &clock); }},
    };
    for (const auto& [operation, call] : calls) {
        EXPECT_EQ(thrownMessage<WrongProtocolVersionException>(call),
                  cls + operation + L" -- " + kNotSupported);
    }
    EXPECT_EQ(std::wstring(pin), L"");
    EXPECT_FALSE(strategy_.isMassStorageProtocolActive(port));
    strategy_.lockMassStorageProtocol(port);
    strategy_.releaseMassStorageProtocol(port);
    EXPECT_TRUE(port.written().empty());
    EXPECT_FALSE(strategy_.isBrailleSystemFamily());
    std::vector<int> yes;
    // Walks through the codes 0 to 63, so that an extra service fails the test as surely as a
    // missing one.
    for (int code = 0; code < 64; ++code) {
        if (strategy_.isServiceSupported(code)) {
            yes.push_back(code);
        }
    }
    EXPECT_EQ(yes, (std::vector<int>{2, 3, 14}));
}

}  // namespace
}  // namespace ZoDor
