// Whole updates of simulated displays from the sample firmware folder, through the engine's
// sequence and the real device search: a Vivanta on a virtual USB-HID device (the IAP loader
// with its restarts, the system files into the display's folders, both processors, the
// restart) and a Corvelle on a pseudo-terminal COM port (the EPROM loader with its banks, the
// single system files). The protocol waits pass on the virtual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/FirmwareUploadControler.h"
#include "app/StringTable.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/transfer/BrailleTablesNames.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/HidFrontEnd.h"
#include "sim/frontends/PtyFrontEnd.h"
#include "tests/app/UpdaterTestSupport.h"
#include "tests/app/WorkerFixture.h"
#include "tests/support/FirmwareFiles.h"
#include "tests/support/HidTestFolder.h"
#include "tests/support/PacedVirtualClock.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/ScopedComPortMap.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Where a file of the sample folder must end up on the display.
struct Placement {
    const char* local;
    const char* onDisplay;
};

class SimulatedUpdate : public ::testing::Test {
protected:
    SimulatedUpdate() {
        // Answers on a real channel take real time; a silent wait counts as passed only
        // after this much of it.
        clock_.virtualClock().setRealSliceMilliseconds(200);
    }
    void SetUp() override { ASSERT_TRUE(kxtest::writeSampleFolder(sample_)); }

    // The update as started with `group` of the sample folder on the command line, the one
    // display found confirmed.
    void update(const std::string& group) {
        FirmwareUploadControler controler(dialogs_, texts_, memory_);
        controler.setCommandLineFolder(sample_.pathOf(group));
        controler.run();
        EXPECT_TRUE(dialogs_.saw("question:Update Firmware|Do you want to update the firmware of"));
    }

    std::string local(const std::string& group, const std::string& name) const {
        return sample_.narrowPath() + "/" + group + "/" + name;
    }
    Bytes localBytes(const std::string& group, const std::string& name) const {
        return kxtest::fileBytes(local(group, name));
    }
    std::string hexTextOf(const std::string& group, const std::string& name) const {
        const Bytes bytes = localBytes(group, name);
        return {bytes.begin(), bytes.end()};
    }

    // Every file of the placements is on the display with its local content, and nothing
    // else is.
    void expectFiles(const kxsim::DisplayState& state, const std::string& group,
                     const std::vector<Placement>& placements) const {
        for (const Placement& p : placements) {
            SCOPED_TRACE(p.onDisplay);
            const kxsim::StoredFile* file = state.files.file(p.onDisplay);
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(file->content, localBytes(group, p.local));
        }
        EXPECT_EQ(state.files.fileCount(), placements.size());
    }

    bool succeeded() const {
        return dialogs_.saw("end:0") &&
               dialogs_.saw("info:Update Firmware|Sending firmware data complete.");
    }

    // The bar only moves forward and ends full.
    void expectBarForwardToTheEnd() const {
        const std::vector<int> bars = dialogs_.barPositions();
        ASSERT_FALSE(bars.empty());
        EXPECT_TRUE(std::is_sorted(bars.begin(), bars.end()));
        EXPECT_EQ(bars.back(), 100);
        EXPECT_GE(bars.front(), 0);
    }

    // Records the bar's position at the moment each status text is shown.
    void recordBarAtEachStatus() {
        dialogs_.onStatus = [this](const std::wstring& text) {
            const std::vector<int> bars = dialogs_.barPositions();
            barAtStatus_.emplace_back(kxtest::narrow(text), bars.empty() ? -1 : bars.back());
        };
    }
    // The bar's position when `status` was first shown.
    int barAt(const std::string& status) const {
        for (const auto& [text, bar] : barAtStatus_) {
            if (text == status) {
                return bar;
            }
        }
        ADD_FAILURE() << "no status " << status;
        return -1;
    }
    std::uint64_t sizeOf(const std::string& group, const std::string& name) const {
        return std::filesystem::file_size(local(group, name));
    }

    std::vector<std::string> statuses() const {
        std::vector<std::string> result;
        for (const std::wstring& s : dialogs_.statuses()) {
            result.push_back(kxtest::narrow(s));
        }
        return result;
    }

