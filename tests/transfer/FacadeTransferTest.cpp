// Each family's file operations end to end: the device finds its strategy by identification
// and protocol version, and runs every operation through its port transaction against the
// simulated display, on a COM port and over USB-HID where the family is used there.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devicelib/core/error/Exceptions.h"
#include "sim/model/DisplayConfig.h"
#include "tests/transfer/TransferFixture.h"

namespace ZoDor {
namespace {

using kxtest::Bytes;
using kxtest::contentOf;
using kxtest::Link;
using kxtest::thrownMessage;

// Runs each scenario on a KestrixDevice that identify() returns after building a simulated display
// and attaching it to the fixture's port factory. What the device reports or throws is then
// compared with a copy of the display's state and with files in the local folder. A table of
// models drives the first test; the later ones each take one model for behaviour the table leaves
// out, such as cancelling or a missing protocol version.
const std::wstring kNotSupported = L"Service isn't supported for currently selected device.";

// The version is set after forModel so that one code can stand for several generations: 84 is used
// with 0x0103, 0x0102 and 0, and each gives different file services.
kxsim::DisplayConfig model(std::uint8_t code, std::uint16_t version) {
    kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(code);
    config.protocolVersion = version;
    return config;
}

class Facade : public kxtest::TransferTest {};

// The first four fields set up the display and its link; the three flags are expected results, and
// also choose which steps the test runs.
struct FamilyCase {
    const char* what;
    std::uint8_t code;
    std::uint16_t version;
    Link link;
    bool renames;
    bool folders;
    bool folderList;
};

// Neither code nor version decides the flags alone: 84 lists folders at 0x0102 but not at 0x0103,
// while 100 does so already at 0x0001.
const FamilyCase kFamilies[] = {
    {"BrailleSystem 2000 on COM", 5, 0, Link::Com, false, false, false},
    {"BrailleSystem 2005 on COM", 114, 1, Link::Com, true, false, false},
    {"BrailleSystem 20010 on a serial bridge", 116, 2, Link::HidBridge, true, false, false},
    {"BrailleSystem 20010 on COM", 120, 2, Link::Com, true, false, false},
    {"DiRevAz 20010 generation below 1.01", 85, 0x0005, Link::HidNative, true, false, false},
    {"DiRevAz on native HID", 84, 0x0103, Link::HidNative, true, true, false},
    {"DiRevAz on a serial bridge", 84, 0x0103, Link::HidBridge, true, true, false},
    {"DiRevAz on COM", 85, 0x0101, Link::Com, true, true, false},
    {"DiRevAz 1.02 on native HID", 84, 0x0102, Link::HidNative, true, true, true},
    {"DiRevAz 1.02 family on a serial bridge", 100, 0x0001, Link::HidBridge, true, true, true},
};

TEST_F(Facade, EveryFamilyEndToEnd) {
    for (const FamilyCase& c : kFamilies) {
        // All rows fail at the same source lines, so the trace is what names the family.
        SCOPED_TRACE(c.what);
        std::unique_ptr<KestrixDevice> device = identify(model(c.code, c.version), c.link);
        EXPECT_TRUE(device->isServiceSupported(4));
        EXPECT_EQ(device->supportsDirectories(), c.folders);
        EXPECT_FALSE(device->isVellixFamily());
        // makePath also has to make the new folder current: receiveFile below gets a bare name,
        // yet the file is expected inside LANGUAGE.
        if (c.folders) {
            device->makePath(L"/KXSYS/LANGUAGE");
        }
        // The code seeds the content, so rows with different codes transfer different bytes. With
        // 84, byte 0 is 84, byte 1 is 91 and byte 251 is (1757 + 84 + 1) & 0xFF = 50.
        const Bytes file = contentOf(5000, c.code);
        kxtest::RecordingSink sink;
        device->receiveFile(writeLocal("in", file), L"MSG.KSF", 0, 1, &sink);
        EXPECT_EQ(sink.senders.front(), device.get());
        const std::string stored = c.folders ? "/KXSYS/LANGUAGE/MSG.KSF" : "/MSG.KSF";
        {
            const kxsim::DisplayState s = state();
            ASSERT_NE(s.files.file(stored), nullptr);
            EXPECT_EQ(s.files.file(stored)->content, file);
        }
        DeviceFileList list;
        EXPECT_EQ(device->sendFileList(&list), 1U);
        EXPECT_EQ(list[0]->name(), L"MSG.KSF");
        EXPECT_EQ(list[0]->size(), 5000U);
        // Without a list to fill the result is 0, although the file is still on the display.
        EXPECT_EQ(device->sendFileList(nullptr), 0U);
        device->sendFile(L"MSG.KSF", localPath("out"), 5000, nullptr);
        EXPECT_EQ(readLocal("out"), file);
        std::uint64_t first = 0;
        std::uint64_t free = 0;
        device->sendDiskSpace(first, free);
        // Only file content counts against the capacity; the folders made above take nothing.
        EXPECT_EQ(free, kxsim::DeviceFileStore::kDefaultCapacity - 5000);
        if (c.renames) {
            // Deleting under the new name and then finding no files proves that the rename moved
            // the entry and left no copy under the old name.
            device->renameFile(L"MSG.KSF", L"OLD.KSF");
            device->deleteFile(L"OLD.KSF");
            EXPECT_EQ(state().files.fileCount(), 0U);
        } else {
            // The message begins with the strategy's name, so it also shows which strategy was
            // chosen. The literal fits because the only row without renames is the one with code
            // 5.
            EXPECT_EQ(
                thrownMessage<WrongProtocolVersionException>(
                    [&] { device->deleteFile(L"MSG.KSF"); }),
                L"BrailleSystemVersion2000FileTransferStrategy::deleteFile -- " + kNotSupported);
        }
        DeviceFileList folders;
        if (c.folderList) {
            EXPECT_EQ(device->sendFolderList(&folders), 0U);  // LANGUAGE is empty
        } else {
            // An unsupported list throws, which keeps it apart from the 0 of an empty folder.
            EXPECT_THROW(device->sendFolderList(&folders), WrongProtocolVersionException);
        }
        // Checked last, so that the calls that threw must also have released the port and left the
        // line at 19200.
        EXPECT_FALSE(device->isPortInUse());
        EXPECT_EQ(state().line.rate, 19200U);
    }
}

TEST_F(Facade, AFolderListGivesTheFoldersOfTheCurrentDirectory) {
    std::unique_ptr<KestrixDevice> device = identify(model(97, 0x0102), Link::HidNative);
    device->makePath(L"/KXSYS/LANGUAGE");
    device->makePath(L"/KXSYS/TUTORIALS");
    // The second makePath left TUTORIALS current, so the test steps back up to have both folders
    // as direct children.
    device->changeDirectory(L"/KXSYS");
    DeviceFileList folders;
    EXPECT_EQ(device->sendFolderList(&folders), 2U);
    EXPECT_EQ(folders[0]->fullPath(), L"/KXSYS/LANGUAGE");
    EXPECT_EQ(folders[1]->displayName(), L"/TUTORIALS");
}

// Version 0 still gives a usable device, but its file operations go to a strategy that refuses
// them by throwing.
TEST_F(Facade, WithoutAProtocolVersionADiRevAzDisplayHasNoFileTransfer) {
    std::unique_ptr<KestrixDevice> device = identify(model(84, 0), Link::HidNative);
    EXPECT_FALSE(device->isServiceSupported(4));
    EXPECT_EQ(thrownMessage<WrongProtocolVersionException>([&] {
                  device->receiveFile(writeLocal("in", contentOf(3)), L"F", 0, 1, nullptr);
              }),
              L"NoFileTransferStrategy::receiveFile -- " + kNotSupported);
}

TEST_F(Facade, VellixEndToEnd) {
    std::unique_ptr<KestrixDevice> device = identify(model(144, 0), Link::Com);
    EXPECT_TRUE(device->isVellixFamily());
    EXPECT_TRUE(device->isServiceSupported(17));
    EXPECT_TRUE(device->isServiceSupported(2));
    const Bytes text(700, 'v');
    // The 4 is the table number, which must arrive in the stored file's tableNumber; the other
    // uploads here pass 0.
    device->receiveFile(writeLocal("in", text), L"NOTES", 4, 1, nullptr);
    {
        const kxsim::DisplayState s = state();
        ASSERT_NE(s.files.file("NOTES"), nullptr);
        EXPECT_EQ(s.files.file("NOTES")->tableNumber, 4);
    }
    std::array<std::uint8_t, 256> dots{};
    device->receiveBrailleTable(dots, L"DE", 1, false);
    EXPECT_EQ(state().vellixTables.size(), 1U);
    device->deleteFlash();
    EXPECT_EQ(state().files.fileCount(), 0U);
    EXPECT_FALSE(device->isAvailable());
    device->block();
    device->unblock();
    EXPECT_EQ(thrownMessage<WrongProtocolVersionException>([&] { device->deleteFile(L"NOTES"); }),
              L"VellixFileTransferStrategy::deleteFile -- " + kNotSupported);
}

// The user's Cancel comes from another thread while the transfer runs on the device's.
TEST_F(Facade, CancelFromAnotherThreadStopsADownloadAndLeavesNoFile) {
    std::unique_ptr<KestrixDevice> device = identify(model(5, 0), Link::Com);
    // Puts the file straight into the display's store, so no upload precedes the download under
    // test.
    display_->updateState([](kxsim::DisplayState& s) { s.files.put("BIG", contentOf(20000)); });
    std::mutex mutex;
    std::condition_variable changed;
    bool reported = false;
    bool cancelled = false;
    kxtest::RecordingSink sink;
    sink.actionAt = 2;
    // Runs inside onProgress on the transfer's thread and holds it at the second report until the
    // cancel is in place; otherwise the download could finish first. Waiting releases the mutex,
    // which the other thread needs.
    sink.action = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        reported = true;
        changed.notify_all();
        changed.wait(lock, [&] { return cancelled; });
    };
    // The flags, not the notifications, carry the state, so it does not matter which thread gets
    // to its wait first. cancelTransfer has to return while the transfer is still parked in the
    // sink.
    std::thread user([&] {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return reported; });
        device->cancelTransfer();
        cancelled = true;
        changed.notify_all();
    });
    EXPECT_THROW(device->sendFile(L"BIG", localPath("big"), 20000, &sink),
                 TransmissionCanceledByUserException);
    user.join();
    // localNames also lists temporary files, so a partial download under another name would fail
    // here.
    EXPECT_TRUE(localNames().empty());
    EXPECT_FALSE(device->isPortInUse());
}

TEST_F(Facade, ASecondaryProcessorFileIsStoredWhereTheDeviceLooksForIt) {
    std::unique_ptr<KestrixDevice> device = identify(model(84, 0x0103), Link::HidNative);
    device->makePath(L"/KXSYS");
    // The shortest Intel HEX file: a lone end-of-file record with no data, whose checksum is 0x100
    // - 0x01 = 0xFF.
    const Bytes hex = kxtest::bytesOf(":00000001FF\r\n");
    device->receiveFile(writeLocal("8051.hex", hex), L"8051.hex", 0, 1, nullptr);
    const kxsim::DisplayState s = state();
    ASSERT_NE(s.files.find("8051.hex"), nullptr);
    EXPECT_EQ(*s.files.find("8051.hex"), hex);
}

}  // namespace
}  // namespace ZoDor
