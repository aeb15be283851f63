/*
 * Follows virtual HID devices and hand-made device records into the device list: which ones are
 * kept, in what order, under which one-byte product id, and how entries are read back. A listing
 * call replaces the list's earlier contents. Virtual devices exist as sockets in the fixture's
 * folder and are found while they are plugged in, so the tests hold on to their objects while
 * listing.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/HidBackend.h"
#include "devicelib/platform/Text.h"
#include "devicelib/platform/VirtualClock.h"
#include "devicelib/platform/VirtualHidDevice.h"
#include "devicelib/port/HidDeviceList.h"
#include "devicelib/port/HidPort.h"
#include "tests/support/HidTestFolder.h"
#include "tests/support/PrivateSessionBus.h"

namespace {

using namespace ZoDor;

class HidDeviceListTest : public ::testing::Test {
protected:
    // Zero as vendor id leaves the choice to the device, which then shows up as a1b2; an interface
    // number of -1 leaves the &mi_ part out of the path.
    std::unique_ptr<VirtualHidDevice> plug(const std::string& name, std::uint16_t productId,
                                           int interfaceNumber = -1, std::uint16_t vendorId = 0) {
        VirtualHidDescription d;
        d.vendorId = vendorId;
        d.productId = productId;
        d.interfaceNumber = interfaceNumber;
        d.name = name;
        return std::make_unique<VirtualHidDevice>(d);
    }

    static std::vector<std::wstring> paths(const HidDeviceList& list) {
        std::vector<std::wstring> all;
        for (std::size_t i = 0; i < list.count(); ++i) {
            all.push_back(list.devicePath(i));
        }
        return all;
    }

    kxtest::NoSessionBus noBus_;
    kxtest::HidTestFolder folder_;
    // The override refers to clock_, so the clock is declared first: members are destroyed in
    // reverse order, and the override has to end before its clock.
    VirtualClock clock_;
    ScopedClockOverride clockOverride_{clock_};
};

TEST_F(HidDeviceListTest, KeepsSupportedProductsOfTheVendorAndInterfaceZero) {
    // Of these six, 0x0099 is no supported product, 0x1234 is another vendor and f is interface 1,
    // so three remain.
    auto native = plug("a", 0x0054);
    auto bridge = plug("b", 0x0036);
    auto unsupported = plug("c", 0x0099);
    auto foreign = plug("d", 0x0054, -1, 0x1234);
    auto first = plug("e", 0x0084, 0);
    auto second = plug("f", 0x0084, 1);

    HidDeviceList list;
    listHidDevices(list);
    // In the order of the virtual devices' socket names, which begin with the ids.
    ASSERT_EQ(paths(list),
              (std::vector<std::wstring>{bridge->path(), native->path(), first->path()}));
    std::vector<std::uint8_t> ids;
    for (std::size_t i = 0; i < list.count(); ++i) {
        // One more than the longest path kept, to leave room for the terminator.
        wchar_t buffer[kMaxNameChars + 1];
        ids.push_back(list.entry(i, buffer, std::size(buffer)));
        EXPECT_EQ(std::wstring(buffer), list.devicePath(i));
    }
    EXPECT_EQ(ids, (std::vector<std::uint8_t>{0x36, 0x54, 0x84}));
    EXPECT_NE(first->path().find(L"&mi_00#"), std::wstring::npos);
    EXPECT_NE(second->path().find(L"&mi_01#"), std::wstring::npos);
}

struct ListCase {
    const wchar_t* path;
    bool listed;
    std::uint8_t productId;
};

TEST_F(HidDeviceListTest, PathRulesDecideWhatIsListed) {
    const ListCase cases[] = {
        {L"hidraw:hid#vid_a1b2&pid_0054#1-1:1.0", true, 0x54},
        {L"hidraw:hid#vid_a1b2&pid_0036&mi_00#1-2:1.0", true, 0x36},
        {L"hidraw:hid#vid_a1b2&pid_0036&mi_02#1-2:1.2", false, 0},
        {L"hidraw:hid#vid_A1B2&pid_0054#1-3:1.0", false, 0},
        {L"hidraw:hid#vid_a1b2&pid_0099#1-4:1.0", false, 0},
        // Not cut to a native id: 0x1054 is not 0x54.
        {L"hidraw:hid#vid_a1b2&pid_1054#1-5:1.0", false, 0},
        {L"hidraw:hid#vid_a1b2&pid_054#1-6:1.0", false, 0},
    };
    std::vector<HidDeviceInfo> devices;
    for (const ListCase& c : cases) {
        // The fields after the path are the same in each record, so differences in the result come
        // from the path text alone.
        devices.push_back({c.path, 0, 0, -1});
    }
    HidDeviceList list;
    // This entry has to vanish, or it would be found at index 0 and the count would be one too
    // high.
    list.append(0x33, L"left over from before");
    listHidDevices(list, devices);
    std::size_t at = 0;
    for (const ListCase& c : cases) {
        if (!c.listed) {
            continue;
        }
        ASSERT_LT(at, list.count());
        wchar_t buffer[100];
        EXPECT_EQ(list.entry(at, buffer, std::size(buffer)), c.productId);
        EXPECT_EQ(std::wstring(buffer), c.path);
        ++at;
    }
    EXPECT_EQ(list.count(), at);
}

TEST_F(HidDeviceListTest, PathsTooLongToKeepAreSkipped) {
    // The text before the run of x has 29 characters, and 29 + 231 = 260, the longest path the
    // list keeps. One character more and the path is skipped rather than cut, as a cut path would
    // no longer match its device.
    const std::wstring fits = L"hidraw:hid#vid_a1b2&pid_0054#" + std::wstring(231, L'x');
    const std::wstring tooLong = fits + L"y";
    ASSERT_EQ(fits.size(), kMaxNameChars);
    HidDeviceList list;
    // The long path comes first, which shows that skipping it does not end the listing.
    listHidDevices(list, {{tooLong, 0, 0, -1}, {fits, 0, 0, -1}});
    ASSERT_EQ(list.count(), 1u);
    EXPECT_EQ(list.devicePath(0), fits);
}

TEST_F(HidDeviceListTest, EntryAccessIsBounded) {
    HidDeviceList list;
    list.append(0x54, L"hidraw:hid#vid_a1b2&pid_0054#1");
    wchar_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), L'?');
    // Capacity 8 leaves seven characters and the terminator; the id is returned although the path
    // is cut.
    EXPECT_EQ(list.entry(0, buffer, 8), 0x54);
    EXPECT_EQ(std::wstring(buffer), L"hidraw:");

    std::fill(std::begin(buffer), std::end(buffer), L'?');
    EXPECT_EQ(list.entry(1, buffer, 8), 0);
    // The largest possible index is refused like the one just past the end: the id is 0 and the
    // buffer keeps its question marks.
    EXPECT_EQ(list.entry(static_cast<std::size_t>(-1), buffer, 8), 0);
    EXPECT_EQ(buffer[0], L'?');
    EXPECT_EQ(list.devicePath(1), L"");

    list.clear();
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.entry(0, buffer, 8), 0);
    EXPECT_EQ(buffer[0], L'?');
}

TEST_F(HidDeviceListTest, ReplugGivesANewPathAndTheOldOneIsGone) {
    auto device = plug("sim", 0x0084);
    const std::wstring before = device->path();
    HidDeviceList list;
    listHidDevices(list);
    ASSERT_EQ(paths(list), std::vector<std::wstring>{before});

    device->unplug();
    listHidDevices(list);
    EXPECT_EQ(list.count(), 0u);

    device->plugIn();
    const std::wstring after = device->path();
    EXPECT_NE(after, before);
    listHidDevices(list);
    EXPECT_EQ(paths(list), std::vector<std::wstring>{after});

    // The old path must not open a port, even though the same device is back under a new one.
    try {
        HidPort stale(before);
        ADD_FAILURE() << "opened a path that is gone";
    } catch (const UnableToOpenPortException& e) {
        EXPECT_EQ(e.getMessage(), L"Can not open port");
    }
    HidPort port(after);
    EXPECT_TRUE(device->hostConnected());
}

// A socket file whose process died without removing it is no device.
TEST_F(HidDeviceListTest, SocketFilesLeftBehindAreNotListed) {
    const std::string socketPath = folder_.path() + "/hid#vid_a1b2&pid_0054#dead.1";
    {
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // copy writes no terminator; the zero-initialised address supplies it.
        socketPath.copy(address.sun_path, socketPath.size());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);  // never listening, never removed
        std::ofstream(socketPath + ".info") << "x";
    }
    auto live = plug("live", 0x0054);
    HidDeviceList list;
    listHidDevices(list);
    EXPECT_EQ(paths(list), std::vector<std::wstring>{live->path()});

    // A device of the same name takes the place over.
    auto again = plug("dead", 0x0054);
    // The new path equals that of the leftover socket, so creating the device took over the stale
    // name instead of failing or picking another.
    EXPECT_EQ(again->path(), L"virtual:" + fromUtf8(socketPath));
}

}  // namespace
