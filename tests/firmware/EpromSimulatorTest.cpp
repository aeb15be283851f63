// The EPROM loader against the simulated display, in process, under the virtual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/firmware/EpromVersion11FirmwareUploadStrategy.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/VirtualClock.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/SimulatedPort.h"
#include "sim/model/RequestKind.h"
#include "tests/support/DisplayMisbehaviour.h"
#include "tests/support/FirmwareFiles.h"
#include "tests/support/RecordingUploadSink.h"
#include "tests/support/SimulatedPortFactory.h"
#include "tests/support/SteppedVirtualClock.h"

namespace ZoDor {
namespace {

using Bytes = std::vector<std::uint8_t>;
using kxsim::PortSemantics;
using kxtest::RecordingUploadSink;

// Distance between the starts of two banks in the simulated flash, so bank 2 begins at 0x20000.
constexpr std::uint32_t kBankSize = 0x10000;

// Fixture holding one display, port, device and strategy, which connect() replaces together. The
// four pointers start out null, so a test has to call connect() before it uses any of them. A
// second call gives a display with fresh flash and counters, while the folder, the set counter and
// the sink carry on unchanged.
class EpromOnSimulator : public ::testing::Test {
protected:
    // Builds the chain from the display to the strategy for one model code. The address bits set
    // the number of banks: n bits give 2^n of them, so 2 means four banks and 0 a single one.
    void connect(std::uint8_t type, int addressBits, PortSemantics semantics = PortSemantics::Com,
                 kxsim::Misbehaviour misbehaviour = {}) {
        kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(type);
        config.epromAddressBits = addressBits;
        config.misbehaviour = std::move(misbehaviour);
        // The port was built on a reference to the old display, so it has to go before that
        // display is replaced.
        port_.reset();
        display_ = std::make_unique<kxsim::SimulatedDisplay>(config);
        kxsim::SimulatedPortOptions options;
        // PortSemantics::Hid stands for a serial bridge in these tests, so the same loader
        // protocol runs over both kinds of port.
        options.serialBridge = semantics == PortSemantics::Hid;
        port_ = std::make_unique<kxsim::SimulatedPort>(*display_, semantics, options);
        device_ = KestrixDevice::assemble(3, L"", type, {});
        // Built on the device assembled just above, so a strategy belongs to the latest connect()
        // and must not be used beyond it.
        strategy_ = std::make_unique<EpromVersion11FirmwareUploadStrategy>(*device_);
    }

    // Writes a new firmware set FWn.H00, FWn.H01, ... (one file per element) and returns the
    // path of its first file.
    std::wstring writeSet(const std::vector<Bytes>& files, std::size_t perRecord = 16) {
        // The counter gives each set a base name of its own. With a shared name, a continuation
        // file left by a longer earlier set would be picked up as part of a shorter later one.
        // Three files become FW1.H00 to FW1.H02, and the next set starts at FW2.H00.
        const std::string name = "FW" + std::to_string(++sets_) + ".H0";
        std::wstring first;
        for (std::size_t i = 0; i < files.size(); ++i) {
            // The index is appended to ".H0", so the two-digit extension holds for up to ten
            // files; the largest set here has eight.
            const std::wstring path =
                folder_.write(name + std::to_string(i), kxtest::hexText(files[i], 0, perRecord));
            if (i == 0) {
                first = path;
            }
        }
        return first;
    }

    // Reads from the start of a bank in the display's present state, so it shows an upload only
    // when called after it. flash(3, 4) covers 0x30000 to 0x30003.
    Bytes flash(int bank, std::size_t count) const {
        return display_->state().eprom.flash.read(static_cast<std::uint32_t>(bank) * kBankSize,
                                                  count);
    }

