// The parts of kestrix firmware and kestrix files on their own: the progress line in its three
// forms, the upload's step report, the firmware check for each loader, the rules for local
// names, where a download goes, the file list as text and JSON, and the failure lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/Console.h"
#include "cli/DeviceChoice.h"
#include "cli/DeviceFileReport.h"
#include "cli/DisplayOperation.h"
#include "cli/FirmwareUploadReport.h"
#include "cli/FirmwareVerdict.h"
#include "cli/LocalDownload.h"
#include "cli/LocalFileName.h"
#include "cli/ProgressLine.h"
#include "cli/ToolFailure.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/Text.h"
#include "tests/cli/ConsoleFixture.h"
#include "tests/support/FirmwareFiles.h"

namespace kestrix {
namespace {

using ZoDor::UploadStep;

// Feeds the helpers behind firmware uploads and file transfers with made-up input and checks the
// exact text, JSON, files and failures that result, with no display involved. Progress goes
// through a ProgressLine, directly or by way of FirmwareUploadReport, into a Console on pipes,
// which is drained after the console's scope has ended; JSON output is then split and parsed line
// by line. The verdict tests write hex files and check them for a loader, and the download tests
// follow a file from its staging path to its final place or its removal.
std::vector<std::string> jsonLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // Without a further newline, end is npos and the count is huge; substr cuts it down to the
        // rest of the text.
        lines.push_back(text.substr(start, end - start));
        // A closing newline adds no empty line: for "a\nb\n" start goes 0, 2, 4 and the loop ends
        // with two lines.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

class ProgressLineTest : public ConsoleTest {};

TEST_F(ProgressLineTest, TerminalShowsABarThatIsErasedAtTheEnd) {
    {
        Console console(out_[1], err_[1], true);
        ProgressLine progress(console);
        progress.begin("sending firmware data");
        // Begin alone draws nothing; the first update puts up the bar at 0%.
        progress.update(0, 200);
        progress.update(1, 200);  // still 0%: not drawn again
        progress.update(100, 200);
        progress.update(250, 200);  // beyond the total counts as all
        progress.end();
    }
    // The bar has 30 cells, so 50% fills 15 of them. The first letter is made a capital here,
    // while the plain lines of the next test keep the text as given.
    const std::string bar0 = "Sending firmware data [------------------------------] 0%";
    const std::string bar50 = "Sending firmware data [###############---------------] 50%";
    const std::string bar100 = "Sending firmware data [##############################] 100%";
    // Each bar is wiped with blanks of its own length before the next is drawn. The length must
    // come from the old text, since "0%" is one character shorter than "50%".
    EXPECT_EQ(drain(err_[1], err_[0]), bar0 + "\r" + std::string(bar0.size(), ' ') + "\r" + bar50 +
                                           "\r" + std::string(bar50.size(), ' ') + "\r" + bar100 +
                                           "\r" + std::string(bar100.size(), ' ') + "\r");
    // Progress stays on the error stream, so redirected output does not get bars mixed into it.
    EXPECT_EQ(drain(out_[1], out_[0]), "");
}

TEST_F(ProgressLineTest, WithoutATerminalALineAtEachTenth) {
    {
        Console console(out_[1], err_[1], false);
        ProgressLine progress(console);
        progress.begin("receiving MSG.KSF");
        // A line appears when a new tenth is reached and names that tenth, not the exact
        // percentage: 35 prints 30% and skips 20%, 39 prints nothing more, 41 prints 40% and 99
        // prints 90%.
        for (std::uint64_t done : {0, 5, 9, 10, 35, 39, 41, 99, 100}) {
            progress.update(done, 100);
        }
        progress.begin("receiving HELP.KSF");  // a new stretch starts from 0 again
        progress.update(0, 0);                 // unknown total: no percentage line
        progress.update(20, 0);
        // The first report with a known total is already complete, so the line says 100% without a
        // 0% before it.
        progress.update(50, 50);
    }
    EXPECT_EQ(drain(err_[1], err_[0]),
              "kestrix: receiving MSG.KSF: 0%\n"
              "kestrix: receiving MSG.KSF: 10%\n"
              "kestrix: receiving MSG.KSF: 30%\n"
              "kestrix: receiving MSG.KSF: 40%\n"
              "kestrix: receiving MSG.KSF: 90%\n"
              "kestrix: receiving MSG.KSF: 100%\n"
              "kestrix: receiving HELP.KSF: 100%\n");
}

TEST_F(ProgressLineTest, JsonHasOneObjectPerFurtherPercent) {
    {
        Console console(out_[1], err_[1], false);
        console.setJson(true);
        ProgressLine progress(console);
        // The extra fields given here are repeated in the progress objects, so a reader of the
        // JSON can tell which file a report belongs to.
        progress.begin("receiving A", {{"name", "A"}});
        progress.update(0, 1000);
        progress.update(5, 1000);  // still 0%
        // 10 of 1000 is the first report to reach 1%, so it gives the second object.
        progress.update(10, 1000);
        progress.update(7, 0);  // unknown total: every report
        progress.update(8, 0);
    }
    EXPECT_EQ(drain(err_[1], err_[0]), "") << "no percentage lines beside the JSON";
    const std::vector<std::string> lines = jsonLines(drain(out_[1], out_[0]));
    // Five updates less the one that was still at 0% make four objects.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(nlohmann::json::parse(lines[0]),
              nlohmann::json::parse(R"({"event": "progress", "name": "A", "done": 0,
                                        "total": 1000, "percent": 0})"));
    EXPECT_EQ(nlohmann::json::parse(lines[1])["percent"], 1);
    // A total of 0 stands for unknown and becomes null, as does the percentage, while the amount
    // done is still given.
    EXPECT_EQ(nlohmann::json::parse(lines[3]),
              nlohmann::json::parse(R"({"event": "progress", "name": "A", "done": 8,
                                        "total": null, "percent": null})"));
}

TEST(ProgressLineMath, PercentStaysWithinItsRange) {
    // A total of 0 must be caught before the division.
    EXPECT_EQ(ProgressLine::percentOf(0, 0), 0);
    // Fractions are cut off, not rounded: 33.3 becomes 33.
    EXPECT_EQ(ProgressLine::percentOf(1, 3), 33);
    EXPECT_EQ(ProgressLine::percentOf(3, 3), 100);
    EXPECT_EQ(ProgressLine::percentOf(7, 3), 100);
    EXPECT_EQ(ProgressLine::percentOf(UINT64_MAX / 200, UINT64_MAX / 100), 50);
    // Multiplying the amount by 100 in 64 bits would overflow here, and rounding would claim 100
    // although one unit is still to come.
    EXPECT_EQ(ProgressLine::percentOf(UINT64_MAX - 1, UINT64_MAX), 99) << "not done yet";
    EXPECT_EQ(ProgressLine::bar(0, 4), "[----]");
    // 74% of 4 cells is 2.96, and only full cells are drawn, so 2 are filled.
    EXPECT_EQ(ProgressLine::bar(74, 4), "[##--]");
    EXPECT_EQ(ProgressLine::bar(100, 4), "[####]");
}

class UploadReportTest : public ConsoleTest {};

TEST_F(UploadReportTest, StepsInTheLoadersWordsOnceEachAndTheDataEndsComplete) {
    int reports = 0;
    {
        Console console(out_[1], err_[1], false);
        // The callback runs once for each step or progress report, whether or not a line is
        // printed for it.
        FirmwareUploadReport report(console, FirmwareLoader::Iap, [&reports] { ++reports; });
        report.onStep(nullptr, UploadStep::SwitchingToEpromMode);
        report.onStep(nullptr, UploadStep::ErasingFlashMemory);
        report.onStep(nullptr, UploadStep::SendingFirmwareData);
        // The repeated step prints no second line and does not restart the percentages, but it
        // still counts as a report.
        report.onStep(nullptr, UploadStep::SendingFirmwareData);
        report.onProgress(nullptr, L"fw.hex", 1, 0, 400, 400, 0, 0);
        // 390 of 400 is 97.5%, so the line printed is that of the 90% tenth.
        report.onProgress(nullptr, L"fw.hex", 1, 0, 400, 400, 390, 390);
        // Moving on to the next step closes the data step, which is why 100% is printed before the
        // restart line although the last report fell short of the total.
        report.onStep(nullptr, UploadStep::SwitchingToFlashMode);
        EXPECT_EQ(report.lastStep(), UploadStep::SwitchingToFlashMode);
        report.finish();
    }
    // Five calls of onStep and two of onProgress; asking for the last step and finishing add none.
    EXPECT_EQ(reports, 7) << "every report, also the repeated step";
    EXPECT_EQ(drain(err_[1], err_[0]),
              "kestrix: restarting into the IAP loader\n"
              "kestrix: unlocking and erasing flash memory\n"
              "kestrix: sending firmware data\n"
              "kestrix: sending firmware data: 0%\n"
              "kestrix: sending firmware data: 90%\n"
              "kestrix: sending firmware data: 100%\n"
              "kestrix: restarting in normal mode\n");
}

TEST_F(UploadReportTest, JsonStepObjectsAndACancelledUploadClaimsNothing) {
    {
        Console console(out_[1], err_[1], false);
        console.setJson(true);
        FirmwareUploadReport report(console, FirmwareLoader::Eprom, [] {});
        report.onStep(nullptr, UploadStep::CountingFirmwareFiles);
        report.onStep(nullptr, UploadStep::SendingFirmwareData);
        report.onProgress(nullptr, L"FW.H00", 2, 0, 1000, 500, 0, 0);
        // The two pairs differ on purpose: 510 of 1000 is 51%, while 300 of 500 would be 60%, so
        // the expected object shows which pair is used.
        report.onProgress(nullptr, L"FW.H00", 2, 0, 1000, 500, 510, 300);
        // Ends the report in the middle of the data step, where it must not add a closing 100%.
        report.stop();
    }
    const std::vector<std::string> lines = jsonLines(drain(out_[1], out_[0]));
    // Two steps and two progress reports, at 0% and 51%; a fifth object would be a false claim of
    // completion.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(nlohmann::json::parse(lines[0]),
              nlohmann::json::parse(R"({"event": "step", "step": "countingFirmwareFiles",
                                        "code": 0, "text": "counting firmware files"})"));
    EXPECT_EQ(nlohmann::json::parse(lines[1])["step"], "sendingFirmwareData");
    EXPECT_EQ(nlohmann::json::parse(lines[3]),
              nlohmann::json::parse(R"({"event": "progress", "step": "sendingFirmwareData",
                                        "done": 510, "total": 1000, "percent": 51})"))
        << "the amounts of the whole upload";
}

