#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicelib/firmware/HexRecords.h"
#include "tests/support/FirmwareFiles.h"

namespace ZoDor {
namespace {

using kxtest::bytesOf;

std::vector<std::string> texts(const std::string& file) {
    const std::vector<std::uint8_t> data = bytesOf(file);
    std::vector<std::string> out;
    for (const HexRecord& r : HexRecords::split(data)) {
        const std::span<const std::uint8_t> t = r.text(data);
        out.emplace_back(t.begin(), t.end());
    }
    return out;
}

TEST(HexRecords, EachRecordEndsTwoCharactersBeforeTheNextColon) {
    EXPECT_EQ(texts(":0001\r\n:02\r\n"), (std::vector<std::string>{":0001", ":02"}));
    // Without its line ends the last record loses two characters.
    EXPECT_EQ(texts(":0001\r\n:0203"), (std::vector<std::string>{":0001", ":02"}));
    EXPECT_TRUE(texts("").empty());
}

TEST(HexRecords, BoundariesLinesAndShortRecords) {
    const std::vector<std::uint8_t> data = bytesOf(":AB\r\n\r\n:CD\r\n::\r\n");
    const std::vector<HexRecord> records = HexRecords::split(data);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].start, 0u);
    EXPECT_EQ(records[0].boundary, 7u);
    EXPECT_EQ(records[0].length(), 5);  // ":AB\r\n": the blank line stays in the record
    EXPECT_EQ(records[1].line, 3u);
    EXPECT_EQ(records[2].line, 4u);
    EXPECT_EQ(records[2].length(), -1);  // "::" gives no character
    EXPECT_TRUE(records[2].text(data).empty());
    EXPECT_EQ(records[3].length(), 1);
    // A text of fewer than three bytes has one record that sends nothing.
    const std::vector<std::uint8_t> tiny = bytesOf(":0");
    ASSERT_EQ(HexRecords::split(tiny).size(), 1u);
    EXPECT_EQ(HexRecords::split(tiny)[0].length(), 0);
}

}  // namespace
}  // namespace ZoDor
