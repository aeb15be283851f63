// The first BrailleSystem generation: byte-exact exchanges against a scripted device, and
// uploads, downloads, lists and the disk space against the simulated display.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/DebugOutput.h"
#include "devicelib/transfer/BrailleSystemVersion2000FileTransferStrategy.h"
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
using Strategy = BrailleSystemVersion2000FileTransferStrategy;

// The strategy names its methods from the display's side: receiveFile is an upload from the PC,
// sendFile a download to it. The texts are compared whole, so these prefixes also pin down which
// method reported an error.
const std::wstring kReceive = L"BrailleSystemVersion2000FileTransferStrategy::receiveFile -- ";
const std::wstring kSend = L"BrailleSystemVersion2000FileTransferStrategy::sendFile -- ";
const std::wstring kList = L"BrailleSystemVersion2000FileTransferStrategy::sendFileList -- ";
const std::wstring kName = L"BrailleSystemVersion2000FileTransferStrategy::getTargetFileName -- ";

// A device that confirms whatever the PC sends, as a BrailleSystem display does when all is
// well: commands with ACK and the command, frames with ACK SYNC, GET_DISK_SPACE with the two
// values; the PC's own acknowledgements are not answered.
ScriptedPort::Responder confirmingDevice(std::uint32_t freeBytes) {
    return [freeBytes](std::span<const std::uint8_t> written) -> Bytes {
        // The size of a write tells the two kinds apart: one byte is a command or an
        // acknowledgement, anything longer a frame. Even a frame with an empty payload has three
        // bytes, so it cannot pass for a command.
        if (written.size() == 1) {
            const std::uint8_t command = written[0];
            if (command == 0x06 || command == 0x16) {
                return {};
            }
            if (command == 0x25) {
                // Both values go out with the highest byte first, unlike the length of a frame.
                // The first is fixed at 0x00100000, that is 1048576; the second is the free space,
                // so 5000 becomes 00 00 13 88.
                return {0x06,
                        0x25,
                        0x00,
                        0x10,
                        0x00,
                        0x00,
                        static_cast<std::uint8_t>(freeBytes >> 24),
                        static_cast<std::uint8_t>(freeBytes >> 16),
                        static_cast<std::uint8_t>(freeBytes >> 8),
                        static_cast<std::uint8_t>(freeBytes),
                        0x16};
            }
            return {0x06, command};
        }
        return {0x06, 0x16};
    };
}

// Wraps a payload the way both sides send it: two length bytes, low byte first, the payload, then
// SYNC. The length counts the payload alone, so 78 bytes give 4E 00 in front and 81 bytes on the
// wire.
Bytes frame(const Bytes& payload) {
    Bytes f = {static_cast<std::uint8_t>(payload.size() & 0xFF),
               static_cast<std::uint8_t>(payload.size() >> 8)};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(0x16);
    return f;
}

class BrailleSystem2000 : public kxtest::TransferTest {
protected:
    // Tests that need a special configuration, such as a small capacity, call connect themselves
    // instead. A test may call this several times, to change the link or to start again with a
    // display that has no fault set.
    void connectModel(std::uint16_t version = 0, Link link = Link::Com) {
        kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(5);
        config.protocolVersion = version;
        connect(config, link);
    }
    // One strategy serves all the transfers of a test, across new connections too, so a cancel
    // request left over from one transfer would show up in the next.
    Strategy strategy_;
};

TEST_F(BrailleSystem2000, UploadIsByteExact) {
    const Bytes file = contentOf(100);
    const std::wstring path = writeLocal("in.bin", file);
    ScriptedPort port;
    port.setResponder(confirmingDevice(5000));
    device_ = KestrixDevice::assemble(1, L"", 5, {});
    strategy_.receiveFile(port, *device_, path, L"TEST.TXT", 0, 1, nullptr);
    // The 100 bytes travel as blocks of 78 and 22. The byte 0x03 goes ahead of the header and of
    // each block, and 0x04 closes the upload. The header's payload is 1 + 8 + 3 = 12 bytes, so its
    // frame starts with 0C 00.
    const Bytes expected = concat({
        {0x25, 0x06, 0x16},  // disk space, its acknowledgement in two writes
        {0x03},
        frame(concat({{0x1C}, bytesOf("TEST.TXT"), {0x05, 0x01, 0x0F}})),
        {0x03},
        frame(Bytes(file.begin(), file.begin() + 78)),
        {0x03},
        frame(Bytes(file.begin() + 78, file.end())),
        {0x04},
    });
    EXPECT_EQ(port.written(), expected);
    EXPECT_EQ(port.clears(), 2);  // before the disk space and before the header
}