// The firmware check for each loader, on files of one test.
class VerdictTest : public ::testing::Test {
protected:
    // Gives back the path as UTF-8, the form that checkFirmware takes and the expected messages
    // contain.
    std::string write(const std::string& name, const std::string& content) {
        return ZoDor::toUtf8(folder_.write(name, content));
    }
    // Builds a valid file with 16 data bytes per record unless told otherwise, followed by an end
    // record: 64 bytes give 4 + 1 = 5 records, and 32 bytes give 3.
    std::string good(std::size_t bytes, std::size_t perRecord = 16) {
        return kxtest::hexText(kxtest::firmwareBytes(bytes), 0, perRecord);
    }
    kxtest::FirmwareFolder folder_;
};

TEST_F(VerdictTest, AGoodSetCountsFilesRecordsAndBytesAsEachLoaderSendsIt) {
    const std::string first = write("FW.H00", good(64));
    write("fw.h01", good(32));  // found ignoring case, as on Windows
    // Only the first path is passed; the check for this loader finds the second file of the set by
    // itself.
    const FirmwareVerdict eprom = checkFirmware(FirmwareLoader::Eprom, first);
    ASSERT_TRUE(eprom.accepted()) << eprom.fault->message;
    ASSERT_EQ(eprom.files.size(), 2u);
    EXPECT_EQ(eprom.files[0].records, 5u);
    EXPECT_EQ(eprom.files[1].records, 3u);
    EXPECT_EQ(eprom.recordCount, 8u);
    // The total counts the characters of the hex files, not the 96 firmware bytes they encode.
    EXPECT_EQ(eprom.totalBytes, good(64).size() + good(32).size());
    const FirmwareVerdict iap = checkFirmware(FirmwareLoader::Iap, first);
    ASSERT_TRUE(iap.accepted());
    EXPECT_EQ(iap.files.size(), 1u) << "the IAP loader takes one file";
    const std::string bytes = std::to_string(good(64).size()) + " bytes";
    EXPECT_EQ(toText(iap), "IAP loader over USB-HID: accepted\n  " + first + ": " + bytes +
                               ", 5 records\n  1 file, 5 records, " + bytes + "\n");
    const nlohmann::json json = toJson(eprom);
    EXPECT_EQ(json["loader"], "eprom");
    EXPECT_EQ(json["accepted"], true);
    EXPECT_EQ(json["files"][1]["records"], 3);
    EXPECT_TRUE(json["fault"].is_null());
}