    kxtest::NoSessionBus noBus_;
    kxtest::ScopedComPortMap comMap_;
    kxtest::HidTestFolder hidFolder_;
    kxtest::PacedVirtualClock clock_;
    ZoDor::ScopedClockOverride clockOverride_{clock_};
    kxtest::TempFolder sample_;
    kxtest::FakeUpdateDialogs dialogs_;
    StringTable texts_{kxtest::appResource("en")};
    kxtest::MemoryFolderMemory memory_;
    std::vector<std::pair<std::string, int>> barAtStatus_;
};

// The firmware's data in the IAP loader's flash, at the records' addresses.
void expectFlashHolds(const kxsim::FlashMemory& flash, const std::string& hexText,
                      std::uint32_t base = 0) {
    const std::vector<kxtest::HexData> data = kxtest::dataOf(hexText);
    ASSERT_FALSE(data.empty());
    for (const kxtest::HexData& record : data) {
        ASSERT_EQ(flash.read(base + record.address, record.bytes.size()), record.bytes)
            << "at " << record.address;
    }
}

// Whether the display answers the availability query, which the engine asks before the
// music, tutorial and demo files: it needs the display's maintenance strategy.
bool answersAvailability(const std::wstring& hidPath) {
    ZoDor::KestrixDevice probe(hidPath);
    try {
        probe.isAvailable();
        return true;
    } catch (const ZoDor::WrongProtocolVersionException&) {
        return false;
    }
}

const std::vector<Placement> kVivantaSystemFiles = {
    {"CONFIG.KSF", "/KXSYS/CONFIG.KSF"},
    {"DE.KSF", "/KXSYS/LANGUAGE/DE.KSF"},
    {"EN.KSF", "/KXSYS/LANGUAGE/EN.KSF"},
    {"de_hangman.lst", "/KXSYS/LANGUAGE/de_hangman.lst"},
};
const std::vector<Placement> kVivantaMediaFiles = {
    {"tune.KMF", "/KXSYS/tune.KMF"},
    {"intro.KTF", "/KXSYS/TUTORIALS/intro.KTF"},
    {"demo.txt", "/KXSYS/demo.txt"},
};

// The Vivanta steps up to the system files: the IAP upload's own steps.
const std::vector<std::string> kIapStatuses = {
    "Switching to EPROM mode...", "Erasing flash memory...", "Sending firmware data…",
    "Sending firmware data…", "Switching to flash mode…"};

class VivantaUpdate : public SimulatedUpdate {
protected:
    virtual std::uint8_t model() const { return 84; }

    void SetUp() override {
        SimulatedUpdate::SetUp();
        kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(model());
        config.restartMs = 1200;
        attach(config);
    }
    void attach(const kxsim::DisplayConfig& config) {
        hid_.reset();
        display_ = std::make_unique<kxsim::SimulatedDisplay>(config);
        hid_ = std::make_unique<kxsim::HidFrontEnd>(*display_);
        first_ = hid_->path();
    }
    void TearDown() override {
        hid_.reset();
        display_.reset();
    }

    // Checks what every Vivanta update of the sample folder leaves behind.
    void expectFirmwareProcessorsAndRestart() const {
        const kxsim::DisplayState state = display_->state();
        expectFlashHolds(state.iap.flash, hexTextOf("vivanta", "VIVANTA.hex"));
        EXPECT_EQ(state.firmware.minor, 13);
        EXPECT_EQ(state.firmware.mode, 1);
        EXPECT_TRUE(state.iap.locked);
        EXPECT_EQ(state.processors[0].firmware, localBytes("vivanta", "8051.hex"));
        EXPECT_EQ(state.processors[1].firmware, localBytes("vivanta", "vnc2.rom"));
        EXPECT_EQ(state.processors[0].updates, 1u);
        EXPECT_EQ(state.processors[1].updates, 1u);
        // Three restarts of the upload, and the one after the language files.
        EXPECT_EQ(state.iap.restarts, 4u);
        EXPECT_TRUE(state.files.isDirectory("/KXSYS/TUTORIALS"));
        EXPECT_EQ(state.files.currentDirectory(), "/");
    }

    std::unique_ptr<kxsim::SimulatedDisplay> display_;
    std::unique_ptr<kxsim::HidFrontEnd> hid_;
    std::wstring first_;
};

// The models with a file system whose language files need no availability answer, with
// the device text the progress dialog shows for each (a Linkara shows as "Unknown").
struct FileSystemModel {
    std::uint8_t code;
    const char* deviceText;
};

void PrintTo(const FileSystemModel& model, std::ostream* out) { *out << int{model.code}; }

