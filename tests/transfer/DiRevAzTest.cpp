// The DiRevAz generation: folders, larger blocks, dated headers, 64-bit sizes, the sticky
// cancel; and the folder list of version 1.02.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/time.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/FileTime.h"
#include "devicelib/transfer/DiRevAzFileTransferStrategy.h"
#include "devicelib/transfer/DiRevAzVersion102FileTransferStrategy.h"
#include "sim/model/DisplayConfig.h"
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

// The common end of the messages for a service that the strategy does not offer; the test puts the
// prefix of the refusing method in front.
const std::wstring kNotSupported = L"Service isn't supported for currently selected device.";

// The directory requests in the PC's bytes: (command, name) for MAKE_DIRECTORY and
// CHANGE_DIRECTORY, each sent as the command, [n + 1][name][command][SYNC].
std::vector<std::pair<std::uint8_t, std::string>> directoryRequests(const Bytes& written) {
    std::vector<std::pair<std::uint8_t, std::string>> requests;
    std::size_t i = 0;
    // A request needs at least its command and two length bytes, so the scan stops when fewer than
    // three bytes remain.
    while (i + 3 <= written.size()) {
        const std::uint8_t command = written[i];
        // Bytes between the requests, such as the PC's own ACKs, are stepped over one at a time.
        // This suits traffic made of directory requests; inside file data a 0x26 or 0x27 would be
        // taken for a command.
        if (command != 0x26 && command != 0x27) {
            ++i;
            continue;
        }
        // The length is low byte first and counts the closing command too. "/KXSYS" has 6
        // characters, so it is sent as 0x07 0x00.
        const std::size_t length = written[i + 1] | (written[i + 2] << 8);
        requests.emplace_back(
            command, std::string(written.begin() + i + 3, written.begin() + i + 3 + length - 1));
        // Skips the three bytes of the head, the name with its closing command, and SYNC. For
        // "/KXSYS" that is 3 + 7 + 1 = 11 bytes, which lands on the byte after the frame.
        i += 3 + length + 1;
    }
    return requests;
}

class DiRevAz : public kxtest::TransferTest {
protected:
    // The version holds its major part in the high byte and its minor part in the low byte, so
    // 0x0103 stands for 1.03 and 0x0102 for 1.02.
    void connectModel(std::uint8_t code = 84, std::uint16_t version = 0x0103,
                      Link link = Link::Com) {
        kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(code);
        config.protocolVersion = version;
        connect(config, link);
    }
    DiRevAzFileTransferStrategy strategy_;
};

TEST_F(DiRevAz, MakePathMakesWhatIsMissing) {
    connectModel();
    strategy_.makePath(*port_, L"/KXSYS/LANGUAGE");
    // 0x27 changes to a folder and 0x26 makes one. The whole path is tried first; when that fails,
    // each component is tried, made and entered in turn. The first keeps its "/" and the second is
    // sent relative to the folder just entered.
    EXPECT_EQ(directoryRequests(port_->written()),
              (std::vector<std::pair<std::uint8_t, std::string>>{{0x27, "/KXSYS/LANGUAGE"},
                                                                 {0x27, "/KXSYS"},
                                                                 {0x26, "/KXSYS"},
                                                                 {0x27, "/KXSYS"},
                                                                 {0x27, "LANGUAGE"},
                                                                 {0x26, "LANGUAGE"},
                                                                 {0x27, "LANGUAGE"}}));
    // The strategy remembers the name it last changed to, not a joined path, so it holds
    // "LANGUAGE" while the display is in "/KXSYS/LANGUAGE".
    EXPECT_EQ(strategy_.currentDirectory(), L"LANGUAGE");
    EXPECT_EQ(state().files.currentDirectory(), "/KXSYS/LANGUAGE");
    // Once it is there, the first change does it.
    port_->clearTranscript();
    strategy_.makePath(*port_, L"/KXSYS/LANGUAGE");
    EXPECT_EQ(directoryRequests(port_->written()).size(), 1U);
    // This time one request carried the full path, so the full path is what the strategy
    // remembers.
    EXPECT_EQ(strategy_.currentDirectory(), L"/KXSYS/LANGUAGE");
}