TEST_F(BrailleSystem2000, TargetNames) {
    struct Case {
        const char* what;
        std::wstring target;
        std::string sent;  // empty with `error`
        std::wstring error;
    };
    const std::wstring name64(64, L'N');
    // The limit of 64 counts what is left after the leading blanks: two blanks and 64 letters
    // pass, 65 letters do not. The test for an empty name looks at the argument as given, which is
    // why a name of blanks alone passes and comes out empty.
    const Case cases[] = {
        {"leading blanks and tabs go, trailing ones stay", L" \t A B \t", "A B \t", L""},
        {"64 characters after the blanks", L"  " + name64, std::string(64, 'N'), L""},
        {"65 characters", name64 + L"X", "", kName + L"TargetFilename too long."},
        {"only blanks and tabs: an empty name", L" \t ", "", L""},
        {"empty", L"", "", kName + L"Empty target file name."},
        {"a character the code page lacks", L"a\u4e00", "a?", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.error.empty()) {
            EXPECT_EQ(thrownMessage<IllegalTargetFileNameException>(
                          [&] { strategy_.getTargetFileName(L"x", c.target); }),
                      c.error);
            continue;
        }
        EXPECT_EQ(strategy_.getTargetFileName(L"x", c.target), c.sent);
    }
    EXPECT_EQ(thrownMessage<IllegalSourceFileNameException>(
                  [&] { strategy_.getTargetFileName(L"", L"a"); }),
              kName + L"SourceFileName ist empty.");
}

TEST_F(BrailleSystem2000, AnEmptyNameIsSentAsAHeaderOfLengthFour) {
    const std::wstring path = writeLocal("in.bin", {});
    ScriptedPort port;
    port.setResponder(confirmingDevice(5000));
    device_ = KestrixDevice::assemble(1, L"", 5, {});
    strategy_.receiveFile(port, *device_, path, L" \t", 0, 1, nullptr);
    // The payload is only 1C 05 01 0F, hence the length 04 00. The file has no bytes, so no block
    // follows the header, and the last 0x04 is the end of the upload, not a length.
    EXPECT_EQ(port.written(),
              (Bytes{0x25, 0x06, 0x16, 0x03, 0x04, 0x00, 0x1C, 0x05, 0x01, 0x0F, 0x16, 0x04}));
}

TEST_F(BrailleSystem2000, UploadStoresTheFileOnTheDisplay) {
    // The same upload has to work over the serial link and over HID, since the strategy sees only
    // the port.
    for (Link link : {Link::Com, Link::HidNative}) {
        SCOPED_TRACE(kxtest::linkName(link));
        connectModel(0, link);
        const Bytes file = contentOf(1000);
        kxtest::RecordingSink sink;
        strategy_.receiveFile(*port_, *device_, writeLocal("in.bin", file), L"MSG.KSF", 0, 1,
                              &sink);
        const kxsim::DisplayState s = state();
        ASSERT_NE(s.files.file("MSG.KSF"), nullptr);
        EXPECT_EQ(s.files.file("MSG.KSF")->content, file);
        EXPECT_EQ(s.files.file("MSG.KSF")->attribute, 1);
        // The first report, then every 50 blocks of 80 bytes counted back from the end.
        ASSERT_FALSE(sink.reports.empty());
        EXPECT_EQ(sink.reports.front().done, 0U);
        EXPECT_EQ(sink.reports.front().total, 1000U);
        EXPECT_EQ(sink.senders.front(), device_.get());
        EXPECT_EQ(sink.reports.front().fileName, localPath("in.bin"));
    }
}

TEST_F(BrailleSystem2000, ProgressIsThinnedToEvery50Blocks) {
    connectModel();
    const std::size_t size = 78 * 200;
    kxtest::RecordingSink sink;
    strategy_.receiveFile(*port_, *device_, writeLocal("in.bin", contentOf(size)), L"BIG", 0, 1,
                          &sink);
    // Works out the reports independently of the sink. Blocks carry 78 bytes, but the remainder is
    // counted in units of 80 with integer division. For 15600 bytes the hits are 3744 (11856 left,
    // 148 + 2 = 150), 7722 and 11700. The end of the file is no hit, because 0 + 2 is not a
    // multiple of 50, so no report of 15600 is expected.
    std::vector<std::uint64_t> expected = {0};
    for (std::uint64_t sent = 78; sent <= size; sent += 78) {
        if (((size - sent) / 80 + 2) % 50 == 0) {
            expected.push_back(sent);
        }
    }
    EXPECT_EQ(sink.done(), expected);
    // Guards the test itself: with a file too short for a thinned report, the comparison above
    // would hold without proving anything about the thinning.
    EXPECT_GT(expected.size(), 2U);
    for (const kxtest::Progress& p : sink.reports) {
        EXPECT_EQ(p.fileNumber, 1U);
        EXPECT_EQ(p.fileCount, 1U);
        // With a single file, the second pair of counters has to agree with the first in every
        // report.
        EXPECT_EQ(p.total, p.secondTotal);
        EXPECT_EQ(p.done, p.secondDone);
    }
}

TEST_F(BrailleSystem2000, AnEmptyFileIsHeaderAndEnd) {
    connectModel();
    strategy_.receiveFile(*port_, *device_, writeLocal("empty", {}), L"EMPTY", 0, 1, nullptr);
    ASSERT_NE(state().files.file("EMPTY"), nullptr);
    EXPECT_TRUE(state().files.file("EMPTY")->content.empty());
}