class FileSystemModelUpdate : public VivantaUpdate,
                              public ::testing::WithParamInterface<FileSystemModel> {
protected:
    std::uint8_t model() const override { return GetParam().code; }
};

// The whole sample folder but its music, tutorial and demo files, which wait for the
// display's availability answer.
TEST_P(FileSystemModelUpdate, FirmwareSystemFilesProcessorsAndRestart) {
    for (const Placement& p : kVivantaMediaFiles) {
        std::filesystem::remove(local("vivanta", p.local));
    }
    recordBarAtEachStatus();
    // The processor files go where the display's current folder is when their step begins.
    std::string folderForProcessors;
    dialogs_.onStatus = [this, &folderForProcessors,
                         recordBar = dialogs_.onStatus](const std::wstring& text) {
        recordBar(text);
        if (text == L"Braille processor is updating...") {
            folderForProcessors = display_->state().files.currentDirectory();
        }
    };
    update("vivanta");
    ASSERT_TRUE(succeeded()) << ::testing::PrintToString(dialogs_.events());
    expectFirmwareProcessorsAndRestart();
    expectFiles(display_->state(), "vivanta", kVivantaSystemFiles);

    // The bar against the whole amount of the update: firmware, processors, word lists and
    // language files; the configuration file is counted as done but is not in the whole.
    const auto size = [&](const char* name) { return sizeOf("vivanta", name); };
    const std::uint64_t firmware = size("VIVANTA.hex");
    const std::uint64_t whole = firmware + size("8051.hex") + size("vnc2.rom") +
                                size("de_hangman.lst") + size("DE.KSF") + size("EN.KSF");
    const std::uint64_t systemFiles =
        size("CONFIG.KSF") + size("DE.KSF") + size("EN.KSF") + size("de_hangman.lst");
    const auto percentOf = [&](std::uint64_t amount) {
        return static_cast<int>(amount * 100 / whole);
    };
    EXPECT_EQ(folderForProcessors, "/");
    EXPECT_EQ(barAt("Sending system files..."), percentOf(firmware));
    EXPECT_EQ(barAt("Braille processor is updating..."), percentOf(firmware + systemFiles));
    EXPECT_EQ(barAt("USB processor is updating..."),
              percentOf(firmware + systemFiles + size("8051.hex")));

    std::vector<std::string> expected = kIapStatuses;
    for (const char* status :
         {"Sending system files...", "Sending system files...", "Sending system files...",
          "Sending Hangman files…", "Braille processor is updating...",
          "USB processor is updating..."}) {
        expected.emplace_back(status);
    }
    EXPECT_EQ(statuses(), expected);
    expectBarForwardToTheEnd();
    EXPECT_TRUE(dialogs_.saw(std::string("progress:") + GetParam().deviceText))
        << ::testing::PrintToString(dialogs_.events());
    // Found again after each restart, under a new path.
    EXPECT_NE(hid_->path(), first_);
}

INSTANTIATE_TEST_SUITE_P(Models, FileSystemModelUpdate,
                         ::testing::Values(FileSystemModel{84, "Vivanta (1084A1-24001) at USB-HID"},
                                           FileSystemModel{85, "Unknown (1085A1-24001) at USB-HID"},
                                           FileSystemModel{97, "Rilavo (1097A1-24001) at USB-HID"}),
                         [](const ::testing::TestParamInfo<FileSystemModel>& p) {
                             return std::to_string(p.param.code);
                         });

TEST_F(VivantaUpdate, TheWholeSampleFolder) {
    ASSERT_TRUE(answersAvailability(first_))
        << "the engine asks the Vivanta's availability before its music, tutorial and demo files";
    display_->clearTranscript();
    update("vivanta");
    ASSERT_TRUE(succeeded()) << ::testing::PrintToString(dialogs_.events());
    expectFirmwareProcessorsAndRestart();
    std::vector<Placement> all = kVivantaSystemFiles;
    all.insert(all.end(), kVivantaMediaFiles.begin(), kVivantaMediaFiles.end());
    expectFiles(display_->state(), "vivanta", all);
    std::vector<std::string> expected = kIapStatuses;
    // 174 (tutorial and demo files) has no English text: the status line is emptied.
    for (const char* status :
         {"Sending system files...", "Sending system files...", "Sending system files...",
          "Sending Hangman files…", "Sending music files...", "", "",
          "Braille processor is updating...", "USB processor is updating..."}) {
        expected.emplace_back(status);
    }
    EXPECT_EQ(statuses(), expected);
    expectBarForwardToTheEnd();
}