TEST_F(DiRevAz, MakePathComponents) {
    struct Case {
        std::wstring path;
        std::vector<std::string> made;
        std::string ending;
    };
    const Case cases[] = {
        {L"/KXSYS/", {"/KXSYS"}, "/KXSYS"},  // a trailing "/" adds no empty component
        {L"A/B", {"A", "B"}, "/A/B"},        // relative throughout
        {L"/", {}, "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.path));
        // Reconnecting starts the case on a display without the folders of the previous one;
        // otherwise the requests to make them would be missing.
        connectModel();
        strategy_.makePath(*port_, c.path);
        std::vector<std::string> made;
        for (const auto& [command, name] : directoryRequests(port_->written())) {
            // Counts the requests to make a folder and leaves out the changes, whose number
            // depends on what already exists.
            if (command == 0x26) {
                made.push_back(name);
            }
        }
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(state().files.currentDirectory(), c.ending);
    }
}

TEST_F(DiRevAz, MakePathLimits) {
    connectModel();
    // The slash and 259 letters make 260 characters, the longest path accepted. One more letter
    // gives 261 and is refused with the path quoted in the message.
    const std::wstring longest = L"/" + std::wstring(259, L'd');
    strategy_.makePath(*port_, longest);
    EXPECT_EQ(state().files.currentDirectory(), toUtf8(longest));
    const std::wstring tooLong = longest + L"e";
    EXPECT_EQ(thrownMessage<PathTooLongException>([&] { strategy_.makePath(*port_, tooLong); }),
              L"DiRevAzFileTransferStrategy::makePath -- " + tooLong + L" this path is too long.");
    // Clearing the transcript first means that the check below speaks for the empty path alone,
    // which returns without an error and without traffic.
    port_->clearTranscript();
    strategy_.makePath(*port_, L"");
    EXPECT_TRUE(port_->written().empty());
}

TEST_F(DiRevAz, ChangeDirectoryFailures) {
    connectModel();
    // Sets a current directory first, so that the check after the failed change can tell an
    // emptied value from one that was never set.
    strategy_.makePath(*port_, L"/KXSYS");
    // A missing folder: the device's code 29, the current directory emptied.
    EXPECT_EQ(thrownMessage<CannotChangeToDirectoryException>(
                  [&] { strategy_.changeDirectory(*port_, L"/NONE"); }),
              L"DiRevAzFileTransferStrategy::ChangeDirectory -- invalid folder specified.");
    // After a failed change the strategy no longer claims to know where it is. Keeping the old
    // value would build wrong full paths for later file lists.
    EXPECT_TRUE(strategy_.currentDirectory().empty());
    // Any other failure becomes the same exception, with an empty message.
    kxsim::Misbehaviour silent;
    silent.silent = true;
    display_->setMisbehaviour(silent);
    // With the display silent, the cause is a failed read. Callers get the folder exception all
    // the same, and its empty message is the one sign that the display did not send code 29.
    EXPECT_EQ(thrownMessage<CannotChangeToDirectoryException>(
                  [&] { strategy_.changeDirectory(*port_, L"/KXSYS"); }),
              L"");
    EXPECT_EQ(thrownMessage<CannotChangeToDirectoryException>(
                  [&] { strategy_.changeDirectory(*port_, std::wstring(261, L'x')); }),
              L"");
    EXPECT_TRUE(strategy_.currentDirectory().empty());
}

TEST_F(DiRevAz, AnEmptyPathStaysWhereTheDeviceIs) {
    connectModel();
    strategy_.makePath(*port_, L"/KXSYS");
    port_->clearTranscript();
    strategy_.changeDirectory(*port_, L"");
    EXPECT_TRUE(port_->written().empty());
    // An empty path counts as a request to stay. The remembered directory is kept, whereas a
    // failed change would have emptied it.
    EXPECT_EQ(strategy_.currentDirectory(), L"/KXSYS");
}

TEST_F(DiRevAz, MakeDirectoryRefusals) {
    connectModel();
    strategy_.makeDirectory(*port_, L"/A");
    EXPECT_EQ(thrownMessage<FileAlreadyExistsOnDeviceException>(
                  [&] { strategy_.makeDirectory(*port_, L"/A"); }),
              L"DiRevAzFileTransferStrategy::makeDirectory -- File already exists on device");
    // makeDirectory makes the last folder alone. "/B" does not exist, so the display refuses
    // "/B/C"; makePath is the method that also makes the parents.
    EXPECT_EQ(thrownMessage<CannotChangeToDirectoryException>(
                  [&] { strategy_.makeDirectory(*port_, L"/B/C"); }),
              L"DiRevAzFileTransferStrategy::makeDirectory -- invalid folder specified.");
    // The empty name is caught by the shared name check, so the message carries that function's
    // prefix and speaks of a source file name although a folder was meant.
    EXPECT_EQ(thrownMessage<IllegalSourceFileNameException>(
                  [&] { strategy_.makeDirectory(*port_, L""); }),
              L"DiRevAzV30FileTransferStrategy::getTargetFileName -- SourceFileName is empty.");
}

// Also over a serial bridge, where a transfer would otherwise switch the line's speed first.
TEST_F(DiRevAz, TheCancelIsStickyForTheObject) {
    for (Link link : {Link::Com, Link::HidBridge}) {
        SCOPED_TRACE(kxtest::linkName(link));
        connectModel(84, 0x0103, link);
        // A new object for each link, because a cancelled one stays cancelled and would carry its
        // state into the next round.
        DiRevAzFileTransferStrategy strategy;
        display_->updateState([](kxsim::DisplayState& s) { s.files.put("F", contentOf(100)); });
        // Cancelled before anything has started. The calls below must then return quietly, with no
        // exception, no traffic, no sleep and no change of speed.
        strategy.cancelTransfer();
        const std::wstring source = writeLocal("in", contentOf(100));
        port_->clearTranscript();
        const std::uint64_t slept = clock_.sleptMilliseconds();
        strategy.receiveFile(*port_, *device_, source, L"G", 0, 1, nullptr);
        strategy.sendFile(*port_, *device_, L"F", localPath("out"), 100, nullptr);
        strategy.changeDirectory(*port_, L"/X");
        strategy.makeDirectory(*port_, L"/X");
        strategy.makePath(*port_, L"/X/Y");
        EXPECT_TRUE(port_->written().empty());
        EXPECT_EQ(clock_.sleptMilliseconds(), slept);
        EXPECT_EQ(state().line.switches, 0U);
        // The download must stop before it creates its local file, so "in" is still the only name
        // in the folder.
        EXPECT_EQ(localNames(), std::vector<std::string>{"in"});
        // A clone starts running again.
        auto fresh = strategy.clone();
        // The clone does not copy the cancelled state, so the same upload that was skipped above
        // goes through.
        fresh->receiveFile(*port_, *device_, source, L"G", 0, 1, nullptr);
        EXPECT_NE(state().files.file("G"), nullptr);
    }
}

TEST_F(DiRevAz, UploadHeaderCarriesTheFileDate) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const std::wstring path = writeLocal("dated", contentOf(600));
    // 2025-03-04 05:06:07 UTC
    const timeval times[2] = {{1741064767, 0}, {1741064767, 0}};
    // Both access and modification time are set. A failure ends the test here, since the date
    // bytes in the header could not match without it. The zone was fixed to UTC above because the
    // header carries local time.
    ASSERT_EQ(::utimes((folder_ + "/dated").c_str(), times), 0);
    ScriptedPort port(ScriptedPort::Semantics::Hid);  // one that does not switch its speed
    port.setResponder([](std::span<const std::uint8_t> written) -> Bytes {
        // The answer carries 16 data bytes of 0x01, so a 64-bit size read from them is far larger
        // than the 600 bytes of the file, and the check for free space passes.
        if (written.size() == 1 && written[0] == 0x25) {
            Bytes answer = {0x06, 0x25};
            answer.insert(answer.end(), 16, 0x01);
            answer.push_back(0x16);
            return answer;
        }
        // Other single-byte commands get an ACK and their own echo. The PC's ACK and SYNC need no
        // answer, and a longer write is confirmed as a frame that ended in SYNC.
        if (written.size() == 1 && written[0] != 0x06 && written[0] != 0x16) {
            return {0x06, written[0]};
        }
        return written.size() > 1 ? Bytes{0x06, 0x16} : Bytes{};
    });
    device_ = KestrixDevice::assemble(1, L"", 84, {});
    strategy_.receiveFile(port, *device_, path, L"D.TXT", 0, 1, nullptr);
    const Bytes file = contentOf(600);
    // The length 0x10 0x00 is 16, low byte first, and covers 0x1C up to 0x0F without SYNC. The
    // year is stored the other way round, high byte first: 0x07 0xE9 is 2025. Month, day, hour,
    // minute and second follow as one byte each.
    const Bytes header = {0x10, 0x00, 0x1C, 'D',  '.',  'T',  'X',  'T',  0x05, 0x07,
                          0xE9, 0x03, 0x04, 0x05, 0x06, 0x07, 0x01, 0x0F, 0x16};
    // 600 bytes go out as two blocks: 0x00 0x02 announces 512, and 0x58 0x00 announces the
    // remaining 88. 0x03 stands before a block, SYNC closes it, and 0x04 ends the file.
    EXPECT_EQ(port.written(), concat({{0x25, 0x06, 0x16, 0x03},
                                      header,
                                      {0x03, 0x00, 0x02},
                                      Bytes(file.begin(), file.begin() + 512),
                                      {0x16, 0x03, 0x58, 0x00},
                                      Bytes(file.begin() + 512, file.end()),
                                      {0x16, 0x04}}));
}

