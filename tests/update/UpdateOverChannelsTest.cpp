// kestrix update as a whole (search, choice, folder, plan, the updater's worker, the version
// check) against simulated displays on real channels: a Vivanta as a virtual HID device (its
// firmware in-application over USB-HID) and Corvelles on pseudo-terminal COM ports (their
// firmware in the EPROM loader), updated from the sample firmware folder. What arrived is
// read back from the displays: flash memory, stored files, secondary processors. The
// protocol waits pass on the virtual clock.

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/IniFolderMemory.h"
#include "cli/CommonOptions.h"
#include "cli/ToolFailure.h"
#include "cli/UpdateCommand.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/Exceptions.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/HidFrontEnd.h"
#include "sim/frontends/PtyFrontEnd.h"
#include "sim/model/DisplayConfig.h"
#include "tests/support/HidTestFolder.h"
#include "tests/support/PacedVirtualClock.h"
#include "tests/support/ScopedComPortMap.h"
#include "tests/update/UpdateFixture.h"

namespace kxtest {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

Bytes fileBytes(const std::filesystem::path& path) { return kxtest::fileBytes(path.string()); }

// The data of an Intel HEX file: its first address and the bytes from there on (the sample
// images are contiguous).
struct Image {
    std::uint32_t address = 0;
    Bytes data;
};

Image imageOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::uint32_t upper = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] != ':') {
            continue;
        }
        const auto byteAt = [&line](std::size_t i) {
            return static_cast<std::uint8_t>(std::stoul(line.substr(1 + 2 * i, 2), nullptr, 16));
        };
        const std::size_t count = byteAt(0);
        const std::uint32_t offset = (byteAt(1) << 8) | byteAt(2);
        const std::uint8_t type = byteAt(3);
        if (type == 0) {
            for (std::size_t k = 0; k < count; ++k) {
                bytes[upper + offset + static_cast<std::uint32_t>(k)] = byteAt(4 + k);
            }
        } else if (type == 4) {
            upper = static_cast<std::uint32_t>((byteAt(4) << 8) | byteAt(5)) << 16;
        }
    }
    Image image;
    if (!bytes.empty()) {
        image.address = bytes.begin()->first;
        for (const auto& [address, byte] : bytes) {
            image.data.push_back(byte);
        }
    }
    return image;
}

Bytes storedOn(const kxsim::SimulatedDisplay& display, const std::string& name) {
    const kxsim::DisplayState state = display.state();
    const kxsim::StoredFile* file = state.files.file(name);
    return file == nullptr ? Bytes{} : file->content;
}

class UpdateOverChannels : public ::testing::Test {
protected:
    UpdateOverChannels() {
        // Answers on a real channel take real time; a silent wait counts as passed only after
        // this much of it.
        clock_.virtualClock().setRealSliceMilliseconds(200);
        EXPECT_TRUE(writeSampleFolder(samples_));
    }

    std::filesystem::path sample(const std::string& group) const {
        return std::filesystem::path(samples_.narrowPath()) / group;
    }