TEST_F(BrailleSystem2000, NotEnoughSpaceIsRefusedBeforeTheHeader) {
    kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(5);
    // The limit is exact: 501 bytes are refused and 500 go. The refusal comes after the disk space
    // exchange and before the header, so the display never learns of the file and there is no
    // upload to call off.
    config.files.setCapacity(500);
    connect(config);
    const std::wstring path = writeLocal("in.bin", contentOf(501));
    EXPECT_EQ(thrownMessage<NotEnoughMemoryException>(
                  [&] { strategy_.receiveFile(*port_, *device_, path, L"X", 0, 1, nullptr); }),
              kReceive + L"Not enough disk space for file " + path + L".");
    EXPECT_EQ(port_->written(), (Bytes{0x25, 0x06, 0x16}));
    // A file that just fits goes.
    strategy_.receiveFile(*port_, *device_, writeLocal("fits", contentOf(500)), L"X", 0, 1,
                          nullptr);
    EXPECT_EQ(state().files.file("X")->content.size(), 500U);
}

TEST_F(BrailleSystem2000, AFileOf65535BytesIsTestedLikeAnyOther) {
    kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(5);
    // One byte less than the file needs. 65535 is the largest 16-bit number; if it were taken as a
    // mark for an unknown size, the space test would be left out and the upload would start.
    config.files.setCapacity(65534);
    connect(config);
    EXPECT_THROW(strategy_.receiveFile(*port_, *device_, writeLocal("f", contentOf(65535)), L"F", 0,
                                       1, nullptr),
                 NotEnoughMemoryException);
}

TEST_F(BrailleSystem2000, CancelDuringTheFirstReportEndsSilentlyBeforeAnythingIsSent) {
    connectModel();
    kxtest::RecordingSink sink;
    // The first report comes after the disk space exchange but before the header. The display has
    // no open upload yet, so the call simply returns; a cancel later in the file throws instead.
    sink.actionAt = 1;
    sink.action = [&] { strategy_.cancelTransfer(); };
    port_->clearTranscript();
    strategy_.receiveFile(*port_, *device_, writeLocal("in.bin", contentOf(300)), L"X", 0, 1,
                          &sink);
    EXPECT_EQ(port_->written(), (Bytes{0x25, 0x06, 0x16}));  // only the disk space
    EXPECT_EQ(state().files.file("X"), nullptr);
}

// A size that cannot be read (a file of 4 GiB and more) leaves the free-space test out.
TEST_F(BrailleSystem2000, AnUnknownSizeSkipsTheFreeSpaceTest) {
    connectModel();
    const std::wstring path = writeLocal("huge", {});
    // 5 GiB is more than 32 bits can hold, so the size is reported as 0xFFFFFFFF. With the space
    // test left out, not even the disk space command goes to the port.
    std::filesystem::resize_file(folder_ + "/huge", 5ULL << 30);  // sparse: no disk used
    kxtest::RecordingSink sink;
    // Cancelling at the first report also keeps the test from really sending 5 GiB.
    sink.actionAt = 1;
    sink.action = [&] { strategy_.cancelTransfer(); };
    strategy_.receiveFile(*port_, *device_, path, L"HUGE", 0, 1, &sink);
    EXPECT_TRUE(port_->written().empty());
    ASSERT_EQ(sink.reports.size(), 1U);
    EXPECT_EQ(sink.reports[0].total, 0xFFFFFFFFU);
}

TEST_F(BrailleSystem2000, CancelDuringAnUploadSendsCancelUpload) {
    connectModel();
    // 120 blocks make 9360 bytes. The second report then falls after 19 of them: 1482 bytes are
    // sent, 7878 are left, and 7878 / 80 + 2 = 100. By that time the display has an open upload
    // that must be ended.
    const std::size_t size = 78 * 120;
    kxtest::RecordingSink sink;
    sink.actionAt = 2;  // the first thinned report, in the middle of the file
    sink.action = [&] { strategy_.cancelTransfer(); };
    const std::wstring path = writeLocal("in.bin", contentOf(size));
    EXPECT_EQ(thrownMessage<TransmissionCanceledByUserException>(
                  [&] { strategy_.receiveFile(*port_, *device_, path, L"X", 0, 1, &sink); }),
              kReceive + L"Transmission canceled by user (PC side).");
    const Bytes written = port_->written();
    // 0x43 is the command that ends the upload on the display. It has to be the last byte written,
    // as neither a further block nor the normal end 0x04 may follow it.
    EXPECT_EQ(written.back(), 0x43);
    EXPECT_EQ(port_->read().back(), 0x43);  // confirmed by the display
    EXPECT_EQ(state().files.file("X"), nullptr);
    // The next transfer of the same object runs again.
    strategy_.receiveFile(*port_, *device_, path, L"X", 0, 1, nullptr);
    EXPECT_EQ(state().files.file("X")->content.size(), size);
}

