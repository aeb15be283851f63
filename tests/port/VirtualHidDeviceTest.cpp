/*
 * Plugs simulated HID devices into a test folder and talks to them as a host does, through the
 * backend that hidBackendFor picks for the device path. The path is the link between the two
 * sides: it carries the folder, the ids and the name, and the listing returns the same text.
 * Helpers open a device and pass single reports with a limit of 1000 ms, which runs on a virtual
 * clock. The tests cover connecting, reports in both directions, unplugging and the choice of
 * folder.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "devicelib/platform/HidBackend.h"
#include "devicelib/platform/HidStopEvent.h"
#include "devicelib/platform/Text.h"
#include "devicelib/platform/VirtualClock.h"
#include "devicelib/platform/VirtualHidDevice.h"
#include "devicelib/platform/VirtualHidPath.h"
#include "tests/support/HidTestFolder.h"
#include "tests/support/ScopedEnvironmentVariable.h"

namespace {

using namespace ZoDor;
using Bytes = std::vector<std::uint8_t>;

// The host side here is the backend itself, so that these tests pin down the device's side of
// the connection without a HidPort in between.
class VirtualHidDeviceTest : public ::testing::Test {
protected:
    // The vendor id keeps its default, which appears as a1b2 in the paths, and the interface
    // number is not set either.
    std::unique_ptr<VirtualHidDevice> plug(const std::string& name = "sim",
                                           std::uint16_t input = 65, std::uint16_t output = 65) {
        VirtualHidDescription d;
        d.productId = 0x0054;
        d.inputReportLength = input;
        d.outputReportLength = output;
        d.name = name;
        return std::make_unique<VirtualHidDevice>(d);
    }

    static HidOpenResult open(const VirtualHidDevice& device) {
        HidBackend* backend = hidBackendFor(device.path());
        // A path that no backend serves yields a default result instead of a call through a null
        // pointer.
        if (backend == nullptr) {
            return {};
        }
        return backend->open(device.path());
    }

    static bool write(HidDeviceHandle& host, const Bytes& report) {
        // Nobody signals this event, so a call ends through its own outcome or the 1000 ms limit.
        // A write that takes only part of the report counts as failed.
        HidStopEvent stop;
        const HidIoResult r = host.writeOutputReport(report.data(), report.size(), 1000, stop);
        return r.status == HidIoStatus::Done && r.bytes == report.size();
    }

    static HidIoResult read(HidDeviceHandle& host, Bytes& report) {
        HidStopEvent stop;
        // 100 bytes are more than the longest input report used here, 65, so the size after the
        // resize is the length that really arrived and not a cut-off one.
        report.assign(100, 0);
        const HidIoResult r = host.readInputReport(report.data(), report.size(), 1000, stop);
        report.resize(r.bytes);
        return r;
    }

    static std::vector<std::wstring> listed() {
        std::vector<std::wstring> paths;
        for (const HidDeviceInfo& d : enumerateHidDevices()) {
            paths.push_back(d.path);
        }
        return paths;
    }

    // Devices are locals of the test bodies, so they are destroyed before this folder.
    kxtest::HidTestFolder folder_;
    VirtualClock clock_;
    ScopedClockOverride clockOverride_{clock_};
};

TEST_F(VirtualHidDeviceTest, PathNamesTheIdsAndTheSocket) {
    VirtualHidDescription d;
    d.productId = 0x008A;
    d.interfaceNumber = 0;
    d.name = "sim7";
    VirtualHidDevice composite(d);
    EXPECT_EQ(composite.path(),
              L"virtual:" + fromUtf8(folder_.path()) + L"/hid#vid_a1b2&pid_008a&mi_00#sim7.1");
    // The description is reused for a second device; the first keeps its own values, as the vendor
    // id 0xa1b2 in the listing shows. Interface number -1 leaves the "&mi_.." part out of the
    // path.
    d.vendorId = 0x1234;
    d.interfaceNumber = -1;
    d.name = "plain";
    VirtualHidDevice plain(d);
    EXPECT_EQ(plain.path(),
              L"virtual:" + fromUtf8(folder_.path()) + L"/hid#vid_1234&pid_008a#plain.1");

    // Listed in the order of the socket names.
    const auto devices = enumerateHidDevices();
    ASSERT_EQ(devices.size(), 2u);
    // The plain device was created second but is listed first, because "vid_1234" sorts before
    // "vid_a1b2".
    EXPECT_EQ(devices[0].path, plain.path());
    EXPECT_EQ(devices[0].vendorId, 0x1234);
    EXPECT_EQ(devices[0].productId, 0x008A);
    EXPECT_EQ(devices[0].interfaceNumber, -1);
    EXPECT_EQ(devices[1].path, composite.path());
    EXPECT_EQ(devices[1].vendorId, 0xa1b2);
    EXPECT_EQ(devices[1].productId, 0x008A);
    EXPECT_EQ(devices[1].interfaceNumber, 0);
}

TEST_F(VirtualHidDeviceTest, ReportsTravelWholeBothWays) {
    auto device = plug("sim", 9, 33);
    auto host = open(*device);
    ASSERT_EQ(host.error, HidOpenError::None);
    EXPECT_EQ(host.handle->capabilities(), (HidCapabilities{9, 33}));
    EXPECT_TRUE(device->hostConnected());

    ASSERT_TRUE(write(*host.handle, Bytes(33, 0x02)));
    // Two reports are queued before the device reads. They must come out as 33 and 2 bytes: the
    // boundary between them is kept, and the short one is not padded to the output length.
    ASSERT_TRUE(write(*host.handle, Bytes{0xFB, 0x01}));
    Bytes report;
    ASSERT_TRUE(device->receiveReport(report, 1000));
    EXPECT_EQ(report, Bytes(33, 0x02));
    ASSERT_TRUE(device->receiveReport(report, 1000));
    EXPECT_EQ(report, (Bytes{0xFB, 0x01}));

    const Bytes input = {0x01, 0x02, 'h', 'i', 0, 0, 0, 0, 0};
    ASSERT_TRUE(device->sendReport(input.data(), input.size()));
    ASSERT_EQ(read(*host.handle, report).status, HidIoStatus::Done);
    EXPECT_EQ(report, input);
}

TEST_F(VirtualHidDeviceTest, OneHostAtATime) {
    auto device = plug();
    auto first = open(*device);
    ASSERT_EQ(first.error, HidOpenError::None);
    EXPECT_EQ(open(*device).error, HidOpenError::Busy);
    // Dropping the handle closes the connection, which frees the device for the next host.
    first.handle.reset();
    auto second = open(*device);
    EXPECT_EQ(second.error, HidOpenError::None);
}

// The device is slower than the host: reports sent just before the host closed still arrive,
// and before those of the next host.
TEST_F(VirtualHidDeviceTest, NothingAHostSentIsLostWhenItCloses) {
    auto device = plug();
    {
        auto first = open(*device);
        ASSERT_TRUE(write(*first.handle, Bytes{0x02, 1, 'a'}));
        ASSERT_TRUE(write(*first.handle, Bytes{0x02, 1, 'b'}));
    }
    auto second = open(*device);
    ASSERT_TRUE(write(*second.handle, Bytes{0x02, 1, 'c'}));
    std::string got;
    Bytes report;
    // The loop ends when a call finds nothing more and returns false after 1000 ms of virtual
    // time. Byte 2 of each report holds its letter, so the string shows order and loss at once.
    while (device->receiveReport(report, 1000)) {
        got.push_back(static_cast<char>(report[2]));
    }
    EXPECT_EQ(got, "abc");
    EXPECT_TRUE(device->hostConnected());

    // Input goes to the host that is connected now.
    const Bytes input = {0x01, 1, 'z'};
    ASSERT_TRUE(device->sendReport(input.data(), input.size()));
    ASSERT_EQ(read(*second.handle, report).status, HidIoStatus::Done);
    EXPECT_EQ(report, input);
}

TEST_F(VirtualHidDeviceTest, WithoutAHostNothingIsSentOrReceived) {
    auto device = plug();
    EXPECT_FALSE(device->hostConnected());
    const Bytes input = {0x01, 1, 'z'};
    EXPECT_FALSE(device->sendReport(input.data(), input.size()));
    Bytes report;
    const std::uint64_t before = clock_.elapsed();
    EXPECT_FALSE(device->receiveReport(report, 500));
    // Without a host the call still waits out its limit, so a device loop that polls this way does
    // not spin.
    EXPECT_EQ(clock_.elapsed() - before, 500u);
    EXPECT_FALSE(device->sendReport(nullptr, 0));
}

TEST_F(VirtualHidDeviceTest, UnplugEndsTheConnectionAndPlugInComesBackElsewhere) {
    auto device = plug();
    const std::wstring first = device->path();
    auto host = open(*device);
    ASSERT_EQ(host.error, HidOpenError::None);

    device->unplug();
    EXPECT_FALSE(device->hostConnected());
    EXPECT_TRUE(listed().empty());
    Bytes report;
    // The host sees a failure and not a timeout, so it can tell an unplugged device from a silent
    // one.
    EXPECT_EQ(read(*host.handle, report).status, HidIoStatus::Failed);
    EXPECT_FALSE(write(*host.handle, Bytes{0x02, 1, 'a'}));
    EXPECT_FALSE(device->receiveReport(report, 100));
    device->unplug();  // twice is harmless

    device->plugIn();
    device->plugIn();  // so is plugging in twice
    EXPECT_NE(device->path(), first);
    EXPECT_EQ(listed(), std::vector<std::wstring>{device->path()});
    // A backend is still found for the old path; it is the open that fails, and with Failed rather
    // than Busy. A host has to list the devices again to find the new path.
    EXPECT_EQ(hidBackendFor(first)->open(first).error, HidOpenError::Failed);
    auto again = open(*device);
    EXPECT_EQ(again.error, HidOpenError::None);
}

TEST_F(VirtualHidDeviceTest, DestructionRemovesTheDevice) {
    {
        auto device = plug();
        EXPECT_EQ(listed().size(), 1u);
    }
    EXPECT_TRUE(listed().empty());
}

TEST_F(VirtualHidDeviceTest, SameNameTwiceGetsTwoPaths) {
    auto a = plug("twin");
    auto b = plug("twin");
    EXPECT_NE(a->path(), b->path());
    EXPECT_EQ(listed().size(), 2u);
}

TEST_F(VirtualHidDeviceTest, FolderComesFromTheArgumentOrTheSetting) {
    VirtualHidDescription d;
    d.productId = 0x0054;
    d.name = "x";
    const std::string sub = folder_.path() + "/sub";
    // The slash at the end of the folder is dropped; the expected path has a single one before
    // "hid#".
    VirtualHidDevice explicitFolder(d, sub + "/");
    EXPECT_EQ(explicitFolder.path(), L"virtual:" + fromUtf8(sub) + L"/hid#vid_a1b2&pid_0054#x.1");

    kxtest::ScopedEnvironmentVariable none("KESTRIX_VIRTUAL_HID_DIR", std::nullopt);
    kxtest::ScopedEnvironmentVariable noFile("KESTRIX_CONFIG", std::string("/nonexistent/k.conf"));
    // Braces are needed: VirtualHidDevice(d) as a statement would declare a new variable d instead
    // of building a device from the description.
    EXPECT_THROW(VirtualHidDevice{d}, std::invalid_argument);
    EXPECT_TRUE(listed().empty());  // no folder, no virtual devices
}

TEST_F(VirtualHidDeviceTest, SeveralFoldersAreSearchedInTheirOrder) {
    VirtualHidDescription d;
    d.productId = 0x0054;
    d.name = "second";
    const std::string second = folder_.path() + "/second";
    VirtualHidDevice inSecond(d, second);
    d.name = "first";
    VirtualHidDevice inFirst(d, folder_.path());
    // The first folder is where a device goes without a folder of its own; a folder named
    // twice or missing changes nothing.
    kxtest::ScopedEnvironmentVariable both(
        "KESTRIX_VIRTUAL_HID_DIR",
        folder_.path() + ":" + second + "::" + folder_.path() + "/:" + folder_.path() + "/gone");
    // The setting holds the folder, the second folder, an empty element, the first folder again
    // with a slash, and a missing one. Two folders remain, and their order decides the listing
    // although the device in the second was created earlier.
    EXPECT_EQ(listed(), (std::vector<std::wstring>{inFirst.path(), inSecond.path()}));
    EXPECT_EQ(virtualHidDirectory(), folder_.path());
    d.name = "default";
    VirtualHidDevice placed(d);
    // "virtual:" is 8 characters long, so the folder starts right behind the prefix.
    EXPECT_EQ(placed.path().find(fromUtf8(folder_.path() + "/hid#")), 8u);
    // The node is the path without that prefix and with ".info" added. A path with a foreign
    // prefix has none, as the next check shows.
    EXPECT_EQ(hidDeviceNode(inSecond.path()),
              toUtf8(inSecond.path()).substr(std::string("virtual:").size()) + ".info");
    EXPECT_EQ(hidDeviceNode(L"nobody:hid#vid_a1b2&pid_0054#x"), std::nullopt);
}

TEST_F(VirtualHidDeviceTest, SocketPathTooLongIsRefused) {
    VirtualHidDescription d;
    d.productId = 0x0054;
    // A Linux socket address has 108 bytes for its path. The 100 letters and the 23 characters of
    // "/hid#vid_a1b2&pid_0054#" already make 123, before the folder is added.
    d.name = std::string(100, 'n');
    EXPECT_THROW(VirtualHidDevice{d}, std::length_error);
}

}  // namespace