TEST(FileTime, AFileThatIsNotThereHasNoTime) {
    // A missing file gives an empty optional, neither an exception nor a zero date that could pass
    // for a real one.
    EXPECT_FALSE(lastWriteLocalTime("/nonexistent/kestrix/file").has_value());
}

TEST_F(DiRevAz, UploadAndDownloadWithProgressAfterEveryBlock) {
    connectModel();
    strategy_.makePath(*port_, L"/KXSYS");
    const Bytes file = contentOf(3000);
    kxtest::RecordingSink up;
    strategy_.receiveFile(*port_, *device_, writeLocal("in", file), L"8051.hex", 0, 1, &up);
    // The first report comes before any data. Five full blocks reach 2560, and the last one adds
    // the remaining 440 to make 3000.
    EXPECT_EQ(up.done(), (std::vector<std::uint64_t>{0, 512, 1024, 1536, 2048, 2560, 3000}));
    // The device names it in its current folder, as its firmware then reads it.
    ASSERT_NE(state().files.find("8051.hex"), nullptr);
    EXPECT_EQ(*state().files.find("8051.hex"), file);
    EXPECT_NE(state().files.file("/KXSYS/8051.hex"), nullptr);
    kxtest::RecordingSink down;
    strategy_.sendFile(*port_, *device_, L"8051.hex", localPath("out"), 3000, &down);
    EXPECT_EQ(readLocal("out"), file);
    EXPECT_EQ(down.done().front(), 0U);
    // A download moves in blocks of up to 514 bytes, two more than an upload, so progress steps
    // differ between the directions.
    EXPECT_EQ(down.done()[1], 514U);
    EXPECT_EQ(down.done().back(), 3000U);
}