TEST_F(BrailleSystem2000, DownloadWritesTheWholeFile) {
    for (Link link : {Link::Com, Link::HidNative}) {
        SCOPED_TRACE(kxtest::linkName(link));
        connectModel(0, link);
        const Bytes file = contentOf(1000, 3);
        // The content goes straight into the display's state, so the download does not depend on a
        // working upload.
        display_->updateState([&](kxsim::DisplayState& s) { s.files.put("HELP.KSF", file); });
        kxtest::RecordingSink sink;
        strategy_.sendFile(*port_, *device_, L"HELP.KSF", localPath("help.ksf"), 1000, &sink);
        EXPECT_EQ(readLocal("help.ksf"), file);
        EXPECT_EQ(localNames(), std::vector<std::string>{"help.ksf"});
        ASSERT_GE(sink.reports.size(), 3U);
        EXPECT_EQ(sink.reports.front().done, 0U);
        EXPECT_EQ(sink.reports[1].done, 80U);  // after the first block
        EXPECT_EQ(sink.reports.back().done, 1000U);
        EXPECT_EQ(sink.reports.back().fileName, L"HELP.KSF");
        // Without this the second link would replace the file of the first instead of creating its
        // own, and a download that wrote nothing would still find the right content.
        std::error_code ignored;
        std::filesystem::remove(folder_ + "/help.ksf", ignored);
    }
}

TEST_F(BrailleSystem2000, DownloadExchangeIsByteExact) {
    connectModel();
    display_->updateState([&](kxsim::DisplayState& s) { s.files.put("AB", contentOf(100)); });
    strategy_.sendFile(*port_, *device_, L"AB", localPath("ab"), 100, nullptr);
    // The PC answers twice for each block: 06 03 when the display announces it and 06 16 once it
    // has arrived. 100 bytes make blocks of 80 and 20, hence two rounds. The display's closing
    // 0x04 gets no answer.
    EXPECT_EQ(
        port_->written(),
        concat(
            {{0x21}, frame({'A', 'B', 0x21}), {0x06, 0x03, 0x06, 0x16}, {0x06, 0x03, 0x06, 0x16}}));
    const Bytes file = contentOf(100);
    // The display confirms the command with 06 21 and the frame with the name with 06 16; then the
    // announcements and blocks begin. Download blocks carry up to 80 bytes, while upload blocks
    // carry 78.
    EXPECT_EQ(port_->read(), concat({{0x06, 0x21, 0x06, 0x16, 0x03},
                                     frame(Bytes(file.begin(), file.begin() + 80)),
                                     {0x03},
                                     frame(Bytes(file.begin() + 80, file.end())),
                                     {0x04}}));
}

TEST_F(BrailleSystem2000, AnEmptyDeviceFileDownloadsAsAnEmptyFile) {
    connectModel();
    display_->updateState([&](kxsim::DisplayState& s) { s.files.put("E", {}); });
    strategy_.sendFile(*port_, *device_, L"E", localPath("e"), 0, nullptr);
    EXPECT_EQ(localNames(), std::vector<std::string>{"e"});
    EXPECT_TRUE(readLocal("e").empty());
}

