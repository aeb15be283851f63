/*
 * Checks where settings come from, how their file is parsed, and how dates and times are
 * formatted. The fixture points KESTRIX_CONFIG at a file in a temporary folder before each lookup
 * test and cleans up afterwards, because environment variables are shared by the whole process.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "devicelib/platform/DateTimeFormat.h"
#include "devicelib/platform/Settings.h"
#include "tests/support/ScopedEnvironmentVariable.h"

namespace ZoDor {
namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("kx-settings-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        file_ = dir_ / "kestrix.conf";
        setenv("KESTRIX_CONFIG", file_.c_str(), 1);
        // A value left in the caller's environment would win over the file and spoil the
        // expectations.
        unsetenv("KESTRIX_VENDOR_ID");
    }
    void TearDown() override {
        unsetenv("KESTRIX_CONFIG");
        unsetenv("KESTRIX_VENDOR_ID");
        std::filesystem::remove_all(dir_);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next lookup. Each call replaces the earlier content.
    void write(const std::string& text) { std::ofstream(file_) << text; }

    std::filesystem::path dir_;
    std::filesystem::path file_;
};

TEST_F(SettingsTest, FileValuesAndTheEnvironmentWins) {
    // Blanks around key and value and a trailing comment are dropped: the second line yields
    // exactly "abcd".
    write("# displays\nvendor_id = abcd  # comment\ncom_map=\n virtual_hid_dir = /tmp/v \n");
    EXPECT_EQ(setting("vendor_id"), "abcd");
    EXPECT_EQ(setting("virtual_hid_dir"), "/tmp/v");
    EXPECT_EQ(setting("com_map"), std::nullopt);  // empty counts as unset
    EXPECT_EQ(setting("codepage"), std::nullopt);
    setenv("KESTRIX_VENDOR_ID", "1234", 1);
    EXPECT_EQ(setting("vendor_id"), "1234");
}

TEST_F(SettingsTest, MissingFileMeansUnset) {
    // KESTRIX_CONFIG names a file that was not written here; the lookup reports an unset value,
    // not a failure.
    EXPECT_EQ(setting("vendor_id"), std::nullopt);
    EXPECT_EQ(settingEnvironmentName("virtual_hid_dir"), "KESTRIX_VIRTUAL_HID_DIR");
}

TEST_F(SettingsTest, FileLinesKeepTheirNumbersAndTheFirstOfAKeyWins) {
    write("# displays\nvendor_id = abcd\nnot a setting\n = orphan\n\nvendor_id = 1234\ncolour=red");
    const SettingsFileContent content = readSettingsFile(file_.string());
    EXPECT_EQ(content.error, 0);
    ASSERT_EQ(content.settings.size(), 3u);
    EXPECT_EQ(content.settings[0].line, 2);
    EXPECT_EQ(content.settings[0].key, "vendor_id");
    EXPECT_EQ(content.settings[1].line, 6);
    EXPECT_EQ(content.settings[2].key, "colour");
    EXPECT_EQ(content.settings[2].value, "red");
    EXPECT_EQ(content.malformedLines, (std::vector<int>{3, 4}));
    EXPECT_EQ(setting("vendor_id"), "abcd");
}

TEST_F(SettingsTest, LocationTellsWhetherTheFileWasNamed) {
    EXPECT_EQ(settingsFileLocation().path, file_.string());
    EXPECT_TRUE(settingsFileLocation().named);
    EXPECT_EQ(readSettingsFile(file_.string() + ".missing").error, ENOENT);
    unsetenv("KESTRIX_CONFIG");
    const kxtest::ScopedEnvironmentVariable xdg("XDG_CONFIG_HOME", dir_.string());
    // The location is worked out from the variable alone: no file exists at this path.
    EXPECT_EQ(settingsFileLocation().path, (dir_ / "kestrix" / "kestrix.conf").string());
    EXPECT_FALSE(settingsFileLocation().named);
}

TEST(DateTimeFormat, UsesTheLocaleAndRefusesImpossibleDates) {
    // The expected texts depend on the locale; in "C" the date is month/day/two-digit year.
    setenv("LC_ALL", "C", 1);
    SystemTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 18;
    t.hour = 9;
    t.minute = 5;
    t.second = 7;
    EXPECT_EQ(formatShortDate(t), L"12/18/26");
    EXPECT_EQ(formatShortTime(t), L"09:05:07");
    SystemTime bad = t;
    bad.month = 13;
    EXPECT_EQ(formatShortDate(bad), L"");
    // Starting again from the valid time leaves the minute as the one impossible field.
    bad = t;
    bad.minute = 60;
    EXPECT_EQ(formatShortTime(bad), L"");
    unsetenv("LC_ALL");
}

}  // namespace
}  // namespace ZoDor