TEST_F(DiRevAz, NamesAtTheirLimits) {
    connectModel();
    // 260 characters is the longest name accepted in both directions. The calls further down add
    // one letter to reach 261.
    const std::wstring name260(260, L'n');
    strategy_.receiveFile(*port_, *device_, writeLocal("in", contentOf(10)), name260, 0, 1,
                          nullptr);
    EXPECT_NE(state().files.file(std::string(260, 'n')), nullptr);
    strategy_.sendFile(*port_, *device_, name260, localPath("out"), 10, nullptr);
    EXPECT_EQ(readLocal("out"), contentOf(10));
    EXPECT_EQ(thrownMessage<IllegalTargetFileNameException>([&] {
                  strategy_.receiveFile(*port_, *device_, localPath("in"), name260 + L"x", 0, 1,
                                        nullptr);
              }),
              L"DiRevAzV30FileTransferStrategy::getTargetFileName -- TargetFilename too long.");
    // The same long name is refused under another prefix than in the upload above, because the
    // download checks it in its own code.
    EXPECT_EQ(thrownMessage<IllegalTargetFileNameException>([&] {
                  strategy_.sendFile(*port_, *device_, name260 + L"x", localPath("o2"), 0, nullptr);
              }),
              L"DiRevAzFileTransferStrategy::DoSendFile -- TargetFilename too long.");
    // In a download the local path is the target and the device's name the source. Both empty
    // cases raise the same class, so the text has to tell them apart.
    EXPECT_EQ(thrownMessage<IllegalSourceFileNameException>(
                  [&] { strategy_.sendFile(*port_, *device_, L"x", L"", 0, nullptr); }),
              L"DiRevAzFileTransferStrategy::DoSendFile -- targetFileName is empty.");
    EXPECT_EQ(thrownMessage<IllegalSourceFileNameException>(
                  [&] { strategy_.sendFile(*port_, *device_, L"", localPath("o3"), 0, nullptr); }),
              L"DiRevAzFileTransferStrategy::DoSendFile -- SourceFileName ist empty.");
}

