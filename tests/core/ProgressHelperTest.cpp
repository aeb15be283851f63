/*
 * Checks how the two phases of a secondary firmware upload are shown on one scale from 0 to 100:
 * the file transfer fills 0 to 50 and the processor update 50 to 100. The helper receives both
 * kinds of report through two sink interfaces and passes them on to one application sink, here a
 * recorder whose list the tests read back. The arithmetic is also tested alone through static
 * functions, at its limits and beyond them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "devicelib/core/SecondaryUploadProgressHelper.h"

namespace {

using ZoDor::KestrixDevice;
using ZoDor::SecondaryProcessor;
using ZoDor::SecondaryUploadProgressHelper;

struct Report {
    KestrixDevice* sender;
    SecondaryProcessor processor;
    // Owns its text, because the sink is handed only a view that need not stay valid after the
    // call.
    std::wstring fileName;
    int percent;
};

class RecordingSink final : public ZoDor::SecondaryFirmwareUploadProgressSink {
public:
    void onProgress(KestrixDevice* sender, SecondaryProcessor processor, std::wstring_view fileName,
                    int percent) override {
        reports.push_back({sender, processor, std::wstring(fileName), percent});
    }
    std::vector<Report> reports;
};

// Stands for a device only by its address: there is no object behind it, so it may be compared but
// not dereferenced.
KestrixDevice* const kSender = reinterpret_cast<KestrixDevice*>(0x1000);

TEST(ProgressHelper, ProcessorReportsFillTheUpperHalf) {
    RecordingSink sink;
    SecondaryUploadProgressHelper helper(&sink, SecondaryProcessor::Usb);
    ZoDor::SecondaryFirmwareUploadProgressSink& asProcessorSink = helper;
    for (int reported : {10, 40, 90, 100}) {
        asProcessorSink.onProgress(kSender, SecondaryProcessor::Usb, L"vnc2.rom", reported);
    }
    std::vector<int> percents;
    for (const Report& report : sink.reports) {
        percents.push_back(report.percent);
        EXPECT_EQ(report.sender, kSender);
        EXPECT_EQ(report.processor, SecondaryProcessor::Usb);
        EXPECT_EQ(report.fileName, L"vnc2.rom");
    }
    // Each value is 50 plus half of the reported one: 10 gives 55, 40 gives 70, 90 gives 95 and
    // 100 gives 100.
    EXPECT_EQ(percents, (std::vector<int>{55, 70, 95, 100}));
}

TEST(ProgressHelper, TransferReportsFillTheLowerHalfForItsProcessor) {
    RecordingSink sink;
    SecondaryUploadProgressHelper helper(&sink, SecondaryProcessor::Braille);
    ZoDor::FileTransferSink& asTransferSink = helper;
    asTransferSink.onProgress(kSender, L"C:/fw/8051.hex", 1, 1, 400, 400, 100, 100);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].sender, kSender);
    // The transfer report carries no processor, so this value comes from the helper's constructor.
    EXPECT_EQ(sink.reports[0].processor, SecondaryProcessor::Braille);
    EXPECT_EQ(sink.reports[0].fileName, L"C:/fw/8051.hex");
    // 100 of 400 is 25 percent, and half of that, rounded down, is 12. Taking both amounts from
    // the same pair would give 50.
    EXPECT_EQ(sink.reports[0].percent, 12);
}

struct TransferCase {
    std::uint64_t done;
    std::uint64_t size;
    int percent;
};

void PrintTo(const TransferCase& c, std::ostream* out) { *out << c.done << " of " << c.size; }

class TransferPercent : public ::testing::TestWithParam<TransferCase> {};

TEST_P(TransferPercent, IsHalfTheFileShareClampedAndSafe) {
    EXPECT_EQ(SecondaryUploadProgressHelper::transferPercent(GetParam().done, GetParam().size),
              GetParam().percent);
}

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Results are rounded down: 3 of 100 would be 1.5 and gives 1, 99 of 100 gives 49. kMax / 2 is
// just under half of kMax, so it gives 24 and not 25.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransferPercent,
    ::testing::Values(TransferCase{0, 100, 0}, TransferCase{1, 100, 0}, TransferCase{3, 100, 1},
                      TransferCase{50, 100, 25}, TransferCase{99, 100, 49},
                      TransferCase{100, 100, 50},
                      // more done than the file holds: clamped, not wrapped past 255
                      TransferCase{1000, 100, 50}, TransferCase{300, 100, 50},
                      // an empty file is complete at once: no division by zero
                      TransferCase{0, 0, 50},
                      // amounts whose product with 100 would overflow
                      TransferCase{kMax / 2, kMax, 24}, TransferCase{kMax - 1, kMax, 49},
                      TransferCase{kMax, kMax, 50}),
    [](const ::testing::TestParamInfo<TransferCase>& param) {
        // Names come from the position, so a row inserted in the middle renumbers those after it.
        return "case" + std::to_string(param.index);
    });

// The order matters: -7 is first raised to 0 and gives 50, where halving it unclamped would give
// 47, inside the transfer's half. In the same way 255 counts as 100, not as 50 + 127.
TEST(ProgressHelper, ProcessorPercentIsClampedBeforeHalving) {
    EXPECT_EQ(SecondaryUploadProgressHelper::processorPercent(0), 50);
    EXPECT_EQ(SecondaryUploadProgressHelper::processorPercent(-7), 50);
    EXPECT_EQ(SecondaryUploadProgressHelper::processorPercent(101), 100);
    EXPECT_EQ(SecondaryUploadProgressHelper::processorPercent(255), 100);
}

TEST(ProgressHelper, WithoutApplicationSinkBothPhasesStaySilent) {
    SecondaryUploadProgressHelper helper(nullptr, SecondaryProcessor::Usb);
    ZoDor::FileTransferSink& asTransferSink = helper;
    ZoDor::SecondaryFirmwareUploadProgressSink& asProcessorSink = helper;
    asTransferSink.onProgress(kSender, L"x", 1, 1, 0, 0, 0, 0);
    asProcessorSink.onProgress(kSender, SecondaryProcessor::Usb, L"x", 50);
    // Getting here is the whole check: with a null sink, neither report may crash or throw.
    SUCCEED();
}

}  // namespace