// Every way a download can fail leaves no local file, not even a temporary one, and keeps a
// file that was at the target before.
TEST_F(BrailleSystem2000, AFailedDownloadLeavesNoLocalFile) {
    using Kind = kxsim::FileTransferFault::Kind;
    // An empty message stands for a failure whose text is not checked; any KxException will do
    // there.
    struct Case {
        const char* what;
        kxsim::FileTransferFault fault;
        std::wstring message;
    };
    const Case cases[] = {
        {"NAK in place of block 3", {Kind::Nak, 3, 13}, kSend + L"Cannot open requested file."},
        {"a block without SYNC", {Kind::Corrupt, 2, 0}, kSend + L"Missing SYNC."},
        {"a block of 81 bytes",
         {Kind::Oversized, 2, 0},
         kSend + L"Requested package size exceeds maximum size."},
        {"the display cancels",
         {Kind::DeviceCancel, 4, 0},
         kSend + L"Transmission canceled by user (device side)."},
        {"silence", {Kind::Silence, 2, 0}, L""},
        {"the display drops off", {Kind::DropOff, 3, 0}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new connection, because a display that has dropped off or fallen silent
        // could not serve the next one.
        connectModel();
        display_->updateState([&](kxsim::DisplayState& s) {
            // 500 bytes make seven blocks, six of 80 and one of 20. The faults strike at blocks 2
            // to 4, when at least one good block has already arrived and there is partial content
            // to throw away.
            s.files.put("F", contentOf(500));
            s.fileFault = c.fault;
        });
        writeLocal("f", bytesOf("the old file"));
        try {
            strategy_.sendFile(*port_, *device_, L"F", localPath("f"), 500, nullptr);
            ADD_FAILURE() << "no failure";
        } catch (const KxException& e) {
            if (!c.message.empty()) {
                EXPECT_EQ(e.getMessage(), c.message);
            }
        }
        // The exact list of names would show a leftover temporary file; the content shows that the
        // old file was not touched before the download was complete.
        EXPECT_EQ(localNames(), std::vector<std::string>{"f"});
        EXPECT_EQ(readLocal("f"), bytesOf("the old file"));
    }
}

TEST_F(BrailleSystem2000, ADeviceCancelIsConfirmedBeforeTheException) {
    connectModel();
    display_->updateState([&](kxsim::DisplayState& s) {
        s.files.put("F", contentOf(200));
        s.fileFault = kxsim::FileTransferFault{kxsim::FileTransferFault::Kind::DeviceCancel, 2, 0};
    });
    EXPECT_THROW(strategy_.sendFile(*port_, *device_, L"F", localPath("f"), 200, nullptr),
                 TransmissionCanceledByUserException);
    const Bytes written = port_->written();
    // The display's 0x43 is answered like any other command, with ACK and the command. These are
    // the last two bytes, so the exception comes only after the display has its answer.
    EXPECT_EQ(Bytes(written.end() - 2, written.end()), (Bytes{0x06, 0x43}));
    EXPECT_TRUE(localNames().empty());
}

TEST_F(BrailleSystem2000, CancelDuringADownloadAnswersTheNextBlockWithNak23) {
    connectModel();
    display_->updateState([&](kxsim::DisplayState& s) { s.files.put("F", contentOf(800)); });
    kxtest::RecordingSink sink;
    // The request comes between two blocks, so it can take effect only when the display sends its
    // next one. An upload is ended by a command, a download by refusing a block.
    sink.actionAt = 2;  // after the first block
    sink.action = [&] { strategy_.cancelTransfer(); };
    EXPECT_EQ(thrownMessage<TransmissionCanceledByUserException>(
                  [&] { strategy_.sendFile(*port_, *device_, L"F", localPath("f"), 800, &sink); }),
              kSend + L"Transmission canceled by user (PC side).");
    const Bytes written = port_->written();
    // 0x15 is NAK and 0x17 is the 23 of the test's name. Nothing may be written after them.
    EXPECT_EQ(Bytes(written.end() - 2, written.end()), (Bytes{0x15, 0x17}));
    EXPECT_TRUE(localNames().empty());
}

TEST_F(BrailleSystem2000, AMissingDeviceFileIsCode24AndLeavesNothing) {
    connectModel();
    EXPECT_EQ(thrownMessage<FileNotFoundOnDeviceException>([&] {
                  strategy_.sendFile(*port_, *device_, L"NONE", localPath("none"), 0, nullptr);
              }),
              kSend + L"File not found on device.");
    EXPECT_TRUE(localNames().empty());
}

TEST_F(BrailleSystem2000, DownloadArgumentsAreCheckedFirst) {
    connectModel();
    EXPECT_EQ(thrownMessage<IllegalSourceFileNameException>(
                  [&] { strategy_.sendFile(*port_, *device_, L"", localPath("x"), 0, nullptr); }),
              kSend + L"SourceFileName ist empty.");
    EXPECT_EQ(thrownMessage<IllegalSourceFileNameException>(
                  [&] { strategy_.sendFile(*port_, *device_, L"X", L"", 0, nullptr); }),
              kSend + L"targetFileName ist empty.");
    // The limit of 64 characters holds for the name on the display, here the source; the local
    // path is not what is too long.
    EXPECT_EQ(thrownMessage<IllegalTargetFileNameException>([&] {
                  strategy_.sendFile(*port_, *device_, std::wstring(65, L'a'), localPath("x"), 0,
                                     nullptr);
              }),
              kSend + L"TargetFilename too long.");
    // All three refusals come before the first byte to the display and before a local file is
    // created.
    EXPECT_TRUE(port_->written().empty());
    EXPECT_TRUE(localNames().empty());
}

TEST_F(BrailleSystem2000, ADownloadIntoAFolderThatCannotBeWrittenFailsBeforeAnyTraffic) {
    connectModel();
    // The capture must exist before the call, since the exception names only the path and the
    // system's reason goes to the debug channel alone.
    ScopedDebugCapture debug;
    const std::wstring path = localPath("missing-folder/f");
    EXPECT_EQ(thrownMessage<CannotOpenFileException>(
                  [&] { strategy_.sendFile(*port_, *device_, L"F", path, 0, nullptr); }),
              L"WinFile::WinFile -- Cannot open file " + path + L" in write-Mode.");
    EXPECT_TRUE(port_->written().empty());
    // The reason is on the debug channel, with the folder that is missing.
    EXPECT_TRUE(debug.contains(L"missing-folder/f: No such file or directory"));
}

TEST_F(BrailleSystem2000, WhatCannotBeWrittenIsNotReplaced) {
    connectModel();
    // The file exists on the display, so a refusal below can only come from the local target.
    display_->updateState([&](kxsim::DisplayState& s) { s.files.put("F", contentOf(10)); });
    std::filesystem::create_directory(folder_ + "/folder");
    EXPECT_THROW(strategy_.sendFile(*port_, *device_, L"F", localPath("folder"), 10, nullptr),
                 CannotOpenFileException);
    writeLocal("locked", bytesOf("keep"));
    // Putting a new file in the place of an old one needs rights on the folder, not on the old
    // file. The rename alone would therefore succeed here, and the strategy has to ask whether the
    // target itself may be written.
    std::filesystem::permissions(folder_ + "/locked", std::filesystem::perms::owner_read);
    if (::access((folder_ + "/locked").c_str(), W_OK) != 0) {  // root may write anyway
        EXPECT_THROW(strategy_.sendFile(*port_, *device_, L"F", localPath("locked"), 10, nullptr),
                     CannotOpenFileException);
        EXPECT_EQ(readLocal("locked"), bytesOf("keep"));
    }
    EXPECT_TRUE(port_->written().empty());
    EXPECT_EQ(localNames(), (std::vector<std::string>{"folder", "locked"}));
}

// The downloaded file takes the place of the target: a FIFO or device node there would be
// replaced by a plain file, so it is refused before any traffic; a file there lends its
// permissions to the new one, so that a private file stays private.
TEST_F(BrailleSystem2000, ADownloadKeepsWhatTheTargetWas) {
    using std::filesystem::perms;
    connectModel();
    display_->updateState([&](kxsim::DisplayState& s) { s.files.put("F", contentOf(10)); });
    const std::string fifo = folder_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ScopedDebugCapture debug;
    // The target's kind has to be found out without a plain open for writing, which would wait
    // here for a reader that never comes.
    EXPECT_THROW(strategy_.sendFile(*port_, *device_, L"F", localPath("fifo"), 10, nullptr),
                 CannotOpenFileException);
    EXPECT_TRUE(port_->written().empty());
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(debug.contains(L"fifo: Operation not supported"));

    // The mask decides the rights of new files: 0666 without 022 is 0644, as expected for the
    // fresh file below. It belongs to the whole process, so the previous one is put back for the
    // other tests.
    const mode_t previousMask = ::umask(022);
    writeLocal("private", bytesOf("old"));
    // Owner-only rights differ from what the mask would give a new file, so the check below can
    // tell inherited rights from default ones.
    std::filesystem::permissions(folder_ + "/private", perms::owner_read | perms::owner_write);
    strategy_.sendFile(*port_, *device_, L"F", localPath("private"), 10, nullptr);
    strategy_.sendFile(*port_, *device_, L"F", localPath("fresh"), 10, nullptr);
    ::umask(previousMask);
    EXPECT_EQ(readLocal("private"), contentOf(10));
    EXPECT_EQ(std::filesystem::status(folder_ + "/private").permissions(),
              perms::owner_read | perms::owner_write);
    // A new file gets what new files get.
    EXPECT_EQ(std::filesystem::status(folder_ + "/fresh").permissions(),
              perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
}

// The temporary file beside the target has a name of its own; a target whose name is as long
// as the file system allows still gets its file.
TEST_F(BrailleSystem2000, ADownloadToTheLongestLocalName) {
    connectModel();
    display_->updateState([&](kxsim::DisplayState& s) { s.files.put("F", contentOf(100)); });
    // A temporary name made by adding an ending to the target's name would be longer than the file
    // system allows, and the download would fail although the target itself is valid.
    const std::string longest(NAME_MAX, 'n');
    strategy_.sendFile(*port_, *device_, L"F", localPath(longest), 100, nullptr);
    EXPECT_EQ(readLocal(longest), contentOf(100));
    EXPECT_EQ(localNames(), std::vector<std::string>{longest});
    // Also when its characters take several bytes each.
    const std::string wide = std::string(NAME_MAX - 2 * 60, 'w') + [] {
        std::string umlauts;
        for (int i = 0; i < 60; ++i) {
            umlauts += "\xc3\xa4";
        }
        return umlauts;
    }();
    strategy_.sendFile(*port_, *device_, L"F", localPath(wide), 100, nullptr);
    EXPECT_EQ(readLocal(wide), contentOf(100));
    // The two targets and nothing else: neither download left its temporary file behind.
    EXPECT_EQ(localNames().size(), 2U);
}

// A disk that fills up during a download is a failure, never a short file.
TEST_F(BrailleSystem2000, AFullDiskFailsTheDownload) {
    connectModel();
    display_->updateState([&](kxsim::DisplayState& s) { s.files.put("F", contentOf(5000)); });
    ScopedDebugCapture debug;
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error code, which is the path under test.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit goes down, so restoring it needs no special rights. 1000 bytes end
    // within the 13th block of the 5000-byte file, since twelve blocks make 960.
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    // Limit and signal handling hold for the whole process. Both branches below restore them
    // before anything is reported, because the limit would also hit files that the test program
    // writes itself.
    const auto restore = [&] {
        setrlimit(RLIMIT_FSIZE, &old);
        sigaction(SIGXFSZ, &previous, nullptr);
    };
    try {
        strategy_.sendFile(*port_, *device_, L"F", localPath("f"), 5000, nullptr);
        restore();
        ADD_FAILURE() << "no failure";
    } catch (const CannotWriteToFileException& e) {
        restore();
        EXPECT_EQ(e.getMessage(), L"WinFile::writeBuffer --  Can't write to file " +
                                      localPath("f") + L". Error occured while writing.");
    }
    EXPECT_TRUE(localNames().empty());
    // The system's text for a write past the size limit, which takes the place of a full disk
    // here.
    EXPECT_TRUE(debug.contains(L"File too large"));
}

TEST_F(BrailleSystem2000, FileListWithNamesSizesAndDates) {
    connectModel();
    display_->updateState([&](kxsim::DisplayState& s) {
        kxsim::StoredFile a;
        a.content = contentOf(1234);
        a.date = {2025, 12, 24, 18, 30, 59};
        s.files.store("A.KSF", a);
        kxsim::StoredFile b;
        b.content = contentOf(7);
        s.files.store(std::string(64, 'L'), b);
    });
    DeviceFileList list;
    // An entry that is already there shows that the call appends to the list and does not replace
    // it.
    list.push_back(std::make_unique<DeviceFileEntry>(L"earlier", DeviceDateTime{}, 0, 0));
    // The result is the length of the whole list after the call, not the number of entries added:
    // one earlier and two new ones. An empty display therefore gives 1 in the next test.
    EXPECT_EQ(strategy_.sendFileList(*port_, list), 3U);
    ASSERT_EQ(list.size(), 3U);
    EXPECT_EQ(list[1]->fullPath(), L"A.KSF");
    EXPECT_EQ(list[1]->size(), 1234U);
    EXPECT_EQ(list[1]->dateTime(), (DeviceDateTime{2025, 12, 24, 18, 30, 59}));
    EXPECT_EQ(list[1]->flags(), 0U);
    EXPECT_FALSE(list[1]->isFolder());
    EXPECT_EQ(list[1]->sizeText(), L"           1234");
    EXPECT_EQ(list[2]->name(), std::wstring(64, L'L'));
}

TEST_F(BrailleSystem2000, AnEmptyListAddsNothing) {
    connectModel();
    DeviceFileList list;
    list.push_back(std::make_unique<DeviceFileEntry>(L"earlier", DeviceDateTime{}, 0, 0));
    EXPECT_EQ(strategy_.sendFileList(*port_, list), 1U);
}

// The first generation's limits: list blocks of at most 80 bytes, names of at most 64, sizes of
// four bytes. What breaks them is refused and adds nothing.
TEST_F(BrailleSystem2000, MalformedListsAddNothing) {
    // Builds an entry of 2 + nameLength + 12 bytes; the last four are the size, 9, highest byte
    // first. A name of 64 gives 78 bytes and one of 65 gives 79. Both fit into a block of 80, so
    // the longer one fails because of its name and not its block.
    const auto entry = [](std::size_t nameLength) {
        Bytes e = {0x1C, static_cast<std::uint8_t>(nameLength)};
        e.insert(e.end(), nameLength, 'N');
        e.insert(e.end(), {0x00, 0x07, 0xEA, 1, 2, 3, 4, 5, 0, 0, 0, 9});
        return e;
    };
    struct Case {
        const char* what;
        Bytes block;  // the one list block the display sends
        // Zero means that the block's own length is announced.
        std::uint16_t announced;
        std::wstring text;
    };
    const Bytes longest = entry(64);
    const Case cases[] = {
        {"a block of 81 bytes", Bytes(81, 0x1C), 81,
         L"Requested package size exceeds maximum size."},
        {"a name of 65 bytes", entry(65), 0,
         L"Error while parsing fileListBuffer. Entry exceeds buffer."},
        {"an entry cut in its four size bytes", Bytes(longest.begin(), longest.end() - 1), 0,
         L"Error while parsing fileListBuffer. Entry exceeds buffer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint16_t count =
            c.announced != 0 ? c.announced : static_cast<std::uint16_t>(c.block.size());
        ScriptedPort port;
        // Plays the list dialogue step by step: the command 0x20 is confirmed and a block
        // announced, 06 03 fetches the block, and 06 16 brings the end. Any other write gets no
        // answer, so a strategy that strays from this order receives nothing more.
        port.setResponder([&](std::span<const std::uint8_t> written) -> Bytes {
            if (written.size() == 1 && written[0] == 0x20) {
                return {0x06, 0x20, 0x03};
            }
            if (written.size() == 2 && written[1] == 0x03) {
                return concat({{static_cast<std::uint8_t>(count & 0xFF),
                                static_cast<std::uint8_t>(count >> 8)},
                               c.block,
                               {0x16}});
            }
            if (written.size() == 2 && written[1] == 0x16) {
                return {0x04};
            }
            return {};
        });
        DeviceFileList list;
        EXPECT_EQ(
            thrownMessage<ErrorInProtocolException>([&] { strategy_.sendFileList(port, list); }),
            kList + c.text);
        EXPECT_TRUE(list.empty());
    }
    // A name of 64 bytes is the longest there is.
    ScriptedPort port;
    // Here the whole dialogue is queued in advance, without a responder. The block has 78 bytes,
    // so the high length byte is zero.
    port.queue(concat({{0x06, 0x20, 0x03, static_cast<std::uint8_t>(longest.size()), 0x00},
                       longest,
                       {0x16, 0x04}}));
    DeviceFileList list;
    EXPECT_EQ(strategy_.sendFileList(port, list), 1U);
    EXPECT_EQ(list[0]->name(), std::wstring(64, L'N'));
    EXPECT_EQ(list[0]->size(), 9U);
}

TEST_F(BrailleSystem2000, DiskSpace) {
    kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(5);
    config.files.setCapacity(100000);
    connect(config);
    display_->updateState([&](kxsim::DisplayState& s) { s.files.put("A", contentOf(1000)); });
    std::uint64_t first = 0;
    std::uint64_t free = 0;
    strategy_.sendDiskSpace(*port_, first, free);
    // The capacity comes first and the free space second: 100000 less the stored 1000 leaves
    // 99000.
    EXPECT_EQ(first, 100000U);
    EXPECT_EQ(free, 99000U);
    EXPECT_EQ(port_->written(), (Bytes{0x25, 0x06, 0x16}));
}

TEST_F(BrailleSystem2000, DiskSpaceAnswersThatAreCutShort) {
    // A full answer has 11 bytes: ACK, the command, two values of four bytes and SYNC. The cuts
    // fall inside the first value, exactly between the two, and inside the second. At 6 bytes the
    // first value is complete and still must not be handed out.
    for (std::size_t keep : {3u, 6u, 8u}) {
        SCOPED_TRACE(keep);
        connectModel(0, Link::HidNative);
        kxsim::Misbehaviour m;
        m.truncateTo = keep;
        m.onlyFor = {std::string(kxsim::request::kDiskSpace)};
        display_->setMisbehaviour(m);
        // Neither value may change on failure; 7 is a number the display would not report here, so
        // a partial result would be noticed.
        std::uint64_t first = 7;
        std::uint64_t free = 7;
        EXPECT_EQ(thrownMessage<ErrorInProtocolException>(
                      [&] { strategy_.sendDiskSpace(*port_, first, free); }),
                  L"BrailleSystemVersion2000FileTransferStrategy::sendDiskSpace -- Missing SYNC in "
                  L"transaction GET_DISK_SPACE.");
        EXPECT_EQ(first, 7U);
        EXPECT_EQ(free, 7U);
    }
}

TEST_F(BrailleSystem2000, OperationsOfLaterGenerationsAreNotSupported) {
    connectModel();
    const std::wstring text = L"Service isn't supported for currently selected device.";
    const std::wstring cls = L"BrailleSystemVersion2000FileTransferStrategy::";
    DeviceFileList list;
    // Each call is paired with its method's name, because the message starts with it; a method
    // that borrowed another's refusal would fail the comparison.
    const std::pair<std::wstring, std::function<void()>> calls[] = {
        {L"makeDirectory", [&] { strategy_.makeDirectory(*port_, L"D"); }},
        {L"changeDirectory", [&] { strategy_.changeDirectory(*port_, L"D"); }},
        {L"makePath", [&] { strategy_.makePath(*port_, L"/D"); }},
        {L"sendFolderList", [&] { strategy_.sendFolderList(*port_, list); }},
        {L"deleteFile", [&] { strategy_.deleteFile(*port_, L"D"); }},
        {L"renameFile", [&] { strategy_.renameFile(*port_, L"D", L"E"); }},
    };
    for (const auto& [operation, call] : calls) {
        EXPECT_EQ(thrownMessage<WrongProtocolVersionException>(call),
                  cls + operation + L" -- " + text);
    }
    // This refusal carries the name of another class, so it is checked outside the loop.
    EXPECT_EQ(thrownMessage<WrongProtocolVersionException>(
                  [&] { strategy_.lockMassStorageProtocol(*port_); }),
              L"NoMassStorageProtocolStrategy::lockMassStorageProtocol -- " + text);
    EXPECT_TRUE(port_->written().empty());
    EXPECT_FALSE(strategy_.isVellixFamily());
}

TEST(BrailleSystem2000Services, CodeSet) {
    Strategy strategy;
    std::vector<int> yes;
    // Trying a whole range of codes, and not just the supported ones, also catches a service that
    // is offered by mistake.
    for (int code = 0; code < 64; ++code) {
        if (strategy.isServiceSupported(code)) {
            yes.push_back(code);
        }
    }
    EXPECT_EQ(yes, (std::vector<int>{4, 5, 6, 7, 8, 15}));
    // A cancel with no transfer under way must not make the strategy count as running, and a clone
    // taken after it must be idle too.
    strategy.cancelTransfer();
    EXPECT_FALSE(strategy.isRunning());
    // The cast to a reference throws if the clone is of another type, so this line checks the type
    // as well.
    EXPECT_FALSE(dynamic_cast<Strategy&>(*strategy.clone()).isRunning());
}

}  // namespace
}  // namespace ZoDor
