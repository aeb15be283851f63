#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "devicelib/platform/HidrawBackend.h"
#include "devicelib/port/DevicePath.h"

namespace {

using namespace ZoDor;
using Facts = HidrawBackend::UdevFacts;

struct DescribeCase {
    const char* name;
    Facts facts;
    std::optional<std::wstring> path;  // nothing: not listed at all
    int interfaceNumber;
    bool passesPathCheck;
};

class HidrawDescribeTest : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(HidrawDescribeTest, PathsCarryIdsInterfaceAndPlaceOnTheBus) {
    const DescribeCase& c = GetParam();
    const auto info = HidrawBackend::describe(c.facts);
    ASSERT_EQ(info.has_value(), c.path.has_value());
    if (!info) {
        return;
    }
    EXPECT_EQ(info->path, *c.path);
    EXPECT_EQ(info->vendorId, 0xa1b2);
    EXPECT_EQ(info->productId, 0x0054);
    EXPECT_EQ(info->interfaceNumber, c.interfaceNumber);
    std::uint16_t productId = 0;
    EXPECT_EQ(checkDevicePath(info->path, productId, 0xa1b2), c.passesPathCheck);
}

// bNumInterfaces reads as "%2d" in sysfs, hence the blank.
INSTANTIATE_TEST_SUITE_P(
    Nodes, HidrawDescribeTest,
    ::testing::Values(
        DescribeCase{"Single",
                     {"0003:0000A1B2:00000054", "0003:A1B2:0054.0001", true, "1-2:1.0", " 1", "00"},
                     L"hidraw:hid#vid_a1b2&pid_0054#1-2:1.0",
                     -1,
                     true},
        DescribeCase{
            "CompositeFirst",
            {"0003:0000A1B2:00000054", "0003:A1B2:0054.0002", true, "1-2.3:1.0", " 2", "00"},
            L"hidraw:hid#vid_a1b2&pid_0054&mi_00#1-2.3:1.0",
            0,
            true},
        DescribeCase{
            "CompositeSecond",
            {"0003:0000A1B2:00000054", "0003:A1B2:0054.0003", true, "1-2.3:1.1", " 2", "01"},
            L"hidraw:hid#vid_a1b2&pid_0054&mi_01#1-2.3:1.1",
            1,
            false},
        DescribeCase{
            "CompositeTwelfth",
            {"0003:0000A1B2:00000054", "0003:A1B2:0054.0004", true, "3-1:1.11", "12", "0b"},
            L"hidraw:hid#vid_a1b2&pid_0054&mi_0b#3-1:1.11",
            11,
            false},
        DescribeCase{"UsbBusWithoutUsbDevice",
                     {"0003:0000A1B2:00000054", "0003:A1B2:0054.0005", false, "", "", ""},
                     L"hidraw:hid#vid_a1b2&pid_0054#0003:A1B2:0054.0005",
                     -1,
                     true},
        DescribeCase{"Bluetooth",
                     {"0005:0000A1B2:00000054", "0005:A1B2:0054.0006", false, "", "", ""},
                     std::nullopt,
                     -1,
                     false},
        DescribeCase{"NoHidId", {"", "x", true, "1-2:1.0", " 1", "00"}, std::nullopt, -1, false},
        DescribeCase{"VendorTooWide",
                     {"0003:0001A1B2:00000054", "x", true, "1-2:1.0", " 1", "00"},
                     std::nullopt,
                     -1,
                     false}),
    [](const auto& p) { return std::string(p.param.name); });

// This machine may have no hidraw devices at all; the backend must cope either way.
TEST(HidrawBackendTest, EnumeratesAndRefusesUnknownPaths) {
    HidrawBackend backend;
    for (const HidDeviceInfo& d : backend.enumerate()) {
        EXPECT_TRUE(backend.ownsPath(d.path)) << d.path;
    }
    EXPECT_FALSE(backend.ownsPath(L"virtual:/tmp/hid#vid_a1b2&pid_0054#x.1"));
    const HidOpenResult r = backend.open(L"hidraw:hid#vid_a1b2&pid_0054#no-such-place");
    EXPECT_EQ(r.error, HidOpenError::Failed);
    EXPECT_EQ(r.handle, nullptr);
}

}  // namespace