TEST_F(VerdictTest, TheFirstFaultWithItsFileAndLine) {
    // The last byte makes the sum of the record a multiple of 256: the length 16 and the data 0 to
    // 15 add up to 136, and 0x78 is 120, which gives 256.
    const std::string line1 = ":10000000000102030405060708090A0B0C0D0E0F78";
    const std::string end = ":00000001FF";
    // A colon and two digits for each of 53 bytes (length, two of address, type, 48 of data,
    // checksum) make 107 characters. The limit of 95 would be met by 42 data bytes.
    const std::string long48 = kxtest::hexRecord(0x00, 0, kxtest::firmwareBytes(48));
    struct Case {
        const char* name;
        std::string content;
        bool epromAccepts;
        bool iapAccepts;
        // Counted from 1; 0 goes with an accepted file or with a fault that belongs to no line,
        // such as an empty file.
        std::size_t line;
        const char* reason;
    };
    const Case cases[] = {
        {"good", line1 + "\r\n" + end + "\r\n", true, true, 0, ""},
        {"checksum", line1 + "\r\n:10001000000102030405060708090A0B0C0D0E0F00\r\n" + end + "\r\n",
         false, false, 2, "checksum does not match"},
        {"character", line1 + "\r\n:1000100000010203040506070809ZA0B0C0D0E0F68\r\n" + end + "\r\n",
         false, false, 2, "character 'Z' in column 30 is not a hexadecimal digit"},
        {"length", ":0F000000000102030405060708090A0B0C0D0E0F78\r\n" + end + "\r\n", false, false,
         1, "length field 15 does not match the 16 data bytes of the record"},
        {"no end", line1 + "\r\n", false, false, 1,
         "the file does not end with an end-of-file record"},
        {"after end", end + "\r\n" + line1 + "\r\n", false, false, 2,
         "record after the end-of-file record"},
        {"empty", "", false, false, 0, "the file holds no record"},
        {"long record", long48 + "\r\n" + end + "\r\n", true, false, 1,
         "record of 107 characters, the loader takes 95 at most"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(std::string(c.name) + ".hex", c.content);
        // The loaders disagree only about the long record; the other rows must give the same
        // answer for both.
        for (const auto& [loader, accepts] : {std::pair{FirmwareLoader::Eprom, c.epromAccepts},
                                              std::pair{FirmwareLoader::Iap, c.iapAccepts}}) {
            const FirmwareVerdict v = checkFirmware(loader, path);
            // Must stop the test on a mismatch, since the lines below read a fault that an
            // accepted file does not have.
            ASSERT_EQ(v.accepted(), accepts) << loaderWords(loader);
            if (!accepts) {
                EXPECT_EQ(v.fault->file, path);
                EXPECT_EQ(v.fault->line, c.line);
                EXPECT_EQ(v.fault->reason, c.reason);
                EXPECT_NE(toText(v).find("refused: " + v.fault->message), std::string::npos);
            }
        }
    }
}

TEST_F(VerdictTest, AFileThatCannotBeReadIsTheFault) {
    const std::string missing = (folder_.dir() / "none.hex").string();
    EXPECT_THROW(requireFirmwareFile(missing), ToolFailure);
    // Caught by hand, not with EXPECT_THROW, because the cause has to be looked at as well.
    try {
        requireFirmwareFile(folder_.dir().string());
        ADD_FAILURE() << "a folder passed";
    } catch (const ToolFailure& failure) {
        EXPECT_EQ(failure.cause(), Cause::Usage);
    }
    // The check itself does not throw for a file it cannot open; the library's message becomes the
    // fault of the verdict.
    const FirmwareVerdict v = checkFirmware(FirmwareLoader::Iap, missing);
    ASSERT_FALSE(v.accepted());
    EXPECT_EQ(v.fault->message,
              "WinFile::WinFile -- Cannot open file " + missing + " in read-Mode.");
}

TEST(LocalFileNameTest, ADisplaysNameStaysInsideTheChosenFolder) {
    struct Case {
        const char* name;
        const char* why;  // "" when the name may be used
    };
    const Case cases[] = {
        {"MSG.KSF", ""},
        {"a b.txt", ""},
        {".hidden", ""},
        {"", "is empty"},
        {".", "names the current folder"},
        {"..", "holds '..'"},
        {"a..b", "holds '..'"},
        {"/etc/passwd", "begins with '/'"},
        {"KXSYS/MSG.KSF", "holds a separator ('/' or '\\')"},
        {"..\\up", "holds '..'"},
        {"C:\\x", "holds a separator ('/' or '\\')"},
        {"bell\x07", "holds a control character"},
        {"line\nbreak", "holds a control character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> why = whyNotLocalName(c.name);
        // No reason becomes an empty string, so accepted and refused names are compared in the
        // same way.
        EXPECT_EQ(why.value_or(""), c.why);
    }
}

class LocalDownloadTest : public ::testing::Test {
protected:
    std::string at(const std::string& name) const { return (folder_.dir() / name).string(); }
    // The stream lives only for this statement, so the content is written and the file closed
    // before a test looks at it.
    static void put(const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    // A file that cannot be opened reads as empty, so comparing with non-empty text also shows
    // that the file exists.
    static std::string contentOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    kxtest::FirmwareFolder folder_;
};

TEST_F(LocalDownloadTest, IntoAFolderUnderTheDisplaysNameAndNeverOverAFile) {
    {
        // The local name is an existing folder, so the display's name is added to it. The last
        // argument is the --force choice.
        LocalDownload target("MSG.KSF", folder_.dir().string(), false);
        EXPECT_EQ(target.finalPath(), at("MSG.KSF"));
        // Staging beside the final name keeps the move into place within one file system, and the
        // leading dot hides the unfinished file from ordinary listings.
        EXPECT_EQ(std::filesystem::path(target.stagingPath()).parent_path(), folder_.dir());
        EXPECT_EQ(std::filesystem::path(target.stagingPath()).filename().string().front(), '.');
        // Creating the target makes no file yet; staged() turns true once something has been
        // written at the staging path.
        EXPECT_FALSE(target.staged());
        put(target.stagingPath(), "new");
        EXPECT_TRUE(target.staged());
        EXPECT_EQ(target.stagedBytes(), 3u);
        target.place();
    }
    EXPECT_EQ(contentOf(at("MSG.KSF")), "new");

    // A file that is there already is refused before anything is sent ...
    try {
        // The constructor already looks for the file, so the refusal comes before a transfer could
        // start.
        LocalDownload refused("MSG.KSF", at("MSG.KSF"), false);
        ADD_FAILURE() << "an existing file was accepted";
    } catch (const ToolFailure& failure) {
        EXPECT_EQ(failure.cause(), Cause::Usage);
        EXPECT_STREQ(
            failure.what(),
            (at("MSG.KSF") + " exists; --force replaces it with the display's file").c_str());
    }
    // ... and one that appears during the download is kept too.
    {
        LocalDownload target("B", at("B"), false);
        put(target.stagingPath(), "from the display");
        // Written after the constructor has looked, so only a second look in place() can notice
        // it. Swapping these steps would test the earlier refusal again.
        put(at("B"), "appeared");
        EXPECT_THROW(target.place(), ToolFailure);
        // The target is still in scope here, so the failed place() itself has removed the staging
        // file, not the destructor.
        EXPECT_FALSE(std::filesystem::exists(target.stagingPath()));
    }
    EXPECT_EQ(contentOf(at("B")), "appeared");
    // --force replaces.
    {
        LocalDownload target("B", at("B"), true);
        put(target.stagingPath(), "from the display");
        target.place();
    }
    EXPECT_EQ(contentOf(at("B")), "from the display");
}

TEST_F(LocalDownloadTest, WhatIsNotPlacedIsRemovedAndUnsafeNamesNeedALocalName) {
    // Kept outside the block because the path is needed after the target is gone.
    std::string staging;
    {
        LocalDownload target("C", at("C"), false);
        staging = target.stagingPath();
        // With no call of place(), the destructor has to remove this partial file.
        put(staging, "partial");
    }
    EXPECT_FALSE(std::filesystem::exists(staging));
    EXPECT_FALSE(std::filesystem::exists(at("C")));

    for (const char* name : {"../up", "/etc/passwd", "KXSYS/MSG.KSF", "a\\b"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(LocalDownload(name, "", false), ToolFailure);
        // Naming a folder does not help, because the file in it would still get the display's
        // name.
        EXPECT_THROW(LocalDownload(name, folder_.dir().string(), false), ToolFailure);
        // Nothing is staged or placed, so "safe" stays free and the next name passes the check for
        // an existing file as well.
        LocalDownload named(name, at("safe"), false);  // a local name of the user's is taken
        EXPECT_EQ(named.finalPath(), at("safe"));
    }
    std::filesystem::create_directory(at("sub"));
    // The display's name leads to the folder made above, and the true shows that --force does not
    // allow replacing it.
    EXPECT_THROW(LocalDownload("sub", folder_.dir().string(), true), ToolFailure)
        << "a folder is no file, also with --force";
}

TEST(DeviceFileReportTest, FilesThenTheFoldersOnlyTheFolderListNames) {
    ZoDor::DeviceFileList files;
    files.push_back(std::make_unique<ZoDor::DeviceFileEntry>(
        L"/KXSYS/MSG.KSF", ZoDor::DeviceDateTime{2026, 1, 31, 12, 5, 9}, 1234, 0x01));
    files.push_back(std::make_unique<ZoDor::DeviceFileEntry>(
        L"/KXSYS/LANGUAGE", ZoDor::DeviceDateTime{2026, 2, 1, 0, 0, 0}, 0, 0x02));
    // Month 13 is no date, so the text shows a dash and the JSON null. The control character in
    // the name must come out escaped in both.
    files.push_back(std::make_unique<ZoDor::DeviceFileEntry>(
        L"/KXSYS/odd\x1b", ZoDor::DeviceDateTime{2026, 13, 1, 0, 0, 0}, 7, 0x00));
    ZoDor::DeviceFileList folders;
    folders.push_back(std::make_unique<ZoDor::DeviceFileEntry>(
        L"/KXSYS/LANGUAGE", ZoDor::DeviceDateTime{2026, 2, 1, 0, 0, 0}, 0, 0x02));
    folders.push_back(std::make_unique<ZoDor::DeviceFileEntry>(
        L"/KXSYS/TUTORIALS", ZoDor::DeviceDateTime{2026, 2, 2, 0, 0, 0}, 0, 0x02));

    // The three entries of the first list keep their order. Of the second list only TUTORIALS is
    // added, since LANGUAGE has the same path as an entry already listed.
    const std::vector<ListedFile> listed = listedFiles(files, folders);
    ASSERT_EQ(listed.size(), 4u) << "LANGUAGE once";
    // The columns are as wide as their longest entry. The sum covers files only, 1234 + 7 = 1241,
    // and folders show a word in place of a size.
    EXPECT_EQ(toText(listed),
              "Name          Size  Date                 Attributes\n"
              "MSG.KSF       1234  2026-01-31 12:05:09  0x01\n"
              "/LANGUAGE   folder  2026-02-01 00:00:00  0x02\n"
              "odd\\x1B          7  -                    0x00\n"
              "/TUTORIALS  folder  2026-02-02 00:00:00  0x02\n"
              "2 files, 1241 bytes; 2 folders\n");
    const nlohmann::json json = toJson(listed);
    // Attributes are a plain number in the JSON, while the text writes them as hexadecimal.
    EXPECT_EQ(json[0], nlohmann::json::parse(R"({"name": "MSG.KSF", "path": "/KXSYS/MSG.KSF",
        "folder": false, "size": 1234, "date": "2026-01-31T12:05:09", "attributes": 1})"));
    EXPECT_TRUE(json[2]["date"].is_null());
    EXPECT_EQ(json[2]["name"], "odd\\x1B");
    // With no folders the closing line leaves out the folder count, where the list above has one.
    EXPECT_EQ(toText(std::vector<ListedFile>{}),
              "Name  Size  Date  Attributes\n0 files, 0 bytes\n");
}

TEST(DisplayOperationTest, TheExceptionsClassDecidesTheLine) {
    ChosenDevice chosen;
    // The third argument is the device-type code: 5 is worded as Corvelle in the lines below,
    // while 144 at the end has no name and is shown as a number.
    chosen.device = ZoDor::KestrixDevice::assemble(3, L"", 5, {});
    chosen.place = PortPlace::com(3, {});
    // The first form reads within a sentence and the second is the command; the unsupported case
    // uses both, the others only the command.
    const OperationWords rm{"deleting files", "files rm"};
    struct Case {
        // Held by the base class, so operationFailure receives a base reference and must find the
        // actual class at run time.
        std::unique_ptr<ZoDor::KxException> failure;
        Cause cause;
        std::string line;
    };
    // Filled by push_back because a braced list would have to copy its elements, and a unique_ptr
    // cannot be copied.
    std::vector<Case> cases;
    cases.push_back({std::make_unique<ZoDor::WrongProtocolVersionException>(L"X -- unsupported"),
                     Cause::NotSupported,
                     "deleting files (files rm) is not supported by the Corvelle on COM3 (its "
                     "file transfer: "});
    cases.push_back({std::make_unique<ZoDor::FileNotFoundOnDeviceException>(L"X -- gone."),
                     Cause::NotFound,
                     "files rm: the Corvelle on COM3 has no such file: X -- gone."});
    cases.push_back({std::make_unique<ZoDor::IllegalTargetFileNameException>(L"X -- too long."),
                     Cause::Usage, "files rm: X -- too long."});
    // The doubled blank and the line break in the message must each become one blank, so that the
    // failure stays on one line.
    cases.push_back({std::make_unique<ZoDor::ErrorOnDeviceException>(L"X --  Editor is\nopen."),
                     Cause::DeviceFailed,
                     "files rm failed on the Corvelle on COM3: X -- Editor is open."});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ToolFailure failure = operationFailure(chosen, rm, *c.failure);
        EXPECT_EQ(failure.cause(), c.cause);
        // Only the beginning has to match, so the first row can stop where the details of the file
        // transfer would follow.
        EXPECT_EQ(std::string(failure.what()).rfind(c.line, 0), 0u) << failure.what();
    }
    // Number 0 with a path describes a display without a COM port, so the words name the path
    // instead.
    chosen.device = ZoDor::KestrixDevice::assemble(0, L"/x/hid", 144, {});
    chosen.place = PortPlace::hid("/x/hid");
    EXPECT_EQ(displayWords(chosen), "the display with device-type code 144 on /x/hid");
}

}  // namespace
}  // namespace kestrix