    // Declared before the override that refers to it: members are destroyed in reverse order, so
    // the override ends while the clock still exists.
    VirtualClock clock_;
    ScopedClockOverride clockOverride_{clock_};
    kxtest::FirmwareFolder folder_;
    int sets_ = 0;
    // The same rule orders these four: the port goes before its display and the strategy before
    // its device.
    std::unique_ptr<kxsim::SimulatedDisplay> display_;
    std::unique_ptr<kxsim::SimulatedPort> port_;
    std::unique_ptr<KestrixDevice> device_;
    std::unique_ptr<EpromVersion11FirmwareUploadStrategy> strategy_;
    RecordingUploadSink sink_;
};

// The display answers its bank count through the address bits; one file a bank.
TEST_F(EpromOnSimulator, EachBankHoldsItsFileAfterwards) {
    // One bank layout with the number of erasures expected for it. One and two banks are loaded
    // without an erase, four and eight with a single erase for the whole set.
    struct Case {
        int addressBits;
        int banks;
        unsigned erasures;
        PortSemantics semantics;
    };
    const Case cases[] = {
        {0, 1, 0, PortSemantics::Com}, {1, 2, 0, PortSemantics::Com}, {2, 4, 1, PortSemantics::Com},
        {3, 8, 1, PortSemantics::Com}, {1, 2, 0, PortSemantics::Hid},  // over a serial bridge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banks);
        // A new display for each row, so the counters checked below start from zero and belong to
        // this upload alone.
        connect(5, c.addressBits, c.semantics);
        std::vector<Bytes> files;
        for (int bank = 0; bank < c.banks; ++bank) {
            // The bank number seeds the data, so a file written to the wrong bank would not
            // compare equal.
            files.push_back(kxtest::firmwareBytes(200, static_cast<std::uint8_t>(bank)));
        }
        strategy_->loadFirmware(*port_, writeSet(files), nullptr);
        const kxsim::EpromLoaderState eprom = display_->state().eprom;
        for (int bank = 0; bank < c.banks; ++bank) {
            EXPECT_EQ(flash(bank, 200), files[static_cast<std::size_t>(bank)]) << bank;
        }
        EXPECT_EQ(eprom.flash.erasures(), c.erasures);
        // An upload is completed once per file, whereas the switch back to flash mode happens once
        // for the whole set.
        EXPECT_EQ(eprom.uploadsCompleted, static_cast<unsigned>(c.banks));
        EXPECT_EQ(eprom.recordsRefused, 0u);
        EXPECT_FALSE(eprom.active);  // back in flash mode
        EXPECT_EQ(eprom.flashSwitches, 1u);
    }
}

// Three files on four banks leave the last bank blank, which reads as 0xFF. Five files on four
// banks have to fail while the flash is still untouched.
TEST_F(EpromOnSimulator, FewerFilesThanBanksAreFineMoreAreRefusedBeforeAnyErase) {
    connect(5, 2);
    const Bytes data = kxtest::firmwareBytes(64);
    strategy_->loadFirmware(*port_, writeSet({data, data, data}), nullptr);
    EXPECT_EQ(flash(2, 64), data);
    EXPECT_EQ(flash(3, 4), Bytes(4, 0xFF));

    // The upload above has already erased its flash once, so the zero erasures expected at the end
    // need a new display.
    connect(5, 2);
    kxtest::FirmwareFolder five;
    std::wstring first;
    for (int i = 0; i < 5; ++i) {
        const std::wstring p = five.write("S.H0" + std::to_string(i), kxtest::hexText(data));
        // Keeps the path of S.H00, from which the loader finds the other four files by name.
        first = i == 0 ? p : first;
    }
    try {
        strategy_->loadFirmware(*port_, first, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const WrongAmountOfHexFilesException& e) {
        EXPECT_EQ(e.getMessage(),
                  L"EpromVersion11FirmwareUploadStrategy::loadFirmware -- Wrong "
                  L"number of firmware files.");
    }
    EXPECT_EQ(display_->state().eprom.flash.erasures(), 0u);
}

// Checks the limit from both sides: 49 unanswered attempts still lead to a finished upload on the
// fiftieth, and a display that stays silent gets 50 attempts before the loader gives up.
TEST_F(EpromOnSimulator, TheResetSearchTriesFiftyTimes) {
    const Bytes data = kxtest::firmwareBytes(32);
    kxsim::Misbehaviour late;
    late.unansweredAttempts = 49;
    // Silence is limited to the identify request, so the rest of the upload is answered as usual.
    late.onlyFor = {std::string(kxsim::request::kIdentify)};
    connect(50, 1, PortSemantics::Com, late);
    strategy_->loadFirmware(*port_, writeSet({data}), nullptr);
    EXPECT_EQ(flash(0, 32), data);

    kxsim::Misbehaviour never = kxtest::silentFor(kxsim::request::kIdentify);
    for (PortSemantics semantics : {PortSemantics::Com, PortSemantics::Hid}) {
        connect(50, 1, semantics, never);
        try {
            strategy_->loadFirmware(*port_, writeSet({data}), nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const NoDeviceFoundException& e) {
            EXPECT_EQ(e.getMessage(),
                      L"EpromVersion11FirmwareUploadStrategy::switchToEpromMode--"
                      L"No response on reset.");
        }
        // Counts the reset bytes in all that was written. Exactly 50 also shows that no further
        // 0xFF follows once the search has failed.
        std::size_t resets = 0;
        for (std::uint8_t b : port_->written()) {
            resets += b == 0xFF ? 1 : 0;
        }
        EXPECT_EQ(resets, 50u);
    }
}

// One row of the failure table: which request is answered wrongly, at which occurrence, and the
// text that must come out.
struct Failure {
    // Turned into the test name below, so it has to stay unique after blanks have become
    // underscores.
    const char* what;
    std::uint8_t type;
    // Also decides which stage an occurrence falls in. The fifth attention request belongs to the
    // flash switch with 1 bit, but to the erase with 2 bits, because only the larger layout is
    // erased.
    int addressBits;
    std::string_view request;
    // Picks the stage when several stages send the same request: for the attention request on type
    // 54, 0 hits the first 0xae and 1 the second. A change in the number or order of requests the
    // loader sends shifts these values.
    unsigned after;  // right answers before the wrong one
    std::wstring message;
};

// Each failure text of the loader, from the display giving one wrong answer.
const Failure kFailures[] = {
    {"no INFO mode", 5, 1, kxsim::request::kInfoMode, 0,
     L"EpromVersion11FirmwareUploadStrategy::switchToEpromMode--Cannot start INFO mode."},
    {"wrong switch echo", 5, 1, kxsim::request::kEpromSwitch, 5,
     L"EpromVersion11FirmwareUploadStrategy::switchToEpromMode--Wrong answer to switch eprom "
     L"command."},
    {"address bit without INFO mode", 5, 1, kxsim::request::kLoaderAttention, 0,
     L"EpromVersion11FirmwareUploadStrategy::setAddressBit--Cannot start INFO mode."},
    {"address bit with a wrong INFOI", 5, 1, kxsim::request::kLoaderInfo, 1,
     L"EpromVersion11FirmwareUploadStrategy::setAddressBit--Invalid confirmation of INFO "
     L"command"},
    {"bank refused", 5, 1, kxsim::request::kAddressBit, 3,
     L"EpromVersion11FirmwareUploadStrategy::switchToFlashBank--Error while switching to flash "
     L"bank"},
    {"erase without INFO mode", 5, 2, kxsim::request::kLoaderAttention, 4,
     L"EpromVersion11FirmwareUploadStrategy::deleteFlashMemory--Cannot start INFO mode."},
    {"erase with a wrong INFOI", 5, 2, kxsim::request::kLoaderInfo, 4,
     L"EpromVersion11FirmwareUploadStrategy::deleteFlashMemory--Invalid confirmation of INFO "
     L"command"},
    {"erase not confirmed", 5, 2, kxsim::request::kEpromErase, 0,
     L"EpromVersion11FirmwareUploadStrategy::deleteFlashMemory--No ACK_DELETE_FLASH received"},
    {"upload not begun", 5, 1, kxsim::request::kBeginUpload, 0,
     L"EpromVersion11FirmwareUploadStrategy::deleteFlashMemory--Invalid response for "
     L"BEGIN_UPLOAD"},
    {"record refused", 5, 1, kxsim::request::kEpromRecord, 2,
     L"EpromVersion11FirmwareUploadStrategy::deleteFlashMemory--Firmware block not confirmed"},
    {"flash switch without INFO mode", 5, 1, kxsim::request::kLoaderAttention, 4,
     L"EpromVersion11FirmwareUploadStrategy::switchToFlashMode--Cannot start INFO mode."},
    {"flash switch not confirmed", 5, 1, kxsim::request::kFlashSwitch, 0,
     L"EpromVersion11FirmwareUploadStrategy::switchToFlashMode--Invalid confirmation of "
     L"FLASHUmschaltung command"},
    {"Nova loader without INFO mode", 54, 3, kxsim::request::kLoaderAttention, 0,
     L"EpromVersion11FirmwareUploadStrategy::switchMexToEpromMode--didn't get 0x4f after "
     L"sending 0xae."},
    {"Nova loader without INFO mode the second time", 54, 3, kxsim::request::kLoaderAttention, 1,
     L"EpromVersion11FirmwareUploadStrategy::switchMexToEpromMode--didn't get 0x4f after "
     L"sending 0xae the second time."},
    {"Nova loader without INFO mode the third time", 56, 3, kxsim::request::kLoaderAttention, 2,
     L"EpromVersion11FirmwareUploadStrategy::switchMexToEpromMode--didn't get 0x4f after "
     L"sending 0xae the third time."},
    {"Nova loader without INFO mode the fourth time", 56, 3, kxsim::request::kLoaderAttention, 3,
     L"EpromVersion11FirmwareUploadStrategy::switchMexToEpromMode--didn't get 0x4f after "
     L"sending 0xae the fourth time."},
    {"Nova loader with a wrong INFOI", 54, 3, kxsim::request::kLoaderInfo, 2,
     L"EpromVersion11FirmwareUploadStrategy::switchMexToEpromMode--failed to retrieve INFOI."},
    {"Nova loader refusing 6", 54, 3, kxsim::request::kAddressBit, 0,
     L"EpromVersion11FirmwareUploadStrategy::switchMexToEpromMode--Failed to read 6"},
    {"Nova loader refusing 3", 54, 3, kxsim::request::kAddressBit, 1,
     L"EpromVersion11FirmwareUploadStrategy::switchMexToEpromMode--Failed to read 3"},
    {"Nova loader refusing U", 56, 3, kxsim::request::kAddressBit, 2,
     L"EpromVersion11FirmwareUploadStrategy::switchMexToEpromMode--Failed to read u"},
};

// Adds the parameter through WithParamInterface because the fixture is already a Test;
// TestWithParam would bring in a second Test base.
class EpromFailures : public EpromOnSimulator, public ::testing::WithParamInterface<Failure> {};

// Runs a small upload against a display that answers 'X' at the chosen point and compares the
// whole text. An exception that is not a FirmwareUpdateException is not caught here and fails the
// test.
TEST_P(EpromFailures, OneWrongAnswerGivesItsText) {
    const Failure& c = GetParam();
    kxsim::Misbehaviour m = kxtest::answerInstead(c.request, {'X'});
    m.replaceAfter = c.after;
    m.replaceTimes =
        c.request == kxsim::request::kEpromRecord || c.request == kxsim::request::kEpromErase ? 0
                                                                                              : 1;
    connect(c.type, c.addressBits, PortSemantics::Com, m);
    try {
        // 48 bytes make three data records of 16 and an end record, so the row that accepts two
        // records has its third one refused.
        strategy_->loadFirmware(*port_, writeSet({kxtest::firmwareBytes(48)}), nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const FirmwareUpdateException& e) {
        EXPECT_EQ(e.getMessage(), c.message);
    }
}

// Test names may hold only letters, digits and underscores, so "erase not confirmed" becomes
// erase_not_confirmed.
INSTANTIATE_TEST_SUITE_P(Texts, EpromFailures, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<Failure>& p) {
                             std::string name;
                             for (char ch : std::string(p.param.what)) {
                                 // The cast matters because std::isalnum is undefined for negative
                                 // values, which a plain char can have.
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

// Silence during the records must surface as the port's read error and a vanished device as its
// write error, both under their own exception types.
TEST_F(EpromOnSimulator, PortFailuresDuringTheUploadArePassedOn) {
    const Bytes data = kxtest::firmwareBytes(160);
    connect(5, 1, PortSemantics::Com, kxtest::silentFor(kxsim::request::kEpromRecord));
    EXPECT_THROW(strategy_->loadFirmware(*port_, writeSet({data}), nullptr),
                 CannotReadFromPortException);
    kxsim::Misbehaviour gone;
    gone.dropOffAfterRequests = 40;  // in the middle of the records
    connect(5, 1, PortSemantics::Com, gone);
    EXPECT_THROW(strategy_->loadFirmware(*port_, writeSet({data}), nullptr),
                 CannotWriteToPortException);
}

// Progress at the start of each file and after the 6th, 106th, 206th ... confirmed record,
// counted over all files.
TEST_F(EpromOnSimulator, ProgressEveryHundredRecordsOverAllFiles) {
    // Two banks, one for each of the two files.
    connect(5, 1);
    const Bytes data = kxtest::firmwareBytes(150 * 4);
    const std::wstring path = writeSet({data, data}, 4);  // 150 data records and the end
    strategy_->loadFirmware(*port_, path, &sink_);
    std::vector<std::uint64_t> done;
    // Keeps just the byte counts, in the order of the calls, so the comparison below also fixes
    // how many calls there are.
    for (const RecordingUploadSink::Progress& p : sink_.progress()) {
        done.push_back(p.amountDone);
    }
    // A record has 1 + 2 + 4 + 2 + 8 + 2 = 19 characters and CR LF, 21 bytes in all.
    const std::uint64_t record = 19 + 2;  // ":04AAAA00" + 8 digits + checksum, CR LF
    // 150 * 21 + 13 = 3163 bytes in a file, the 13 being the end record with its CR LF.
    const std::uint64_t n = 150 * record + 13;
    // In numbers 0, 126, 2226, 3162 and 4338. The second file starts at 3162, one below the length
    // of the first. The end record does not count towards the hundreds, so the 206th record is the
    // 56th of the second file: 3162 + 56 * 21 = 4338.
    EXPECT_EQ(done, (std::vector<std::uint64_t>{0, 6 * record, 106 * record, n - 1,
                                                n - 1 + (205 - 150 + 1) * record}));
    EXPECT_EQ(flash(1, data.size()), data);
}

// One moment to cancel at and what the display must have seen by then. A row sets either step or
// progressCall and leaves the other without effect.
struct CancelPoint {
    const char* name;
    // The row that cancels at the erase needs 2, since two banks are loaded without an erase.
    int addressBits;
    std::string lastFile;            // the last file's text (empty: data records)
    std::optional<UploadStep> step;  // cancel when this step is reported...
    int progressCall;                // ... or at this progress call (0 = none)
    unsigned recordsAccepted;        // by the display before the cancel
    std::vector<std::uint8_t> tail;  // the last bytes written
};

class EpromCancel : public EpromOnSimulator, public ::testing::WithParamInterface<CancelPoint> {};

// A cancelled upload sends the leave byte 0xFF, does not switch to flash mode and returns
// normally.
TEST_P(EpromCancel, LeavesAndReturns) {
    const CancelPoint& c = GetParam();
    connect(5, c.addressBits);
    const std::vector<Bytes> files = {kxtest::firmwareBytes(160)};
    std::wstring path = writeSet(files);
    // A row with a text of its own uploads that file instead; the set written above then stays
    // unused.
    if (!c.lastFile.empty()) {
        path = folder_.write("LAST.H00", c.lastFile);
    }
    // The callbacks run inside loadFirmware, so cancel() takes effect at a fixed point of the
    // protocol and the bytes written can be compared exactly.
    sink_.onEachStep = [&](UploadStep step) {
        // An empty optional equals no step, so rows that cancel by progress never cancel here.
        if (c.step == step) {
            strategy_->cancel();
        }
    };
    int calls = 0;
    sink_.onEachProgress = [&](const RecordingUploadSink::Progress&) {
        // Calls are counted from 1, so 0 never matches. Call 1 is the start of the file and call 2
        // follows the sixth record, which is why that row expects six accepted records.
        if (++calls == c.progressCall) {
            strategy_->cancel();
        }
    };
    strategy_->loadFirmware(*port_, path, &sink_);
    const kxsim::EpromLoaderState eprom = display_->state().eprom;
    EXPECT_EQ(eprom.recordsAccepted, c.recordsAccepted);
    EXPECT_EQ(eprom.flashSwitches, 0u);
    const Bytes written = port_->written();
    // Has to stop the test when it fails: the iterator arithmetic below would otherwise start
    // before the beginning of the buffer.
    ASSERT_GE(written.size(), c.tail.size());
    EXPECT_EQ(Bytes(written.end() - static_cast<std::ptrdiff_t>(c.tail.size()), written.end()),
              c.tail);
    const std::vector<UploadStep> steps = sink_.steps();
    EXPECT_TRUE(std::find(steps.begin(), steps.end(), UploadStep::SwitchingToFlashMode) ==
                steps.end());
}

// A file of nothing but the end record, so its first record is also its last. The checksum holds
// because 0x01 + 0xFF leaves 0 in the low byte.
const std::string kEndOnly = ":00000001FF\r\n";

// The names are used unchanged as test names, so they must be unique and hold no blanks.
INSTANTIATE_TEST_SUITE_P(
    Points, EpromCancel,
    ::testing::Values(
        // Before anything reaches the display: the leave byte alone.
        CancelPoint{"afterCounting", 1, "", UploadStep::CountingFirmwareFiles, 0, 0, {0xFF}},
        CancelPoint{"afterTheBankCount", 1, "", UploadStep::CountingFlashBanks, 0, 0, {'U', 0xFF}},
        CancelPoint{"afterTheErase", 2, "", UploadStep::ErasingFlashMemory, 0, 0, {'L', 0xFF}},
        // In the record loop: the next record is not sent; 0xFF from the loop and at the end.
        CancelPoint{"beforeTheFirstRecord", 1, "", std::nullopt, 1, 0, {0xAD, 0xFF, 0xFF}},
        CancelPoint{"afterTheSixthRecord", 1, "", std::nullopt, 2, 6, {0xFF, 0xFF}},
        // The last record of a file is sent; the cancel is seen after the last file.
        CancelPoint{
            "duringTheLastRecord", 1, kEndOnly, std::nullopt, 1, 1, {'F', 'F', 0xFF, 0xFF}}),
    [](const ::testing::TestParamInfo<CancelPoint>& p) { return std::string(p.param.name); });

// Cancels from a second thread while the records are being sent. The moment is not fixed, so the
// test checks how the upload ends and not how many records got through.
TEST_F(EpromOnSimulator, CancelFromAnotherThreadEndsTheUploadNormally) {
    connect(5, 1);
    // 4000 bytes make 250 data records, which keeps the upload in its record loop for a while.
    const std::wstring path = writeSet({kxtest::firmwareBytes(4000)});
    // Set by the uploading thread and read by the cancelling one, hence atomic.
    std::atomic<bool> sending{false};
    sink_.onEachStep = [&](UploadStep step) {
        sending.store(step == UploadStep::SendingFirmwareData);
    };
    std::thread canceller([&] {
        while (!sending.load()) {
            std::this_thread::yield();
        }
        strategy_->cancel();
    });
    strategy_->loadFirmware(*port_, path, &sink_);
    // Joined before the checks and before the locals it refers to go out of scope.
    canceller.join();
    EXPECT_EQ(display_->state().eprom.flashSwitches, 0u);
    EXPECT_EQ(port_->written().back(), 0xFF);
}

// Every model code with the EPROM loader, through the device facade: identified, then
// updated.
TEST(EpromModels, EveryModelUploadsThroughTheFacade) {
    for (std::uint8_t type : {4, 5, 50, 53, 54, 56, 58, 114, 116, 120}) {
        SCOPED_TRACE(static_cast<int>(type));
        // Clock and port factory are installed before the device is created and are made anew for
        // each model, so nothing carries over from one type to the next.
        kxtest::SteppedVirtualClock clock;
        ScopedClockOverride clockOverride(clock);
        kxtest::SimulatedPortFactory ports(clock);
        ScopedPortFactoryOverride portsOverride(ports);
        kxsim::SimulatedDisplay display(kxsim::DisplayConfig::forModel(type));
        ports.attachCom(7, display);
        KestrixDevice device(7);
        ASSERT_TRUE(device.isServiceSupported(11));
        kxtest::FirmwareFolder folder;
        const Bytes data = kxtest::firmwareBytes(300, type);
        RecordingUploadSink sink;
        // The data starts at 0x2000, inside the first bank, so a single file is enough and the
        // address in the records is tested as well.
        device.loadFirmware(folder.write("KX.H00", kxtest::hexText(data, 0x2000)), &sink);
        EXPECT_EQ(display.state().eprom.flash.read(0x2000, data.size()), data);
        EXPECT_EQ(display.state().eprom.flashSwitches, 1u);
        EXPECT_EQ(sink.steps().back(), UploadStep::SwitchingToFlashMode);
        // The facade has to give the port back after the upload.
        EXPECT_EQ(device.getPortState(), PortState::Idle);
    }
}

}  // namespace
}  // namespace ZoDor