TEST_F(DiRevAz, ACancelledUploadIsReportedUnderDoReceiveFile) {
    connectModel();
    kxtest::RecordingSink sink;
    sink.actionAt = 3;
    // Cancels from inside the progress report, while the upload is under way. 5000 bytes need ten
    // blocks of up to 512, so there is still data to send when the third report arrives.
    sink.action = [&] { strategy_.cancelTransfer(); };
    EXPECT_EQ(thrownMessage<TransmissionCanceledByUserException>([&] {
                  strategy_.receiveFile(*port_, *device_, writeLocal("in", contentOf(5000)), L"F",
                                        0, 1, &sink);
              }),
              L"DiRevAzFileTransferStrategy::doReceiveFile -- Transmission canceled by user (PC "
              L"side).");
    // The cancelled upload must leave no partial file under the final name.
    EXPECT_EQ(state().files.file("F"), nullptr);
}

TEST_F(DiRevAz, ListsNameEntriesFromTheCurrentDirectory) {
    connectModel();
    display_->updateState([](kxsim::DisplayState& s) {
        s.files.makeDirectory("/KXSYS");
        s.files.makeDirectory("/KXSYS/LANGUAGE");
        kxsim::StoredFile f;
        // 70000 does not fit in 16 bits, so a size cut to two bytes would show up in the check
        // below.
        f.content = contentOf(70000);
        f.date = {2026, 2, 3, 4, 5, 6};
        s.files.store("/KXSYS/MSG.KSF", f);
    });
    // Both spellings must give the same entry paths: a "/" is added to the directory when it is
    // missing and not doubled when it is there.
    for (const std::wstring directory : {L"/KXSYS", L"/KXSYS/"}) {
        strategy_.changeDirectory(*port_, directory);
        DeviceFileList list;
        EXPECT_EQ(strategy_.sendFileList(*port_, list), 2U);
        ASSERT_EQ(list.size(), 2U);
        EXPECT_TRUE(list[0]->isFolder());
        EXPECT_EQ(list[0]->fullPath(), L"/KXSYS/LANGUAGE");
        EXPECT_EQ(list[0]->displayName(), L"/LANGUAGE");
        EXPECT_EQ(list[0]->flags(), 2U);
        EXPECT_TRUE(list[0]->sizeText().empty());
        EXPECT_EQ(list[1]->fullPath(), L"/KXSYS/MSG.KSF");
        EXPECT_EQ(list[1]->directory(), L"/KXSYS/");
        EXPECT_EQ(list[1]->name(), L"MSG.KSF");
        EXPECT_EQ(list[1]->size(), 70000U);
        EXPECT_EQ(list[1]->dateTime(), (DeviceDateTime{2026, 2, 3, 4, 5, 6}));
    }
}

TEST_F(DiRevAz, AnEntryPathIsCutAt260Characters) {
    connectModel();
    // The folder has 1 + 255 = 256 characters. With the joining "/" that makes 257, which leaves
    // room for 3 letters of the file name, so the entry path ends in "/fil".
    const std::string folder = "/" + std::string(255, 'd');
    display_->updateState([&](kxsim::DisplayState& s) {
        s.files.makeDirectory(folder);
        s.files.changeDirectory(folder);
        s.files.put("file-with-a-long-name", contentOf(1));
    });
    strategy_.changeDirectory(*port_, fromUtf8(folder));
    DeviceFileList list;
    strategy_.sendFileList(*port_, list);
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0]->fullPath().size(), 260U);
    EXPECT_EQ(list[0]->fullPath(), fromUtf8(folder + "/file").substr(0, 260));
}

