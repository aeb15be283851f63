#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "devicelib/core/error/Exceptions.h"
#include "tests/app/HeldSleepClock.h"
#include "tests/app/WorkerFixture.h"

namespace {

using Strings = std::vector<std::string>;

struct CancelCase {
    const char* name;
    std::uint8_t type;
    std::vector<const char*> files;
    std::set<int> services;
    const char* hook;  // the device call during which Cancel is pressed
    int nth;           // at its nth call
    // What the device call in progress still does after Cancel (the rest of one facade
    // operation).
    Strings rest;
};

void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.name; }

class Cancel : public kxtest::WorkerTest, public ::testing::WithParamInterface<CancelCase> {};

// Cancel at each step: the update ends as failed, the worker is joined (updateDevice
// returned), no device call starts after Cancel and no dialog is touched after it.
TEST_P(Cancel, StopsTheWorkerWithoutAnotherDeviceCall) {
    const CancelCase& c = GetParam();
    for (const char* name : c.files) {
        folder_.file(name, "t\n1\n");
    }
    script_.setup->services = c.services;
    auto seen = std::make_shared<int>(0);
    script_.setup->hooks[c.hook] = [this, seen, nth = c.nth] {
        if (++*seen == nth) {
            cancelFromDeviceCall();
        }
    };
    update(c.type);
    EXPECT_TRUE(failed());
    EXPECT_TRUE(dialogs_.saw("cancelled"));
    EXPECT_FALSE(dialogs_.saw("end:"));
    const Strings log = calls();
    const auto cancelled = std::find(log.begin(), log.end(), "fileTransfer.cancelTransfer()");
    ASSERT_NE(cancelled, log.end());
    ASSERT_NE(cancelled, log.begin());
    EXPECT_EQ(*(cancelled - 1), "firmware.cancel()");
    EXPECT_EQ(Strings(cancelled + 1, log.end()), c.rest);
    // Nothing reached the dialog after the Cancel.
    const Strings events = dialogs_.events();
    const auto at = std::find(events.begin(), events.end(), "cancelled");
    for (auto it = at; it != events.end(); ++it) {
        EXPECT_EQ(it->rfind("status:", 0), std::string::npos) << *it;
        EXPECT_EQ(it->rfind("retry:", 0), std::string::npos) << *it;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, Cancel,
    ::testing::Values(
        CancelCase{"firmware", 4, {"main.hex", "8051.hex"}, {29}, "firmware.loadFirmware", 1, {}},
        CancelCase{"properties", 84, {"DE.KSF"}, {}, "fileTransfer.makePath", 1, {}},
        CancelCase{
            "configuration", 84, {"CONFIG.KSF", "DE.KSF"}, {}, "fileTransfer.receiveFile", 1, {}},
        CancelCase{
            "language", 84, {"DE.KSF", "FR.KSF", "a.KMF"}, {}, "fileTransfer.receiveFile", 1, {}},
        CancelCase{
            "availability", 84, {"a.KMF"}, {}, "maintenance.isMassStorageProtocolActive", 1, {}},
        CancelCase{"folder", 84, {"DE.KSF", "a.KMF"}, {}, "fileTransfer.changeDirectory", 2, {}},
        CancelCase{
            "messageFile", 5, {"MSG.KSF", "HELP.KSF"}, {}, "fileTransfer.receiveFile", 1, {}},
        CancelCase{"tableNames", 5, {"x.asc"}, {22}, "maintenance.getBrailleTablesNames", 1, {}},
        CancelCase{"table", 5, {"x.asc"}, {22}, "maintenance.receiveBrailleTable", 1, {}},
        CancelCase{"brailleProcessor",
                   4,
                   {"8051.hex", "vnc2.rom"},
                   {29, 30},
                   "firmware.executeBrailleFirmwareUpdate",
                   1,
                   {"fileTransfer.deleteFile(8051.hex)"}},
        CancelCase{
            "brailleProcessorRetry", 4, {"8051.hex"}, {29}, "fileTransfer.deleteFile", 1, {}}),
    [](const ::testing::TestParamInfo<CancelCase>& param) { return param.param.name; });

class Cancelling : public kxtest::WorkerTest {};

TEST_F(Cancelling, AtOnceStartsNoDeviceCall) {
    folder_.file("main.hex");
    folder_.file("MSG.KSF");
    // The worker's first wait lasts until the Cancel is through, as the second of a real start
    // wait does for a user who cancels at once.
    kxtest::HeldSleepClock held(clock_);
    ZoDor::ScopedClockOverride holdWorker(held);
    dialogs_.cancelAtOnce = true;
    dialogs_.afterCancel = [&held] { held.release(); };
    update(5);
    EXPECT_TRUE(failed());
    EXPECT_EQ(calls(), (Strings{"firmware.cancel()", "fileTransfer.cancelTransfer()"}));
    EXPECT_GE(clock_.sleptMilliseconds(), 5000U);  // the device is given time to abort
}

TEST_F(Cancelling, DuringTheRetryLoopEndsWithoutTheQuestion) {
    folder_.file("MSG.KSF");
    auto attempts = std::make_shared<int>(0);
    script_.setup->hooks["fileTransfer.receiveFile"] = [this, attempts] {
        if (++*attempts == 19) {
            cancelFromDeviceCall();
        }
        ZoDor::raise<ZoDor::ErrorOnDeviceException>({L"Fake -- ", L"busy"});
    };
    update(5);
    EXPECT_EQ(*attempts, 19);
    EXPECT_EQ(dialogs_.retryQuestions(), 0);
}

// A Cancel that comes after the worker's last look at keepGoing but before the transfer has
// started is undone by the transfer, which starts by setting its running flag. The transfer's
// first report repeats the Cancel, so that the upload stops there instead of running to its
// end out of sight.
TEST_F(Cancelling, BeforeTheTransferStartsIsRepeatedAtItsFirstReport) {
    folder_.file("main.hex");
    auto running = std::make_shared<std::atomic<bool>>(false);
    auto blocks = std::make_shared<int>(0);
    script_.setup->hooks["firmware.loadFirmware"] = [this] { cancelFromDeviceCall(); };
    script_.setup->hooks["firmware.cancel"] = [running] { running->store(false); };
    script_.loadFirmware = [running, blocks](ZoDor::FirmwareUploadProgressSink* sink) {
        running->store(true);
        sink->onStep(nullptr, ZoDor::UploadStep::CountingFirmwareFiles);
        for (std::uint64_t done = 0; done < 50 && running->load(); ++done) {
            ++*blocks;
            sink->onProgress(nullptr, L"main.hex", 1, 1, 50, 50, done, done);
        }
    };
    update(4);
    EXPECT_TRUE(failed());
    EXPECT_EQ(*blocks, 0);
}

// The worker waits for the dialog in real time here, so that no report comes before the
// dialog is up, however slowly the UI thread gets to it.
class Progress : public kxtest::WorkerTest {
protected:
    Progress() { clock_.setRealSliceMilliseconds(10000); }
};

TEST_F(Progress, BarFollowsFirmwareThenProcessorsWithinZeroToHundred) {
    folder_.file("main.hex");
    folder_.file("8051.hex", std::string(1000, 'x'));
    script_.setup->services = {29};
    script_.loadFirmware = [](ZoDor::FirmwareUploadProgressSink* sink) {
        sink->onStep(nullptr, ZoDor::UploadStep::CountingFirmwareFiles);
        sink->onStep(nullptr, static_cast<ZoDor::UploadStep>(42));  // ignored
        sink->onStep(nullptr, ZoDor::UploadStep::SendingFirmwareData);
        for (std::uint64_t done : {0, 500, 1000}) {
            sink->onProgress(nullptr, L"main.hex", 1, 1, 1000, 1000, done, done);
        }
    };
    script_.processorUpdate = [](ZoDor::SecondaryFirmwareUploadProgressSink* sink) {
        sink->onProgress(nullptr, ZoDor::SecondaryProcessor::Braille, L"8051.hex", 0);
        sink->onProgress(nullptr, ZoDor::SecondaryProcessor::Braille, L"8051.hex", 100);
        sink->onProgress(nullptr, ZoDor::SecondaryProcessor::Braille, L"8051.hex", 900);
    };
    update(4);
    EXPECT_TRUE(succeeded());
    EXPECT_EQ(controler_->grandTotal(), 2000U);
    // Firmware 0..1000 of 2000; the processor's reports arrive as 50, 100 and (past its end)
    // 100 percent of its 1000 bytes.
    EXPECT_EQ(dialogs_.barPositions(), (std::vector<int>{0, 25, 50, 75, 100}));
    EXPECT_EQ(dialogs_.statuses(),
              (std::vector<std::wstring>{L"Counting firmware files...", L"Sending firmware data…",
                                         L"Braille processor is updating..."}));
}

TEST_F(Progress, FilesLeftOutOfTheTotalDriveTheBarToItsEndNotPast) {
    folder_.file("a.KMF", std::string(100, 'x'));
    folder_.file("demo.bin", std::string(5000, 'x'));
    script_.receiveFile = [](ZoDor::KestrixDevice& device, ZoDor::FileTransferSink* sink) {
        for (std::uint64_t done : {0, 50, 100, 5000}) {
            sink->onProgress(&device, L"f", 1, 1, 5000, 5000, done, done);
        }
    };
    update(84);
    EXPECT_TRUE(succeeded());
    EXPECT_EQ(controler_->grandTotal(), 100U);  // music only; demo files are not counted
    const std::vector<int> bars = dialogs_.barPositions();
    ASSERT_FALSE(bars.empty());
    EXPECT_TRUE(std::all_of(bars.begin(), bars.end(), [](int b) { return b >= 0 && b <= 100; }));
    EXPECT_TRUE(std::is_sorted(bars.begin(), bars.end()));
    EXPECT_EQ(bars.back(), 100);
}

// A retry starts its file or processor again from 0; the bar holds the furthest position it
// has shown until the retry passes it, so that it never runs backwards.
TEST_F(Progress, ARetryHoldsTheBarInsteadOfMovingItBack) {
    struct Case {
        const char* name;
        std::uint8_t type;
        const char* file;
        std::set<int> services;
        std::vector<int> bars;
    };
    // The processor's own reports come as the second half of its share (its file is sent
    // first).
    for (const Case& c : {Case{"system file", 116, "MSG.KSF", {}, {0, 60, 100}},
                          Case{"processor", 4, "8051.hex", {29}, {50, 80, 100}}}) {
        kxtest::TempFolder folder;
        folder.file(c.file, std::string(100, 'x'));
        kxtest::WorkerScript script;
        script.setup->services = c.services;
        auto attempts = std::make_shared<int>(0);
        const auto sendFile = [attempts](ZoDor::KestrixDevice& device,
                                         ZoDor::FileTransferSink* sink) {
            for (std::uint64_t done : {0, 60}) {
                sink->onProgress(&device, L"MSG.KSF", 1, 1, 100, 100, done, done);
            }
            if (++*attempts == 1) {
                ZoDor::raise<ZoDor::ErrorOnDeviceException>({L"Fake -- ", L"busy"});
            }
            sink->onProgress(&device, L"MSG.KSF", 1, 1, 100, 100, 100, 100);
        };
        const auto updateProcessor = [attempts](ZoDor::SecondaryFirmwareUploadProgressSink* sink) {
            for (int percent : {0, 60}) {
                sink->onProgress(nullptr, ZoDor::SecondaryProcessor::Braille, L"8051.hex", percent);
            }
            if (++*attempts == 1) {
                ZoDor::raise<ZoDor::ErrorWhileLoadingHexFileException>({L"Fake -- ", L"no"});
            }
            sink->onProgress(nullptr, ZoDor::SecondaryProcessor::Braille, L"8051.hex", 100);
        };
        if (c.services.empty()) {
            script.receiveFile = sendFile;
        } else {
            script.processorUpdate = updateProcessor;
        }
        kxtest::FakeUpdateDialogs dialogs;
        auto device = kxtest::UpdaterTestDevice::make(c.type, script);
        FirmwareUploadControler controler(dialogs, texts_, memory_);
        controler.setCommandLineFolder(folder.path());
        controler.updateDevice(*device);
        EXPECT_EQ(*attempts, 2) << c.name;
        EXPECT_TRUE(dialogs.saw("end:0")) << c.name;
        EXPECT_EQ(dialogs.barPositions(), c.bars) << c.name;
    }
}

}  // namespace
