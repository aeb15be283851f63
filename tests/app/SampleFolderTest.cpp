/*
 * Checks that the sample firmware folder is fit for the update tests that rely on it. A fresh copy
 * is written for each SampleFolder test; its images are then parsed as Intel HEX, and its groups
 * are run through the controller's plan for a file system model and for one with single system
 * files. The last test runs the generating script itself with a relative target folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/BrailleTable.h"
#include "app/FirmwareUploadControler.h"
#include "app/FolderMemory.h"
#include "app/StringTable.h"
#include "tests/app/UpdaterTestSupport.h"

namespace {

// Every record of an Intel HEX file: ":", count, address, type, data, a checksum that makes
// the byte sum 0.
bool validHexFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    int records = 0;
    bool ended = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // The shortest record has 11 characters: the colon, 2 for the count, 4 for the address, 2
        // for the type and 2 for the checksum. Data adds whole pairs, so the length is always odd.
        // An empty line fails here too.
        if (line.size() < 11 || line[0] != ':' || line.size() % 2 == 0) {
            return false;
        }
        unsigned sum = 0;
        for (std::size_t i = 1; i < line.size(); i += 2) {
            sum += static_cast<unsigned>(std::stoul(line.substr(i, 2), nullptr, 16));
        }
        const auto count = std::stoul(line.substr(1, 2), nullptr, 16);
        // The sum includes the checksum byte, so its low byte must be 0. A record with 16 data
        // bytes must have 11 + 32 = 43 characters.
        if ((sum & 0xFF) != 0 || line.size() != 11 + 2 * count) {
            return false;
        }
        // Overwritten by every record, so in the end it tells whether the last one is the end
        // record.
        ended = line.substr(7, 2) == "01";
        ++records;
    }
    // An end record alone is no image: at least one record must come before it.
    return records > 1 && ended;
}

class SampleFolder : public ::testing::Test {
protected:
    // The assertion keeps the test body from running on a folder that was not fully written.
    void SetUp() override { ASSERT_TRUE(kxtest::writeSampleFolder(folder_)); }
    const UpdatePlan& planFor(std::uint8_t type, const char* group) {
        // The old device first: its clock and port overrides must end before new ones begin.
        device_.reset();
        device_ = std::make_unique<kxtest::FakeDevice>(type);
        // Both services are offered to either model, so the processor files are looked for in each
        // group.
        device_->fakes.setup->services = {29, 30};
        controler_.setCommandLineFolder(folder_.pathOf(group));
        controler_.setDevice(device_->build());
        controler_.buildUpdatePlan();
        return controler_.plan();
    }

    kxtest::TempFolder folder_;
    kxtest::FakeUpdateDialogs dialogs_;
    StringTable texts_;
    NoFolderMemory memory_;
    FirmwareUploadControler controler_{dialogs_, texts_, memory_};
    std::unique_ptr<kxtest::FakeDevice> device_;
};

TEST_F(SampleFolder, ImagesAreValidIntelHex) {
    int images = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.narrowPath())) {
        const std::string extension = entry.path().extension().string();
        // The prefix takes in the numbered files of a bank set, such as .h00 and .h01.
        if (extension == ".hex" || extension.rfind(".h0", 0) == 0) {
            EXPECT_TRUE(validHexFile(entry.path())) << entry.path();
            ++images;
        }
    }
    // The exact count also catches a walk that met no image and so checked nothing.
    EXPECT_EQ(images, 7);
}

TEST_F(SampleFolder, EveryStepOfBothPlanKindsHasItsFiles) {
    const UpdatePlan& vivanta = planFor(84, "vivanta");
    EXPECT_TRUE(vivanta.firmwareFile.ends_with(L"/VIVANTA.hex"));
    EXPECT_EQ(vivanta.configFile, L"CONFIG.KSF");
    EXPECT_EQ(vivanta.languageFiles.size(), 2U);
    EXPECT_EQ(vivanta.hangmanLists.size(), 1U);
    EXPECT_EQ(vivanta.musicFiles.size(), 1U);
    EXPECT_EQ(vivanta.tutorialFiles.size(), 1U);
    EXPECT_EQ(vivanta.demoFiles.size(), 1U);
    EXPECT_FALSE(vivanta.brailleProcessorFile.empty());
    EXPECT_FALSE(vivanta.usbProcessorFile.empty());

    // Rebuilds the same plan object, so the checks on vivanta have to stand above this call.
    const UpdatePlan& corvelle = planFor(5, "corvelle");
    EXPECT_TRUE(corvelle.firmwareFile.ends_with(L"/CORVELLE.h00"));
    for (const std::wstring* file :
         {&corvelle.messageFile, &corvelle.keyboardLayoutFile, &corvelle.printersFile,
          &corvelle.helpFile, &corvelle.brailleTableFile, &corvelle.hangmanFile}) {
        EXPECT_FALSE(file->empty());
    }
    const BrailleTable table(corvelle.brailleTableFile);
    EXPECT_EQ(table.name, L"Sample");
    // Dot n is bit n - 1: 0x04 for dot 3 and 0x02 for dot 2 give 0x06.
    EXPECT_EQ(table.dots[10], 0x06);  // "32": dots 3 and 2
}

TEST_F(SampleFolder, PlanovaVariantsAreBothThere) {
    EXPECT_TRUE(controler_.checkPlanovaFirmwareFolder(folder_.pathOf("planova"), false));
    EXPECT_TRUE(controler_.checkPlanovaFirmwareFolder(folder_.pathOf("planova"), true));
}

TEST(SampleFolderScript, ARelativeFolderGetsEveryGroup) {
    kxtest::TempFolder folder;
    // The cd comes first, so "sample" is resolved against the temporary folder. This needs the
    // project root to be an absolute path.
    const std::string command = "cd '" + folder.narrowPath() + "' && " +
                                std::string(KX_PROJECT_ROOT) +
                                "/scripts/make-sample-firmware.sh sample >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    for (const char* file :
         {"vivanta/VIVANTA.hex", "corvelle/CORVELLE.h00", "planova/Planova.hex"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(folder.narrowPath() + "/sample/" + file))
            << file;
    }
}

}  // namespace