TEST_F(DiRevAz, DiskSpaceHas64BitValues) {
    kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(84);
    // 6 << 30 is 6442450944, above the largest 32-bit value of 4294967295, so a size cut to 32
    // bits would fail the comparison.
    config.files.setCapacity(6ULL << 30);
    connect(config);
    std::uint64_t first = 0;
    std::uint64_t free = 0;
    strategy_.sendDiskSpace(*port_, first, free);
    EXPECT_EQ(first, 6ULL << 30);
    EXPECT_EQ(free, 6ULL << 30);
    // And an upload of a file that does not fit is refused with doReceiveFile's prefix.
    config.files.setCapacity(10);
    connect(config);
    // One byte more than the capacity of 10 set above, the smallest file that must be refused.
    const std::wstring path = writeLocal("in", contentOf(11));
    EXPECT_EQ(thrownMessage<NotEnoughMemoryException>(
                  [&] { strategy_.receiveFile(*port_, *device_, path, L"F", 0, 1, nullptr); }),
              L"DiRevAzFileTransferStrategy::doReceiveFile -- Not enough disk space for file " +
                  path + L".");
}

TEST_F(DiRevAz, TheFolderListNeedsVersion102) {
    connectModel(84, 0x0103);
    DeviceFileList list;
    EXPECT_EQ(thrownMessage<WrongProtocolVersionException>(
                  [&] { strategy_.sendFolderList(*port_, list); }),
              L"BrailleSystemVersion2005FileTransferStrategy::sendFolderList -- " + kNotSupported);
    // The display must speak version 1.02 and the strategy class must match it; the refusal above
    // shows that the base class does not offer the service.
    connectModel(97, 0x0102);
    display_->updateState([](kxsim::DisplayState& s) {
        s.files.makeDirectory("/A");
        s.files.makeDirectory("/B");
        s.files.put("F", contentOf(3));
    });
    DiRevAzVersion102FileTransferStrategy later;
    // The result is 2 although three entries were stored: the file "F" is not a folder and is left
    // out.
    EXPECT_EQ(later.sendFolderList(*port_, list), 2U);
    EXPECT_EQ(list[0]->fullPath(), L"/A");
    EXPECT_EQ(list[1]->fullPath(), L"/B");
    EXPECT_TRUE(list[1]->isFolder());
}

