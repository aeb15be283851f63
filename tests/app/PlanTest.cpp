/*
 * Checks which files of a folder the controller puts into its update plan, by device model and
 * offered services. The Plan tests write small files into a temporary folder, set folder and
 * device, and only then build the plan. The content lengths are chosen so that the expected sizes
 * can be added up by hand. The FirmwareFolder tests need no device: they cover the search for the
 * main firmware file, which runs as soon as a folder is checked or given on the command line.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/FirmwareUploadControler.h"
#include "app/FolderMemory.h"
#include "app/StringTable.h"
#include "tests/app/UpdaterTestSupport.h"

namespace {

using kxtest::TempFolder;

// Keeps the order of the names, since the tests compare sorted lists.
std::vector<std::string> narrowAll(const std::vector<std::wstring>& names) {
    std::vector<std::string> result;
    for (const std::wstring& name : names) {
        result.push_back(kxtest::narrow(name));
    }
    return result;
}

// Runs the plan for one model over one folder. The reference planFor returns points into
// controler_, so another planFor call changes what an earlier reference shows.
class Plan : public ::testing::Test {
protected:
    // The plan for a device of `type` with `services` over the folder.
    const UpdatePlan& planFor(std::uint8_t type, std::set<int> services = {}) {
        // The old device first: its clock and port overrides must end before new ones begin.
        device_.reset();
        device_ = std::make_unique<kxtest::FakeDevice>(type);
        // Set before the plan is built, because the services decide whether the processor files
        // are taken.
        device_->fakes.setup->services = std::move(services);
        controler_.setCommandLineFolder(folder_.path());
        controler_.setDevice(device_->build());
        controler_.buildUpdatePlan();
        return controler_.plan();
    }
    // Single files stand in the plan with their full path, while the lists of a file system model
    // hold bare names.
    std::string inFolder(const std::string& name) const {
        return folder_.narrowPath() + "/" + name;
    }

    TempFolder folder_;
    kxtest::FakeUpdateDialogs dialogs_;
    StringTable texts_;
    NoFolderMemory memory_;
    // Takes references to the three members above it, so it has to be declared after them.
    FirmwareUploadControler controler_{dialogs_, texts_, memory_};
    std::unique_ptr<kxtest::FakeDevice> device_;
};

TEST_F(Plan, FileSystemDeviceListsItsFilesByNameIgnoringCase) {
    folder_.file("MSG.KSF", "12345");
    folder_.file("DE.KSF", "123");
    folder_.file("config.ksf", "1234567");
    folder_.file("de_hangman.lst", "12");
    folder_.file("b.KMF", "1");
    folder_.file("A.kmf", "1");
    folder_.file("demo.KMF", "1234");
    folder_.file("Tour.KTF", "123456");
    folder_.file("demo.txt", "12");
    // A folder whose name fits the demo pattern must not be listed as a demo file.
    folder_.folder("demo.d");
    // Contains ".KSF" but does not end in it, so it must not count as a language file.
    folder_.file("HELP.KSF.bak", "1");
    const UpdatePlan& plan = planFor(84);
    EXPECT_EQ(plan.configFile, L"config.ksf");
    EXPECT_EQ(plan.configSize, 7U);
    // Written as MSG, then DE, so the order here comes from sorting. The configuration file also
    // ends in .ksf but is kept out of this list.
    EXPECT_EQ(narrowAll(plan.languageFiles), (std::vector<std::string>{"DE.KSF", "MSG.KSF"}));
    // 5 bytes of MSG.KSF and 3 of DE.KSF.
    EXPECT_EQ(plan.languageFilesSize, 8U);
    EXPECT_EQ(narrowAll(plan.hangmanLists), std::vector<std::string>{"de_hangman.lst"});
    EXPECT_EQ(plan.hangmanSize, 2U);
    EXPECT_EQ(narrowAll(plan.musicFiles), (std::vector<std::string>{"A.kmf", "b.KMF", "demo.KMF"}));
    // 1 + 1 + 4 bytes: demo.KMF counts as music here and again among the demo files below, where
    // it makes 4 + 2 = 6 with demo.txt.
    EXPECT_EQ(plan.musicFilesSize, 6U);
    EXPECT_EQ(narrowAll(plan.tutorialFiles), std::vector<std::string>{"Tour.KTF"});
    EXPECT_EQ(narrowAll(plan.demoFiles), (std::vector<std::string>{"demo.KMF", "demo.txt"}));
    EXPECT_EQ(plan.demoFilesSize, 6U);
    // On this model MSG.KSF is one of the language files, so the single message file stays empty.
    EXPECT_TRUE(plan.messageFile.empty());
    EXPECT_TRUE(plan.brailleTableFile.empty());
}

TEST_F(Plan, OtherSystemFileModelsTakeTheFixedNamesAndTheAscTableFirst) {
    folder_.file("msg.ksf", "12345");
    folder_.file("KBDLYOUT.KSF", "12");
    folder_.file("PRINTERS.KSF", "1");
    folder_.file("HELP.KSF", "1234");
    folder_.file("y.jbt", "a=1\n");
    folder_.file("x.asc", "title\n1\n");
    folder_.file("HANGMAN.LST", "123");
    folder_.file("8051.hex", "123456");
    folder_.file("vnc2.rom", "1234567");
    // Only service 29 is offered: 8051.hex is planned, while vnc2.rom is left out although it lies
    // in the folder.
    const UpdatePlan& plan = planFor(5, {29});
    EXPECT_EQ(kxtest::narrow(plan.messageFile), inFolder("msg.ksf"));
    EXPECT_EQ(plan.messageFileSize, 5U);
    EXPECT_EQ(kxtest::narrow(plan.keyboardLayoutFile), inFolder("KBDLYOUT.KSF"));
    EXPECT_EQ(kxtest::narrow(plan.printersFile), inFolder("PRINTERS.KSF"));
    EXPECT_EQ(plan.helpSize, 4U);
    // y.jbt was written first and is there as well, so the .asc file wins by its kind.
    EXPECT_EQ(kxtest::narrow(plan.brailleTableFile), inFolder("x.asc"));
    // Not the size of the file, which has 8 bytes: a braille table counts with a fixed 256.
    EXPECT_EQ(plan.brailleTableSize, 256U);
    EXPECT_EQ(kxtest::narrow(plan.hangmanFile), inFolder("HANGMAN.LST"));
    EXPECT_EQ(plan.hangmanSize, 3U);
    EXPECT_EQ(kxtest::narrow(plan.brailleProcessorFile), inFolder("8051.hex"));
    EXPECT_EQ(plan.brailleProcessorSize, 6U);
    EXPECT_TRUE(plan.usbProcessorFile.empty());  // no service 30
    EXPECT_TRUE(plan.languageFiles.empty());
}

TEST_F(Plan, JbtTableWhenThereIsNoAscTable) {
    // The upper-case ending is matched too, and the plan keeps the spelling found on disk.
    folder_.file("y.JBT", "a=1\n");
    EXPECT_EQ(kxtest::narrow(planFor(116).brailleTableFile), inFolder("y.JBT"));
}

TEST_F(Plan, ModelsWithoutSystemFilesStillGetProcessorFiles) {
    folder_.file("MSG.KSF");
    folder_.file("CONFIG.KSF");
    folder_.file("8051.HEX", "12");
    folder_.file("VNC2.rom", "123");
    // Both services are offered, so both processor files appear even though this model takes
    // neither MSG.KSF nor CONFIG.KSF.
    const UpdatePlan& plan = planFor(4, {29, 30});
    EXPECT_TRUE(plan.messageFile.empty());
    EXPECT_TRUE(plan.configFile.empty());
    EXPECT_EQ(kxtest::narrow(plan.brailleProcessorFile), inFolder("8051.HEX"));
    EXPECT_EQ(kxtest::narrow(plan.usbProcessorFile), inFolder("VNC2.rom"));
    EXPECT_EQ(plan.usbProcessorSize, 3U);
}

TEST_F(Plan, MissingFolderGivesAnEmptyPlan) {
    controler_.setCommandLineFolder(folder_.path() + L"/missing");
    device_ = std::make_unique<kxtest::FakeDevice>(5);
    // With both services offered, only the missing folder can explain the empty processor entry.
    device_->fakes.setup->services = {29, 30};
    controler_.setDevice(device_->build());
    controler_.buildUpdatePlan();
    const UpdatePlan& plan = controler_.plan();
    EXPECT_TRUE(plan.firmwareFile.empty());
    EXPECT_TRUE(plan.messageFile.empty());
    EXPECT_TRUE(plan.brailleProcessorFile.empty());
}

TEST_F(Plan, FilesWhosePathWouldPassTheLimitAreNotFound) {
    // The folder's own path plus "/" leaves room for a name of `room` characters.
    const std::size_t used = folder_.path().size() + 2;  // "/" after the folder and after sub
    // With a folder path of 20 characters, used is 22 and sub gets 231: 20 + 1 + 231 + 1 + 7 =
    // 260. HELP.KSF makes it 261. The folder path may have at most 251 characters, or the unsigned
    // subtraction wraps around.
    const std::string sub(260 - used - 7, 's');          // "MSG.KSF" fits exactly
    folder_.file(sub + "/MSG.KSF", "1");
    folder_.file(sub + "/HELP.KSF", "1");  // one character too long
    controler_.setCommandLineFolder(folder_.path() + L"/" + ZoDor::fromUtf8(sub));
    device_ = std::make_unique<kxtest::FakeDevice>(5);
    controler_.setDevice(device_->build());
    controler_.buildUpdatePlan();
    // The limit is inclusive: a path of exactly 260 characters is still found.
    EXPECT_EQ(controler_.plan().messageFile.size(), 260U);
    EXPECT_TRUE(controler_.plan().helpFile.empty());
}

class FirmwareFolder : public ::testing::Test {
protected:
    TempFolder folder_;
    kxtest::FakeUpdateDialogs dialogs_;
    StringTable texts_;
    NoFolderMemory memory_;
    FirmwareUploadControler controler_{dialogs_, texts_, memory_};
};

TEST_F(FirmwareFolder, MainFirmwareByPatternAndOrder) {
    struct Case {
        std::vector<std::string> files;
        const char* expected;  // null: none found
    };
    // The cases show that .h00 goes before .hex, that 8051.hex in either case is no main firmware,
    // and that the order ignores case: "a.hex" comes before "B.hex", although 'B' sorts first by
    // character code.
    const std::vector<Case> cases = {
        {{"b.hex", "a.H00", "a.h01"}, "a.H00"},
        {{"8051.hex", "main.hex"}, "main.hex"},
        {{"8051.HEX"}, nullptr},
        {{"B.hex", "a.hex", "8051.hex"}, "a.hex"},
        {{"readme.txt"}, nullptr},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        for (const std::string& name : c.files) {
            folder.file(name);
        }
        // A new controller for each case, so that a file found in an earlier case cannot remain in
        // the plan.
        FirmwareUploadControler controler(dialogs_, texts_, memory_);
        const bool found = controler.checkFirmwareFolder(folder.path());
        EXPECT_EQ(found, c.expected != nullptr) << c.files.front();
        if (c.expected != nullptr) {
            EXPECT_EQ(kxtest::narrow(controler.plan().firmwareFile),
                      folder.narrowPath() + "/" + c.expected);
        }
    }
}

TEST_F(FirmwareFolder, FilesAndQuotedOrMissingPathsFindNothing) {
    folder_.file("main.hex");
    EXPECT_FALSE(controler_.checkFirmwareFolder(folder_.pathOf("main.hex")));
    // Quotes are taken as part of the path, not stripped, so this names no existing folder.
    EXPECT_FALSE(controler_.checkFirmwareFolder(L"\"" + folder_.path() + L"\""));
    EXPECT_FALSE(controler_.checkFirmwareFolder(folder_.pathOf("missing")));
    EXPECT_FALSE(controler_.checkFirmwareFolder(L""));
    EXPECT_TRUE(controler_.plan().firmwareFile.empty());
}

TEST_F(FirmwareFolder, PlanovaByVariantIgnoringCase) {
    folder_.file("planova.hex");
    folder_.file("PlanovaBluetooth.HEX");
    // Fits the general firmware pattern, but the Planova check goes by its two fixed names.
    folder_.file("a.h00");
    EXPECT_TRUE(controler_.checkPlanovaFirmwareFolder(folder_.path(), false));
    EXPECT_EQ(kxtest::narrow(controler_.plan().firmwareFile),
              folder_.narrowPath() + "/planova.hex");
    EXPECT_TRUE(controler_.checkPlanovaFirmwareFolder(folder_.path(), true));
    EXPECT_EQ(kxtest::narrow(controler_.plan().firmwareFile),
              folder_.narrowPath() + "/PlanovaBluetooth.HEX");
    TempFolder other;
    other.file("Planova.hex");
    // There is no fallback: the plain Planova file is not accepted when the Bluetooth variant is
    // asked for.
    EXPECT_FALSE(controler_.checkPlanovaFirmwareFolder(other.path(), true));
}

TEST_F(FirmwareFolder, CommandLineIsTheWholeFolderCutAt260) {
    const std::wstring longLine(300, L'x');
    controler_.setCommandLineFolder(longLine);
    EXPECT_TRUE(controler_.pathGiven());
    // The cut is silent: 300 characters go in, the first 260 are kept, and the path still counts
    // as given.
    EXPECT_EQ(controler_.folder(), std::wstring(260, L'x'));
    FirmwareUploadControler empty(dialogs_, texts_, memory_);
    empty.setCommandLineFolder(L"");
    EXPECT_FALSE(empty.pathGiven());
    folder_.file("fw.h00");
    FirmwareUploadControler given(dialogs_, texts_, memory_);
    given.setCommandLineFolder(folder_.path());
    // Setting the folder alone already finds the main firmware, with no device set and no plan
    // built.
    EXPECT_EQ(kxtest::narrow(given.plan().firmwareFile), folder_.narrowPath() + "/fw.h00");
}

}  // namespace
