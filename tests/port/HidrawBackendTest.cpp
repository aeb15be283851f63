/*
 * Checks the hidraw backend without needing real hardware. Made-up udev facts go through
 * describe(), and the resulting path is then passed to checkDevicePath. Other tests cover
 * enumeration and refused paths, the mapping of errno values to open errors, and report writing,
 * where a socket pair stands in for the kernel's side of the node.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "devicelib/platform/HidStopEvent.h"
#include "devicelib/platform/HidrawBackend.h"
#include "devicelib/platform/HidrawHandle.h"
#include "devicelib/port/DevicePath.h"

namespace {

using namespace ZoDor;
using Facts = HidrawBackend::UdevFacts;

struct DescribeCase {
    const char* name;
    Facts facts;
    std::optional<std::wstring> path;  // nothing: not listed at all
    // Stays -1 when the device has a single interface or no USB facts; the path then has no &mi_
    // part.
    int interfaceNumber;
    // True for a path without an interface part or with mi_00; the cases with mi_01 and mi_0b are
    // listed by describe() but turned down by checkDevicePath.
    bool passesPathCheck;
};

class HidrawDescribeTest : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(HidrawDescribeTest, PathsCarryIdsInterfaceAndPlaceOnTheBus) {
    const DescribeCase& c = GetParam();
    const auto info = HidrawBackend::describe(c.facts);
    // Both sides must agree on whether the node is listed before either optional is dereferenced;
    // cases expecting nothing end at the return below.
    ASSERT_EQ(info.has_value(), c.path.has_value());
    if (!info) {
        return;
    }
    EXPECT_EQ(info->path, *c.path);
    EXPECT_EQ(info->vendorId, 0xa1b2);
    EXPECT_EQ(info->productId, 0x0054);
    // The interface text is hexadecimal: "0b" in the CompositeTwelfth case gives 11 here, while
    // the path keeps it as mi_0b.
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
    // With no devices the loop body never runs and the test still passes; any path that is listed
    // must be one the backend claims as its own.
    for (const HidDeviceInfo& d : backend.enumerate()) {
        EXPECT_TRUE(backend.ownsPath(d.path)) << d.path;
    }
    EXPECT_FALSE(backend.ownsPath(L"virtual:/tmp/hid#vid_a1b2&pid_0054#x.1"));
    // The prefix and ids are well formed but the place matches no device, so the result must be
    // Failed with a null handle, not Busy.
    const HidOpenResult r = backend.open(L"hidraw:hid#vid_a1b2&pid_0054#no-such-place");
    EXPECT_EQ(r.error, HidOpenError::Failed);
    EXPECT_EQ(r.handle, nullptr);
}

// Only a device that somebody else holds may be handed over by a resident driver; a node the
// user may not open is an ordinary failure.
TEST(HidOpenErrorTest, OnlyAHeldDeviceIsBusy) {
    const struct {
        int error;
        HidOpenError meaning;
    } cases[] = {
        {EBUSY, HidOpenError::Busy},    {EWOULDBLOCK, HidOpenError::Busy},
        {EACCES, HidOpenError::Failed}, {EPERM, HidOpenError::Failed},
        {ENOENT, HidOpenError::Failed}, {ENODEV, HidOpenError::Failed},
        {ENXIO, HidOpenError::Failed},  {EIO, HidOpenError::Failed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hidOpenErrorOf(c.error), c.meaning) << c.error;
    }
}

// hidraw's one path for output reports is the one write() takes (see HidrawHandle.h): the set
// report goes to the kernel whole, exactly as given, like a data report.
TEST(HidrawHandleTest, SetReportIsWrittenWholeLikeAnOutputReport) {
    int ends[2];
    // SOCK_SEQPACKET keeps message boundaries, so one recv returns exactly one write. On a stream
    // socket the two 8-byte reports could arrive joined as 16 bytes, and a report split over
    // several writes would go unnoticed.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    FileDescriptor kernelSide(ends[1]);
    HidrawHandle handle{FileDescriptor(ends[0]), "pair"};
    const std::vector<std::uint8_t> baud = {0xFD, 0x00, 0x00, 0x4B, 0x00, 0x00, 0x00, 0x00};
    ASSERT_TRUE(handle.setOutputReport(baud.data(), baud.size()));
    const std::vector<std::uint8_t> data = {0x02, 0x01, 0x41, 0x4B, 0x00, 0x00, 0x00, 0x00};
    // Never signalled here, so the write has to finish by itself, within the 1000 passed as its
    // limit.
    HidStopEvent stop;
    const HidIoResult written = handle.writeOutputReport(data.data(), data.size(), 1000, stop);
    EXPECT_EQ(written.status, HidIoStatus::Done);
    EXPECT_EQ(written.bytes, data.size());

    // Packets queue in the order written, so the set report must come out before the data report.
    for (const auto& expected : {baud, data}) {
        // Larger than either 8-byte report, so extra bytes would show up in the comparison instead
        // of being cut off by recv.
        std::vector<std::uint8_t> packet(64);
        const ssize_t n = ::recv(kernelSide.get(), packet.data(), packet.size(), 0);
        // Stops on -1 or 0 before the cast below, which would turn -1 into a huge size for resize.
        ASSERT_GT(n, 0);
        packet.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(packet, expected);
    }
}

}  // namespace