TEST_F(DiRevAz, MalformedListsAddNothing) {
    struct Case {
        const char* what;
        Bytes list;  // the bytes of the list, sent in one block
        std::wstring text;
    };
    const std::wstring missing = L"Error while parsing fileListBuffer. Missing BEGIN_OF_FILE.";
    const std::wstring exceeds = L"Error while parsing fileListBuffer. Entry exceeds buffer.";
    // One complete entry: marker, name length, name, a flag byte, the year 0x07 0xEA for 2026,
    // five date and time bytes and an eight-byte size with its high byte first, here 9.
    Bytes good = {0x1C, 0x01, 'A', 0x00, 0x07, 0xEA, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 9};
    const Case cases[] = {
        {"no BEGIN_OF_FILE", {0x1D, 0x01, 'A'}, missing},
        {"a second entry without it", concat({good, {0x00}}), missing},
        {"an entry cut in its size", Bytes(good.begin(), good.end() - 1), exceeds},
        {"an entry cut after its length", {0x1C, 0x05}, exceeds},
        {"only BEGIN_OF_FILE", {0x1C}, exceeds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPort port;
        port.setResponder([&](std::span<const std::uint8_t> written) -> Bytes {
            // The display's side of a list: the command is echoed and 0x03 announces a block, ACK
            // with 0x03 fetches it, and ACK with SYNC confirms it, after which 0x04 ends the list.
            if (written.size() == 1 && written[0] == 0x20) {
                return {0x06, 0x20, 0x03};
            }
            if (written.size() == 2 && written[1] == 0x03) {
                Bytes block = {static_cast<std::uint8_t>(c.list.size()), 0x00};
                block.insert(block.end(), c.list.begin(), c.list.end());
                block.push_back(0x16);
                return block;
            }
            if (written.size() == 2 && written[1] == 0x16) {
                return {0x04};
            }
            return {};
        });
        DeviceFileList list;
        EXPECT_EQ(
            thrownMessage<ErrorInProtocolException>([&] { strategy_.sendFileList(port, list); }),
            L"DiRevAzFileTransferStrategy::sendFileList -- " + c.text);
        EXPECT_TRUE(list.empty());
    }
}

// The PC joins the blocks before it reads the entries: however the display cuts the list,
// the entries are the same.
TEST_F(DiRevAz, AListCutAtAnyPositionReadsTheSame) {
    Bytes entries;
    for (const char* name : {"ONE", "TWO", "THREE"}) {
        const std::string n(name);
        entries.push_back(0x1C);
        entries.push_back(static_cast<std::uint8_t>(n.size()));
        entries.insert(entries.end(), n.begin(), n.end());
        // The size ends in the bytes 1, 2, so a reader that mixes up the byte order would not get
        // the 0x0102 expected below.
        entries.insert(entries.end(), {0x00, 0x07, 0xEA, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 1, 2});
    }
    // The three entries take 21 + 21 + 23 = 65 bytes, and the cut runs from 1 to 64. Neither block
    // is ever empty, and the cut falls inside lengths, names, dates and sizes as well as between
    // entries.
    for (std::size_t cut = 1; cut < entries.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::vector<Bytes> blocks = {Bytes(entries.begin(), entries.begin() + cut),
                                     Bytes(entries.begin() + cut, entries.end())};
        std::size_t next = 0;
        ScriptedPort port;
        port.setResponder([&](std::span<const std::uint8_t> written) -> Bytes {
            if (written.size() == 1 && written[0] == 0x20) {
                return {0x06, 0x20, 0x03};
            }
            if (written.size() == 2 && written[1] == 0x03) {
                const Bytes& b = blocks[next];
                Bytes block = {static_cast<std::uint8_t>(b.size()), 0x00};
                block.insert(block.end(), b.begin(), b.end());
                block.push_back(0x16);
                return block;
            }
            if (written.size() == 2 && written[1] == 0x16) {
                // The index moves on when the PC confirms a block, not when the block is fetched.
                // 0x03 announces the second block and 0x04 ends the list after it.
                return {++next < blocks.size() ? std::uint8_t{0x03} : std::uint8_t{0x04}};
            }
            return {};
        });
        DeviceFileList list;
        strategy_.sendFileList(port, list);
        // Stops this test if the count is wrong, because the lines below read the third element.
        ASSERT_EQ(list.size(), 3U);
        EXPECT_EQ(list[2]->fullPath(), L"/THREE");
        EXPECT_EQ(list[2]->size(), 0x0102U);
    }
}

TEST_F(DiRevAz, ListBlocksAboveTheBufferAreRefused) {
    ScriptedPort port;
    // The length 0x03 0x02 is low byte first: 0x0203 = 515, one above the 514 bytes that a block
    // may hold.
    port.queue({0x06, 0x20, 0x03, 0x03, 0x02});  // announces 515 bytes
    DeviceFileList list;
    EXPECT_EQ(thrownMessage<ErrorInProtocolException>([&] { strategy_.sendFileList(port, list); }),
              L"DiRevAzFileTransferStrategy::sendFileList -- Requested package size exceeds "
              L"maximum size.");
    // The traffic ends with the request for the block. The announced length alone causes the
    // refusal, before any block data is read or confirmed.
    EXPECT_EQ(port.written(), (Bytes{0x20, 0x06, 0x03}));
}

TEST(DiRevAzServices, CodeSets) {
    const auto codes = [](const FileTransferStrategy& s) {
        std::vector<int> yes;
        for (int code = 0; code < 64; ++code) {
            if (s.isServiceSupported(code)) {
                yes.push_back(code);
            }
        }
        return yes;
    };
    EXPECT_EQ(codes(DiRevAzFileTransferStrategy()),
              (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 15, 18, 20, 31, 32}));
    // Version 1.02 adds service 33 to the set above and drops none.
    EXPECT_EQ(codes(DiRevAzVersion102FileTransferStrategy()),
              (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 15, 18, 20, 31, 32, 33}));
    DiRevAzVersion102FileTransferStrategy strategy;
    strategy.cancelTransfer();
    // The cast to a reference throws when the clone has another class, so this line checks the
    // type together with the running state. The original was cancelled just before, and the clone
    // must not take that over.
    EXPECT_TRUE(
        dynamic_cast<DiRevAzVersion102FileTransferStrategy&>(*strategy.clone()).isRunning());
}

}  // namespace
}  // namespace ZoDor
