/*
 * Feeds the firmware check small hex files with one known fault and compares the file, line and
 * reason it reports, then does the same through the two loaders. The files are written to a folder
 * first, because the check takes a path and follows the continuation files of an EPROM set itself.
 * A report carries an optional fault next to the files read and their totals. The loader tests run
 * loadFirmware on a scripted port, which shows that a fault turns into an exception before
 * anything is written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/firmware/DiRevAzFirmwareUploadStrategy.h"
#include "devicelib/firmware/EpromVersion11FirmwareUploadStrategy.h"
#include "devicelib/firmware/FirmwareCheck.h"
#include "devicelib/platform/Text.h"
#include "tests/support/FirmwareFiles.h"
#include "tests/support/ScriptedPort.h"

namespace ZoDor {
namespace {

using kxtest::FirmwareFolder;
using kxtest::hexRecord;
using kxtest::ScriptedPort;

// Length 0, address 0, type 01 and checksum FF: the end record that a complete file has to finish
// with.
const std::string kEnd = ":00000001FF\r\n";
// A data record of four bytes at 0x0100. It has 1 + 8 + 8 + 2 = 19 characters, so whatever follows
// it on the line is in column 20, as the blank line row expects.
const std::string kData = hexRecord(0x00, 0x0100, std::vector<std::uint8_t>{1, 2, 3, 4}) + "\r\n";

// A file text and the first fault to be found in it. Lines and columns count from 1: in
// ":0000000G01" the colon is column 1 and the G column 9. A record of n bytes has 11 + 2n
// characters, so 48 bytes give 107, while 42 bytes would just fill the 95 allowed.
struct BrokenFile {
    // Becomes the test name, so two rows must still differ once their punctuation has been
    // replaced.
    const char* what;
    std::string content;
    std::size_t line;  // 0: the file as a whole
    std::wstring reason;
};

// What the check finds wrong, for a loader taking records of up to 95 characters.
const BrokenFile kBrokenFiles[] = {
    {"empty file", "", 0, L"the file holds no record"},
    {"two colons", "::\r\n" + kEnd, 1, L"empty record"},
    {"too short to hold a record", ":0", 1, L"empty record"},
    {"no colon first", "00000001FF\r\n", 1, L"the record does not begin with ':'"},
    {"letter that is no digit", kData + ":0000000G01\r\n" + kEnd, 2,
     L"character 'G' in column 9 is not a hexadecimal digit"},
    {"blank line between records", kData + "\r\n" + kEnd, 1,
     L"character 0x0D in column 20 is not a hexadecimal digit"},
    {"line feeds only", ":00000001FF\n", 1, L"odd number of hexadecimal digits"},
    {"too short", ":000001\r\n", 1, L"record too short"},
    {"length field wrong", ":02000000AA55\r\n" + kEnd, 1,
     L"length field 2 does not match the 1 data bytes of the record"},
    {"checksum wrong", ":00000001FE\r\n", 1, L"checksum does not match"},
    {"no end-of-file record", kData, 1, L"the file does not end with an end-of-file record"},
    {"record after the end", kEnd + kData, 2, L"record after the end-of-file record"},
    {"longer than the packet",
     hexRecord(0x00, 0, std::vector<std::uint8_t>(48, 0x11)) + "\r\n" + kEnd, 1,
     L"record of 107 characters, the loader takes 95 at most"},
};

// Needs no state of its own; each row writes its file to a new folder.
class FirmwareCheckTable : public ::testing::TestWithParam<BrokenFile> {};

TEST_P(FirmwareCheckTable, NamesTheFileTheLineAndTheFault) {
    const BrokenFile& c = GetParam();
    FirmwareFolder folder;
    const std::wstring path = folder.write("APP.hex", c.content);
    const FirmwareCheck::Report report = FirmwareCheck::checkIapFile(path);
    // Has to stop the test when there is no fault, because the lines below dereference it.
    ASSERT_TRUE(report.fault.has_value());
    EXPECT_EQ(report.fault->file, path);
    EXPECT_EQ(report.fault->line, c.line);
    EXPECT_EQ(report.fault->reason, c.reason);
}

// Replaces whatever is neither letter nor digit, so "no end-of-file record" becomes
// no_end_of_file_record.
INSTANTIATE_TEST_SUITE_P(Files, FirmwareCheckTable, ::testing::ValuesIn(kBrokenFiles),
                         [](const ::testing::TestParamInfo<BrokenFile>& p) {
                             std::string name;
                             for (char ch : std::string(p.param.what)) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

// A valid set reports its sizes and records summed over both files and keeps the bytes as they
// were read, line ends included.
TEST(FirmwareCheck, AGoodSetIsCountedAndKeptAsRead) {
    FirmwareFolder folder;
    const std::string first = kData + kEnd;
    // 40 bytes from 0x1FFF0 cross a 64K border after 16 bytes. The remaining 24 take two records,
    // so the file has two address records, three data records and the end: six.
    const std::string second = kxtest::hexText(kxtest::firmwareBytes(40), 0x1FFF0, 16);
    const std::wstring path = folder.write("FW.H00", first);
    folder.write("fw.h01", second);
    const FirmwareCheck::Report report = FirmwareCheck::checkEpromSet(path);
    EXPECT_TRUE(report.valid());
    ASSERT_EQ(report.files.size(), 2u);
    EXPECT_EQ(report.totalSize, first.size() + second.size());
    // 2 + (address record, data up to 0x1FFFF, address record, the rest, end of file)
    EXPECT_EQ(report.recordCount, 2u + 6u);
    EXPECT_EQ(report.files[1].data, kxtest::bytesOf(second));
    // The file on disk is fw.h01, but the report uses the name formed from the first file.
    EXPECT_EQ(report.files[1].name, folder.path("FW.H01"));
}

// The length limit belongs to the IAP check alone. 255 data bytes, the most a one-byte length
// field can state, make a record of 521 characters, which the EPROM check accepts.
TEST(FirmwareCheck, LongRecordsAreFineForTheEpromLoader) {
    FirmwareFolder folder;
    const std::wstring path = folder.write(
        "FW.H00", hexRecord(0x00, 0, std::vector<std::uint8_t>(255, 0x22)) + "\r\n" + kEnd);
    EXPECT_TRUE(FirmwareCheck::checkEpromSet(path).valid());
    EXPECT_FALSE(FirmwareCheck::checkIapFile(path).valid());
    // The first fault of the set is the one of its first faulty file.
    folder.write("FW.H01", kData);
    // A second faulty file after the first, so the test can tell which of them is reported. All
    // three files are still listed in the report.
    folder.write("FW.H02", "");
    const FirmwareCheck::Report report = FirmwareCheck::checkEpromSet(path);
    ASSERT_TRUE(report.fault);
    EXPECT_EQ(report.fault->file, folder.path("FW.H01"));
    EXPECT_EQ(report.files.size(), 3u);
    // A set that does not exist gives an invalid report and no exception.
    EXPECT_FALSE(FirmwareCheck::checkEpromSet(folder.path("none.h00")).valid());
}

TEST(FirmwareCheck, DescriptionReadsAsOneSentenceWithTheFileLast) {
    EXPECT_EQ((FirmwareFault{L"/fw/APP.hex", 3, L"checksum does not match"}.describe()),
              L"Invalid hex file, line 3: checksum does not match. File: /fw/APP.hex");
    EXPECT_EQ((FirmwareFault{L"/fw/APP.hex", 0, L"the file holds no record"}.describe()),
              L"Invalid hex file: the file holds no record. File: /fw/APP.hex");
}

// Both loaders refuse a faulty firmware before anything reaches the display.
TEST(FirmwareCheck, LoadersRefuseBeforeTheFirstByte) {
    FirmwareFolder folder;
    const std::wstring path = folder.write("FW.H00", kData + ":00000001FE\r\n");
    struct Case {
        std::uint8_t type;
        ScriptedPort::Semantics semantics;
        std::wstring prefix;
    };
    const Case cases[] = {
        {5, ScriptedPort::Semantics::Com,
         L"EpromVersion11FirmwareUploadStrategy::loadFirmware -- "},
        {84, ScriptedPort::Semantics::Hid, L"DiRevAzFirmwareUploadStrategy::loadFirmware -- "},
    };
    // Both loaders get the same file and must give the same sentence, each behind its own prefix.
    for (const Case& c : cases) {
        const auto device =
            KestrixDevice::assemble(c.type == 84 ? 0 : 3, L"/dev/hidraw3", c.type, {});
        std::unique_ptr<FirmwareUploadStrategy> strategy;
        if (c.type == 84) {
            strategy = std::make_unique<DiRevAzFirmwareUploadStrategy>(*device);
        } else {
            strategy = std::make_unique<EpromVersion11FirmwareUploadStrategy>(*device);
        }
        ScriptedPort port(c.semantics);
        try {
            strategy->loadFirmware(port, path, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const ErrorWhileLoadingHexFileException& e) {
            EXPECT_EQ(e.getMessage(), c.prefix +
                                          L"Invalid hex file, line 2: checksum does not "
                                          L"match. File: " +
                                          path);
        }
        EXPECT_TRUE(port.written().empty());
        // The port must not even be cleared, so the check has to come before any preparation of
        // the port.
        EXPECT_EQ(port.clears(), 0);
    }
}

// A file that cannot be opened is no fault of its content: the exception from opening it comes
// through with its own type and text, without the loader's prefix.
TEST(FirmwareCheck, TheIapLoaderPassesOnWhyItCannotReadTheFile) {
    const auto device = KestrixDevice::assemble(0, L"/dev/hidraw3", 84, {});
    DiRevAzFirmwareUploadStrategy strategy(*device);
    ScriptedPort port(ScriptedPort::Semantics::Hid);
    try {
        strategy.loadFirmware(port, L"/nonexistent/APP.hex", nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const CannotOpenFileException& e) {
        EXPECT_EQ(e.getMessage(),
                  L"WinFile::WinFile -- Cannot open file /nonexistent/APP.hex in read-Mode.");
    }
    EXPECT_TRUE(port.written().empty());
}

}  // namespace
}  // namespace ZoDor