// A processor that fails every attempt ends the update as failed, after the system files;
// the processor file is not left on the display, and the USB processor is not updated.
TEST_F(VivantaUpdate, AFailingBrailleProcessorFailsTheUpdate) {
    for (const Placement& p : kVivantaMediaFiles) {
        std::filesystem::remove(local("vivanta", p.local));
    }
    display_->updateState([](kxsim::DisplayState& s) { s.processorUpdate.resultCode = 3; });
    update("vivanta");
    EXPECT_TRUE(dialogs_.saw("end:-1"));
    EXPECT_TRUE(dialogs_.saw(
        "info:Update Firmware|Error during sending firmware data. File transfer aborted. "));
    const kxsim::DisplayState state = display_->state();
    expectFiles(state, "vivanta", kVivantaSystemFiles);
    EXPECT_EQ(state.processors[0].updates, 0u);
    EXPECT_EQ(state.processors[1].updates, 0u);
    // The upload's restarts only: no restart after a failed update.
    EXPECT_EQ(state.iap.restarts, 3u);
    const std::vector<std::string> shown = statuses();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Braille processor is updating..."), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "USB processor is updating..."), 0);
}

// A display that never comes back from its restart into the loader: the update fails
// within the upload's bound and nothing more is tried.
TEST_F(VivantaUpdate, ADisplayThatStaysAwayAfterItsRestartFailsTheUpdate) {
    kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(84);
    config.restartMs.reset();
    attach(config);
    update("vivanta");
    EXPECT_TRUE(dialogs_.saw("end:-1"));
    EXPECT_TRUE(dialogs_.saw(
        "info:Update Firmware|Error during sending firmware data. File transfer aborted. "));
    const kxsim::DisplayState state = display_->state();
    EXPECT_EQ(state.iap.restarts, 1u);
    EXPECT_EQ(state.files.fileCount(), 0u);
    EXPECT_EQ(state.processors[0].updates + state.processors[1].updates, 0u);
    EXPECT_EQ(statuses(), std::vector<std::string>{"Switching to EPROM mode..."});
}

// Cancel while the firmware's records go out: the upload is aborted and the display is
// restarted (it stays in its loader: its flash holds no whole firmware); nothing else
// reaches it.
TEST_F(VivantaUpdate, CancelDuringTheFirmwareAbortsTheUploadAndStops) {
    dialogs_.onBar = [this](int position) {
        if (position >= 10) {
            dialogs_.pressCancel();
        }
    };
    update("vivanta");
    EXPECT_TRUE(dialogs_.saw("cancelled"));
    EXPECT_TRUE(dialogs_.saw(
        "info:Update Firmware|Error during sending firmware data. File transfer aborted. "));
    const kxsim::DisplayState state = display_->state();
    EXPECT_FALSE(state.iap.uploading);
    EXPECT_GT(state.iap.recordsAccepted, 0u);
    EXPECT_LT(state.iap.recordsAccepted,
              kxtest::dataOf(hexTextOf("vivanta", "VIVANTA.hex")).size());
    EXPECT_EQ(state.firmware.mode, 0);
    EXPECT_EQ(state.iap.restarts, 3u);
    EXPECT_EQ(state.files.fileCount(), 0u);
    EXPECT_EQ(state.processors[0].updates + state.processors[1].updates, 0u);
    const Bytes sent = display_->transcript().bytes(kxsim::Direction::ToDevice);
    const Bytes abortThenRestart = {0x79, 84, 0x01, 0x4F, 0x16, 0x79, 84, 0x02, 0x99, 0x00, 0x16};
    ASSERT_GE(sent.size(), abortThenRestart.size());
    EXPECT_EQ(Bytes(sent.end() - static_cast<std::ptrdiff_t>(abortThenRestart.size()), sent.end()),
              abortThenRestart);
}