    // Runs `kestrix update` with `arguments` as the tool parses them; returns its exit code,
    // ToolFailure's code included.
    int update(std::vector<std::string> arguments) {
        kestrix::UpdateCommand command(input_.fd());
        kestrix::CommonOptions options;
        CLI::App app;
        kestrix::addCommonOptions(app, options, command.commonOptions());
        command.define(app);
        std::reverse(arguments.begin(), arguments.end());
        app.parse(arguments);
        console_.setJson(options.json);
        kestrix::EmbeddedSimulation simulation;
        kestrix::ToolContext context{console_, stop_, options, simulation};
        try {
            return command.run(context);
        } catch (const kestrix::ToolFailure& failure) {
            failure_ = failure.what();
            return kestrix::exitCodeOf(failure.cause());
        }
    }
    Lines outLines() const { return linesIn(out_.text()); }
    bool printed(const std::string& line) const {
        const Lines lines = outLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Every setting this process reads points into the test's own folders.
    ScopedComPortMap map_;
    HidTestFolder hid_;
    TempFolder home_;
    ScopedEnvironmentVariable homeVariable_{"HOME", home_.narrowPath()};
    ScopedEnvironmentVariable configVariable_{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnvironmentVariable language_{"LC_ALL", "C"};
    PacedVirtualClock clock_;
    ZoDor::ScopedClockOverride clockOverride_{clock_};
    kestrix::StopSignal stop_;
    TempFolder samples_;
    CapturedOutput input_;  // no terminal
    CapturedOutput out_;
    CapturedOutput err_;
    kestrix::Console console_{out_.fd(), err_.fd(), false};
    std::string failure_;
};

TEST_F(UpdateOverChannels, AVivantaOnUsbHidGetsItsFirmwareFilesAndProcessors) {
    // Without the music, tutorial and demo files, which wait for the display to be free: the
    // firmware, system files and processors alone (the whole folder is the next test).
    for (const char* name : {"tune.KMF", "intro.KTF", "demo.txt"}) {
        std::filesystem::remove(sample("vivanta") / name);
    }
    kxsim::SimulatedDisplay vivanta(kxsim::DisplayConfig::forModel(84));
    kxsim::HidFrontEnd usb(vivanta);

    ASSERT_EQ(update({sample("vivanta").string(), "--yes"}), 0) << failure_ << "\n" << out_.text();

    const kxsim::DisplayState state = vivanta.state();
    const Image firmware = imageOf(sample("vivanta") / "VIVANTA.hex");
    EXPECT_EQ(state.iap.flash.read(firmware.address, firmware.data.size()), firmware.data);
    EXPECT_TRUE(state.iap.uploaded);
    EXPECT_EQ(storedOn(vivanta, "/KXSYS/CONFIG.KSF"), fileBytes(sample("vivanta") / "CONFIG.KSF"));
    for (const char* name : {"DE.KSF", "EN.KSF", "de_hangman.lst"}) {
        EXPECT_EQ(storedOn(vivanta, std::string("/KXSYS/LANGUAGE/") + name),
                  fileBytes(sample("vivanta") / name))
            << name;
    }
    EXPECT_EQ(state.processors[0].updates, 1U) << "the braille processor";
    EXPECT_EQ(state.processors[1].updates, 1U) << "the USB processor";
    EXPECT_TRUE(printed("Display: Vivanta (" + state.serialNumber + ") at USB-HID")) << out_.text();
    EXPECT_TRUE(printed("Sending firmware data complete."));
    EXPECT_TRUE(
        printed("Firmware version: 3.12_normal_mode before the update, 3.13_normal_mode "
                "after it"));
    // The folder is remembered where the desktop program keeps it.
    EXPECT_EQ(
        IniFolderMemory(home_.narrowPath() + "/.config/Kestrix/Updater.conf").readLastUpdaterPath(),
        ZoDor::fromUtf8(sample("vivanta").string()));
}

TEST_F(UpdateOverChannels, AVivantaGetsTheWholeSampleFolder) {
    kxsim::SimulatedDisplay vivanta(kxsim::DisplayConfig::forModel(84));
    kxsim::HidFrontEnd usb(vivanta);
    ASSERT_EQ(update({sample("vivanta").string(), "--yes"}), 0) << failure_ << "\n" << out_.text();
    for (const auto& [local, stored] : {std::pair{"tune.KMF", "/KXSYS/tune.KMF"},
                                        std::pair{"intro.KTF", "/KXSYS/TUTORIALS/intro.KTF"},
                                        std::pair{"demo.txt", "/KXSYS/demo.txt"}}) {
        EXPECT_EQ(storedOn(vivanta, stored), fileBytes(sample("vivanta") / local)) << stored;
    }
    EXPECT_TRUE(printed("Sending firmware data complete."));
}

TEST_F(UpdateOverChannels, ACorvelleOnAComPortGetsBothFlashBanksAndItsSystemFiles) {
    kxsim::SimulatedDisplay corvelle(kxsim::DisplayConfig::forModel(5));
    kxsim::PtyFrontEnd line(corvelle, {5, map_.file()});
    // A settings file the desktop program cannot read either: left as it is, and said so.
    const std::string settings = home_.narrowPath() + "/.config/Kestrix/Updater.conf";
    std::filesystem::create_directories(home_.narrowPath() + "/.config/Kestrix");
    std::ofstream(settings) << "not a setting\n";

    ASSERT_EQ(update({sample("corvelle").string(), "--yes", "--com", "5"}), 0) << failure_ << "\n"
                                                                               << out_.text();

    const kxsim::DisplayState state = corvelle.state();
    const Image first = imageOf(sample("corvelle") / "CORVELLE.h00");
    const Image second = imageOf(sample("corvelle") / "CORVELLE.h01");
    EXPECT_EQ(state.eprom.flash.read(first.address, first.data.size()), first.data);
    EXPECT_EQ(state.eprom.flash.read(0x10000 + second.address, second.data.size()), second.data);
    EXPECT_EQ(state.eprom.flashSwitches, 1U);
    for (const char* name :
         {"MSG.KSF", "KBDLYOUT.KSF", "PRINTERS.KSF", "HELP.KSF", "HANGMAN.LST"}) {
        EXPECT_EQ(storedOn(corvelle, std::string("/") + name), fileBytes(sample("corvelle") / name))
            << name;
    }
    EXPECT_TRUE(printed("Display: Corvelle (" + state.serialNumber + ") at COM5")) << out_.text();
    EXPECT_EQ(err_.text(), "kestrix: warning: the folder is not remembered: " + settings +
                               " has lines that are no setting; it is left as it is\n");
    std::ifstream kept(settings);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not a setting\n");
    EXPECT_TRUE(printed("Status: Switching to EPROM mode..."));
    EXPECT_TRUE(printed("Sending firmware data complete."));
}

TEST_F(UpdateOverChannels, AllCorvellesAtOnce) {
    kxsim::DisplayConfig first = kxsim::DisplayConfig::forModel(5);
    kxsim::DisplayConfig second = kxsim::DisplayConfig::forModel(5);
    second.serialNumber.back() = '2';  // another display of the same model
    kxsim::SimulatedDisplay one(first);
    kxsim::SimulatedDisplay two(second);
    kxsim::PtyFrontEnd lineOne(one, {5, map_.file()});
    kxsim::PtyFrontEnd lineTwo(two, {6, map_.file()});

    ASSERT_EQ(update({"--all", sample("corvelle").string(), "--yes"}), 0)
        << failure_ << "\n"
        << out_.text() << err_.text();

    const Image image = imageOf(sample("corvelle") / "CORVELLE.h00");
    for (const kxsim::SimulatedDisplay* display : {&one, &two}) {
        EXPECT_EQ(display->state().eprom.flash.read(image.address, image.data.size()), image.data);
        EXPECT_EQ(storedOn(*display, "/MSG.KSF"), fileBytes(sample("corvelle") / "MSG.KSF"));
    }
    EXPECT_TRUE(printed("[1] Sending firmware data complete.")) << out_.text();
    EXPECT_TRUE(printed("[2] Sending firmware data complete."));
    EXPECT_EQ(outLines().back(), "Updated 2 of 2 displays.") << err_.text();
}

TEST_F(UpdateOverChannels, NoDisplayThatCanBeUpdated) {
    EXPECT_EQ(update({sample("corvelle").string(), "--yes"}), 2);
    EXPECT_EQ(failure_, "No Kestrix device found, which can be updated.");

    // A display without firmware upload is found, and named.
    kxsim::SimulatedDisplay eloria(kxsim::DisplayConfig::forModel(68));
    kxsim::PtyFrontEnd line(eloria, {3, map_.file()});
    EXPECT_EQ(update({sample("corvelle").string(), "--yes"}), 2);
    EXPECT_EQ(failure_,
              "No Kestrix device found, which can be updated. Found without firmware upload: "
              "Unknown (1068A1-24001) at COM3");
    EXPECT_EQ(update({sample("corvelle").string(), "--yes", "--com", "3"}), 2);
    EXPECT_EQ(failure_,
              "Unknown (1068A1-24001) at COM3 does not support firmware upload (kestrix info lists "
              "what it supports)");
}

}  // namespace
}  // namespace kxtest
