/*
 * Tests how the files of an EPROM set are found from the path of the first one, and how the
 * strategy counts them. The path is cut at its last dot, and numbered extensions are added to that
 * base until a file is missing. The first tests call FirmwareFileSet directly; the later ones go
 * through countFirmwareFiles, which returns the count, the total size and the base name through
 * its arguments and throws when there is nothing to load. Sets are recognised by name, so most
 * files here hold no valid hex text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicelib/core/FirmwareUploadProgressSink.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/firmware/EpromVersion11FirmwareUploadStrategy.h"
#include "devicelib/firmware/FirmwareFileSet.h"
#include "devicelib/platform/Text.h"
#include "tests/support/FirmwareFiles.h"

namespace ZoDor {
namespace {

using kxtest::FirmwareFolder;

// Records the reported steps along with the device that sent them and ignores progress.
class StepSink final : public FirmwareUploadProgressSink {
public:
    void onProgress(KestrixDevice*, std::wstring_view, std::uint32_t, std::uint32_t, std::uint64_t,
                    std::uint64_t, std::uint64_t, std::uint64_t) override {}
    void onStep(KestrixDevice* sender, UploadStep step) override {
        // Both vectors grow together, so entry i of one belongs to entry i of the other.
        senders.push_back(sender);
        steps.push_back(step);
    }
    std::vector<KestrixDevice*> senders;
    std::vector<UploadStep> steps;
};

// The cut is made at the last dot of the whole path, folders included, unless that dot is the very
// first character. "/fw/FW.V2.H00" therefore keeps its inner dot, and "/fw.d/FIRM" is cut inside
// the folder name.
TEST(FirmwareFileSet, BaseNameIsThePathCutAtItsLastDot) {
    struct Case {
        std::wstring path;
        std::wstring base;
    };
    const Case cases[] = {
        {L"/fw/NAME.H00", L"/fw/NAME"},
        {L"/fw/FW.V2.H00", L"/fw/FW.V2"},
        {L"/fw.d/FIRM", L"/fw"},  // the dot of the folder counts
        {L"FIRM", L"FIRM"},
        {L".hidden", L".hidden"},  // the only dot is the first character
        {L"a.", L"a"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirmwareFileSet::baseName(c.path), c.base) << toUtf8(c.path);
    }
    // The number is padded to two digits.
    EXPECT_EQ(FirmwareFileSet::continuationName(L"/fw/NAME", 3), L"/fw/NAME.H03");
}

TEST(FirmwareFileSet, FollowsTheContinuationFilesUpToTheFirstGap) {
    FirmwareFolder folder;
    const std::wstring first = folder.write("FW.H00", ":00000001FF\r\n");
    folder.write("FW.H01", "b");
    folder.write("FW.H02", "c");
    // H03 is missing, so the search ends there and H04 is never reached.
    folder.write("FW.H04", "e");  // after the gap: not part of the set
    const std::vector<FirmwareFileSet::Member> set = FirmwareFileSet::members(first);
    ASSERT_EQ(set.size(), 3u);
    EXPECT_EQ(set[0].name, first);
    EXPECT_EQ(set[1].name, folder.path("FW.H01"));
    EXPECT_EQ(set[2].path, folder.path("FW.H02"));
}

// A member has two names: the one formed from the base and the one found on disk. They differ when
// the case differs. This needs a file system that tells case apart, since FW.H01 and fw.h01 exist
// side by side later on.
TEST(FirmwareFileSet, FindsContinuationFilesWhoseNameDiffersInCase) {
    FirmwareFolder folder;
    const std::wstring first = folder.write("FW.H00", "a");
    folder.write("fw.h01", "b");
    folder.write("Fw.H02", "c");
    const std::vector<FirmwareFileSet::Member> set = FirmwareFileSet::members(first);
    ASSERT_EQ(set.size(), 3u);
    // Reported under the formed name, read from the file that is there.
    EXPECT_EQ(set[1].name, folder.path("FW.H01"));
    EXPECT_EQ(set[1].path, folder.path("fw.h01"));
    EXPECT_EQ(set[2].path, folder.path("Fw.H02"));
    // The exact name wins over one that differs in case; among those, name order decides.
    folder.write("FW.H01", "exact");
    // Written in the opposite of name order, so the order of creation cannot explain the result:
    // 'F' sorts before 'f', and Fw.h03 wins.
    folder.write("fW.h03", "x");
    folder.write("Fw.h03", "y");
    const std::vector<FirmwareFileSet::Member> again = FirmwareFileSet::members(first);
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[1].path, folder.path("FW.H01"));
    EXPECT_EQ(again[3].path, folder.path("Fw.h03"));
}

TEST(FirmwareFileSet, FoldersAndMissingFilesAreNotFound) {
    FirmwareFolder folder;
    // A folder with the name of a continuation file counts as a gap, so the set ends after its
    // first file.
    std::filesystem::create_directories(folder.dir() / "FW.H01");
    const std::wstring first = folder.write("FW.H00", "a");
    EXPECT_EQ(FirmwareFileSet::members(first).size(), 1u);
    EXPECT_FALSE(FirmwareFileSet::find(folder.path("none.h00")));
    EXPECT_FALSE(FirmwareFileSet::find(folder.path("")));
    EXPECT_TRUE(FirmwareFileSet::members(folder.path("none.h00")).empty());
}

// Strategy, sink and output variables for countFirmwareFiles. No port is needed, because counting
// works on files alone.
class CountFirmwareFiles : public ::testing::Test {
protected:
    // The strategy is built from the device, so device_ has to be declared before strategy_:
    // members are initialised in the order of their declaration.
    CountFirmwareFiles() : device_(KestrixDevice::assemble(5, L"", 5, {})), strategy_(*device_) {}

    std::unique_ptr<KestrixDevice> device_;
    EpromVersion11FirmwareUploadStrategy strategy_;
    FirmwareFolder folder_;
    StepSink sink_;
    // Starts at a value no count can have, so a call that leaves it unset is noticed.
    int count_ = -1;
    std::uint64_t size_ = 0;
    std::wstring base_;
};

// 5 + 3 = 8 bytes in two files. The base name keeps the inner dot of FW.V2, and the single step
// reported names the strategy's device as its sender.
TEST_F(CountFirmwareFiles, CountsTheSetAndAddsItsSizes) {
    const std::wstring first = folder_.write("FW.V2.H00", "12345");
    folder_.write("FW.V2.H01", "678");
    strategy_.countFirmwareFiles(first, count_, size_, base_, &sink_);
    EXPECT_EQ(count_, 2);
    EXPECT_EQ(size_, 8u);
    EXPECT_EQ(base_, folder_.path("FW.V2"));
    EXPECT_EQ(sink_.steps, std::vector<UploadStep>{UploadStep::CountingFirmwareFiles});
    EXPECT_EQ(sink_.senders, std::vector<KestrixDevice*>{device_.get()});
}

// Two different failures: a set without its first file is not found, even though FW.H01 exists,
// while a set that exists but holds no bytes is reported as empty.
TEST_F(CountFirmwareFiles, MissingOrEmptySetsFailWithTheirTexts) {
    folder_.write("FW.H01", "continuation without its first file");
    try {
        strategy_.countFirmwareFiles(folder_.path("FW.H00"), count_, size_, base_, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const NoHexFileFoundException& e) {
        EXPECT_EQ(e.getMessage(),
                  L"EpromVersion11FirmwareUploadStrategy::countFirmwareFiles--No hex-file found.");
    }
    // Another base name, so the FW.H01 written above does not add to its size.
    const std::wstring empty = folder_.write("E.H00", "");
    try {
        strategy_.countFirmwareFiles(empty, count_, size_, base_, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const HexFilesAreEmptyException& e) {
        EXPECT_EQ(e.getMessage(),
                  L"EpromVersion11FirmwareUploadStrategy::countFirmwareFiles--Firmware files are "
                  L"empty.");
    }
}

// Quotation marks are taken as part of the name and not stripped, so a caller has to remove them
// first.
TEST_F(CountFirmwareFiles, AQuotedPathIsNotAFileOfTheSet) {
    const std::wstring first = folder_.write("FW.H00", "abc");
    EXPECT_THROW(strategy_.countFirmwareFiles(L"\"" + first + L"\"", count_, size_, base_, nullptr),
                 NoHexFileFoundException);
}

}  // namespace
}  // namespace ZoDor