// Cancel during the system files: the word list is the last transfer; neither processor is
// updated and the display is not restarted.
TEST_F(VivantaUpdate, CancelDuringTheSystemFilesStartsNothingMore) {
    for (const Placement& p : kVivantaMediaFiles) {
        std::filesystem::remove(local("vivanta", p.local));
    }
    dialogs_.onStatus = [this](const std::wstring& text) {
        if (text == L"Sending Hangman files…") {
            dialogs_.pressCancel();
        }
    };
    update("vivanta");
    EXPECT_TRUE(dialogs_.saw("cancelled"));
    EXPECT_TRUE(dialogs_.saw(
        "info:Update Firmware|Error during sending firmware data. File transfer aborted. "));
    const kxsim::DisplayState state = display_->state();
    EXPECT_EQ(state.firmware.minor, 13);
    EXPECT_NE(state.files.file("/KXSYS/LANGUAGE/EN.KSF"), nullptr);
    EXPECT_EQ(state.processors[0].updates + state.processors[1].updates, 0u);
    EXPECT_EQ(state.iap.restarts, 3u);
    const std::vector<std::string> shown = statuses();
    EXPECT_EQ(shown.back(), "Sending Hangman files…");
}

const std::vector<Placement> kCorvelleFiles = {
    {"MSG.KSF", "/MSG.KSF"},   {"KBDLYOUT.KSF", "/KBDLYOUT.KSF"}, {"PRINTERS.KSF", "/PRINTERS.KSF"},
    {"HELP.KSF", "/HELP.KSF"}, {"HANGMAN.LST", "/HANGMAN.LST"},
};

class CorvelleUpdate : public SimulatedUpdate {
protected:
    void start(kxsim::DisplayConfig config) {
        display_ = std::make_unique<kxsim::SimulatedDisplay>(config);
        kxsim::PtyOptions options;
        options.comNumber = 4;
        options.comMapFile = comMap_.file();
        pty_ = std::make_unique<kxsim::PtyFrontEnd>(*display_, options);
    }
    void TearDown() override {
        pty_.reset();
        display_.reset();
    }

    void expectFirmware() const {
        const kxsim::DisplayState state = display_->state();
        // One flash bank per file of the set.
        expectFlashHolds(state.eprom.flash, hexTextOf("corvelle", "CORVELLE.h00"));
        expectFlashHolds(state.eprom.flash, hexTextOf("corvelle", "CORVELLE.h01"), 0x10000);
        EXPECT_EQ(state.eprom.flashSwitches, 1u);
    }

    std::unique_ptr<kxsim::SimulatedDisplay> display_;
    std::unique_ptr<kxsim::PtyFrontEnd> pty_;
};

TEST_F(CorvelleUpdate, FirmwareAndTheSingleSystemFiles) {
    start(kxsim::DisplayConfig::forModel(5));
    update("corvelle");
    ASSERT_TRUE(succeeded()) << ::testing::PrintToString(dialogs_.events());
    EXPECT_TRUE(dialogs_.saw("progress:Corvelle (1005A1-24001) at COM4"));
    expectFirmware();
    expectFiles(display_->state(), "corvelle", kCorvelleFiles);
    // "8051.hex" lies in the folder, but a Corvelle has no secondary processors.
    EXPECT_EQ(display_->state().processors[0].updates, 0u);
    // Two banks: no erase; one "Sending firmware data" per file.
    EXPECT_EQ(statuses(),
              (std::vector<std::string>{
                  "Counting firmware files...", "Looking for target device...",
                  "Switching to EPROM mode...", "Counting flash banks...", "Sending firmware data…",
                  "Sending firmware data…", "Switching to flash mode…", "Sending message file...",
                  "Sending keyboard layout…", "Sending printer definition file…",
                  "Sending Braille table…", "Sending help file…", "Sending Hangman files…"}));
    expectBarForwardToTheEnd();
}

// The braille table of the folder goes into the first free slot and is activated; a second
// update finds it there by name and only activates it.
TEST_F(CorvelleUpdate, TheBrailleTableGoesIntoAFreeSlot) {
    kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(5);
    config.protocolVersion = 3;  // the firmware generation with named table slots
    start(config);
    ZoDor::BrailleTablesNames names;
    {
        ZoDor::KestrixDevice probe(4);
        ASSERT_TRUE(probe.isServiceSupported(ZoDor::ServiceCode::kBrailleTableNames))
            << "this firmware generation keeps named table slots";
    }
    update("corvelle");
    ASSERT_TRUE(succeeded()) << ::testing::PrintToString(dialogs_.events());
    ZoDor::KestrixDevice device(4);
    device.getBrailleTablesNames(names);
    EXPECT_EQ(names.slotOf(L"Sample"), 1);
    EXPECT_EQ(names.freeSlot(), 2);
}

}  // namespace
