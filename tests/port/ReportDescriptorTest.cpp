#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "devicelib/platform/ReportDescriptor.h"
#include "devicelib/platform/VirtualHidPath.h"

namespace {

using namespace ZoDor;
using Bytes = std::vector<std::uint8_t>;
using Items = std::vector<Bytes>;

Bytes join(const Items& items) {
    Bytes all;
    for (const Bytes& item : items) {
        all.insert(all.end(), item.begin(), item.end());
    }
    return all;
}

std::optional<HidCapabilities> parse(const Bytes& d) {
    return parseReportDescriptor(d.data(), d.size());
}

// A display: vendor page, input report 1 and output report 2 of 64 data bytes each, and a
// feature report that must not count.
const Items kDisplay = {
    {0x06, 0x00, 0xFF}, {0x09, 0x01}, {0xA1, 0x01}, {0x15, 0x00}, {0x26, 0xFF, 0x00},
    {0x75, 0x08},       {0x85, 0x01}, {0x95, 0x40}, {0x09, 0x02}, {0x81, 0x02},
    {0x85, 0x02},       {0x95, 0x40}, {0x09, 0x03}, {0x91, 0x02}, {0x85, 0x03},
    {0x96, 0x00, 0x01}, {0x09, 0x04}, {0xB1, 0x02}, {0xC0},
};

// A boot keyboard without report ids: 8 input bytes (modifier bits, reserved byte, six keys)
// and 5 LED bits padded to one output byte.
const Items kKeyboard = {
    {0x05, 0x01}, {0x09, 0x06}, {0xA1, 0x01}, {0x05, 0x07}, {0x19, 0xE0}, {0x29, 0xE7},
    {0x15, 0x00}, {0x25, 0x01}, {0x75, 0x01}, {0x95, 0x08}, {0x81, 0x02}, {0x95, 0x01},
    {0x75, 0x08}, {0x81, 0x01}, {0x95, 0x05}, {0x75, 0x01}, {0x05, 0x08}, {0x19, 0x01},
    {0x29, 0x05}, {0x91, 0x02}, {0x95, 0x01}, {0x75, 0x03}, {0x91, 0x01}, {0x95, 0x06},
    {0x75, 0x08}, {0x15, 0x00}, {0x25, 0x65}, {0x05, 0x07}, {0x19, 0x00}, {0x29, 0x65},
    {0x81, 0x00}, {0xC0},
};

// Two input reports of different sizes, a Push/Pop around a 16-bit field and a long item.
const Items kMixed = {
    {0x05, 0x01},
    {0x09, 0x02},
    {0xA1, 0x01},
    {0x85, 0x01},
    {0x75, 0x08},
    {0x95, 0x03},
    {0x81, 0x02},  // id 1: 3 bytes
    {0x85, 0x02},
    {0xA4},
    {0x75, 0x10},
    {0x95, 0x04},
    {0x81, 0x02},  // id 2: 8 bytes...
    {0xB4},
    {0x81, 0x02},                    // ...+ 3 bytes after Pop
    {0xFE, 0x02, 0x10, 0xAA, 0xBB},  // long item
    {0x85, 0x04},
    {0x95, 0x02},
    {0x91, 0x02},  // id 4 output: 2 bytes
    {0xC0},
};

struct DescriptorCase {
    const char* name;
    const Items* items;
    HidCapabilities expected;
};

class ReportDescriptorTest : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(ReportDescriptorTest, LargestReportsCountingTheIdByte) {
    const auto caps = parse(join(*GetParam().items));
    ASSERT_TRUE(caps.has_value());
    EXPECT_EQ(*caps, GetParam().expected);
}

// Cut anywhere: a cut between items still parses; a cut inside an item is malformed.
TEST_P(ReportDescriptorTest, EveryTruncationIsHandled) {
    const Items& items = *GetParam().items;
    const Bytes all = join(items);
    std::vector<bool> boundary(all.size() + 1, false);
    std::size_t at = 0;
    boundary[0] = true;
    for (const Bytes& item : items) {
        at += item.size();
        boundary[at] = true;
    }
    for (std::size_t cut = 0; cut <= all.size(); ++cut) {
        const Bytes prefix(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(parse(prefix).has_value(), boundary[cut]) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ReportDescriptorTest,
                         ::testing::Values(DescriptorCase{"display", &kDisplay, {65, 65}},
                                           DescriptorCase{"keyboard", &kKeyboard, {9, 2}},
                                           DescriptorCase{"mixed", &kMixed, {12, 3}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ReportDescriptorMalformedTest, Rejected) {
    const Bytes cases[] = {
        {0xB4},                                                  // Pop without Push
        {0x75, 0x08, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02},  // 4 GiB report
        {0x75, 0x08, 0x96, 0xFF, 0xFF, 0x81, 0x02},              // 65535 data bytes + id byte
        {0xFE, 0x05, 0x10, 0x00},                                // long item past the end
    };
    for (const Bytes& d : cases) {
        EXPECT_FALSE(parse(d).has_value()) << "size " << d.size();
    }
    Bytes deepPush(17, 0xA4);
    EXPECT_FALSE(parse(deepPush).has_value());
    deepPush.pop_back();
    EXPECT_TRUE(parse(deepPush).has_value());
}

TEST(ReportDescriptorMalformedTest, NoReportsGivesZeroLengths) {
    EXPECT_EQ(parse({}), (HidCapabilities{0, 0}));
    EXPECT_EQ(parse({0x06, 0x00, 0xFF, 0xA1, 0x01, 0xC0}), (HidCapabilities{0, 0}));
}

// The virtual devices describe themselves with a descriptor this parser must read back.
TEST(ReportDescriptorMalformedTest, VirtualDeviceDescriptorsRoundTrip) {
    const std::uint16_t lengths[][2] = {{65, 65}, {3, 5}, {2, 300}, {65535, 64}, {0, 65}, {1, 1}};
    for (const auto& l : lengths) {
        const Bytes d = virtualHidReportDescriptor(l[0], l[1]);
        const auto caps = parse(d);
        ASSERT_TRUE(caps.has_value());
        EXPECT_EQ(caps->inputReportLength, l[0] >= 2 ? l[0] : 0);
        EXPECT_EQ(caps->outputReportLength, l[1] >= 2 ? l[1] : 0);
    }
}

}  // namespace
