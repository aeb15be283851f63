/*
 * Checks that a device operation refused for want of the port says in its exception which
 * operation it was. prefixCases() lists the calls with the start of the message each must give.
 * The test holds the monitor thread behind a closed gate and starts a transfer on a second thread,
 * which leaves the device in MonitorStopping; the whole table runs in that state. Opening the gate
 * then lets the transfer finish and the monitor start again, and the log and port counters show
 * that the refused calls did nothing.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/Exceptions.h"
#include "tests/support/FakeStrategies.h"

namespace {

using kxtest::eventually;
using kxtest::FakeDevice;
using kxtest::MonitorControl;
using ZoDor::KestrixDevice;
using ZoDor::PortState;

// The content does not matter, as the call that gets it is refused before a table could be sent.
std::array<std::uint8_t, 256> noDots{};

// Every framed operation names itself in its messages. Seen where the port cannot be taken
// because a transfer is taking it over from the monitor thread.
struct PrefixCase {
    // Shown with a failed comparison, to tell which row it was.
    const char* name;
    std::function<void(KestrixDevice&)> call;
    // Must match exactly. The rows for isAvailable, block and unblock have no " -- " at the end,
    // the others do.
    std::wstring prefix;
};

// Builds one row per operation. The arguments are mere placeholders, since a refused call does not
// get as far as using them. An operation added to the device needs a row of its own to be covered.
std::vector<PrefixCase> prefixCases() {
    // These objects are static so that the lambdas can use them without a capture and still find
    // them after this function has returned.
    static ZoDor::DeviceFileList list;
    static ZoDor::ServiceInfo info;
    static ZoDor::BrailleTablesNames names;
    static ZoDor::DeviceDateTime dateTime;
    static std::uint64_t value[2] = {};
    return {
        {"isAvailable", [](KestrixDevice& d) { d.isAvailable(); }, L"KestrixDevice::isAvailable"},
        {"block", [](KestrixDevice& d) { d.block(); }, L"KestrixDevice::block"},
        {"unblock", [](KestrixDevice& d) { d.unblock(); }, L"KestrixDevice::unblock"},
        {"receiveFile", [](KestrixDevice& d) { d.receiveFile(L"a", L"b", 0, 1, nullptr); },
         L"KestrixDevice::receiveFile -- "},
        {"sendFile", [](KestrixDevice& d) { d.sendFile(L"a", L"b", 1, nullptr); },
         L"KestrixDevice::sendFile -- "},
        {"sendFileList", [](KestrixDevice& d) { d.sendFileList(&list); },
         L"KestrixDevice::sendFileList -- "},
        {"sendFolderList", [](KestrixDevice& d) { d.sendFolderList(&list); },
         L"KestrixDevice::sendFolderList -- "},
        {"sendDiskSpace", [](KestrixDevice& d) { d.sendDiskSpace(value[0], value[1]); },
         L"KestrixDevice::sendDiskSpace -- "},
        {"deleteFile", [](KestrixDevice& d) { d.deleteFile(L"x"); },
         L"KestrixDevice::deleteFile -- "},
        {"renameFile", [](KestrixDevice& d) { d.renameFile(L"x", L"y"); },
         L"KestrixDevice::renameFile -- "},
        {"changeDirectory", [](KestrixDevice& d) { d.changeDirectory(L"/"); },
         L"KestrixDevice::changeDirectory -- "},
        {"makePath", [](KestrixDevice& d) { d.makePath(L"/a"); }, L"KestrixDevice::makePath -- "},
        {"receiveBrailleTable",
         [](KestrixDevice& d) { d.receiveBrailleTable(noDots, L"T", 1, false); },
         L"KestrixDevice::receiveBrailleTable -- "},
        {"getUsedBrailleTables",
         [](KestrixDevice& d) {
             int a = 0;
             int b = 0;
             d.getUsedBrailleTables(a, b);
         },
         L"KestrixDevice::getUsedBrailleTables -- "},
        {"activateBrailleTable", [](KestrixDevice& d) { d.activateBrailleTable(1); },
         L"KestrixDevice::activateBrailleTable -- "},
        {"getBrailleTablesNames", [](KestrixDevice& d) { d.getBrailleTablesNames(names); },
         L"KestrixDevice::getBrailleTablesNames -- "},
        {"deleteFlash", [](KestrixDevice& d) { d.deleteFlash(); },
         L"KestrixDevice::deleteFlash -- "},
        {"doFactoryReset", [](KestrixDevice& d) { d.doFactoryReset(); },
         L"KestrixDevice::doFactoryReset -- "},
        {"restartSystem", [](KestrixDevice& d) { d.restartSystem(true); },
         L"KestrixDevice::restartSystem -- "},
        {"setBluetoothPin", [](KestrixDevice& d) { d.setBluetoothPin(L"1"); },
         L"KestrixDevice::setBluetoothPin -- "},
        {"getBluetoothPin",
         [](KestrixDevice& d) {
             wchar_t pin[4];
             d.getBluetoothPin(pin, 4);
         },
         L"KestrixDevice::getBluetoothPin -- "},
        {"requestBatteryInfo", [](KestrixDevice& d) { d.requestBatteryInfo(nullptr); },
         L"KestrixDevice::requestBatteryInfo -- "},
        {"startBatteryTestMode", [](KestrixDevice& d) { d.startBatteryTestMode(); },
         L"KestrixDevice::startBatteryTestMode -- "},
        {"setRealTimeClock", [](KestrixDevice& d) { d.setRealTimeClock(dateTime); },
         L"KestrixDevice::setRealTimeClock -- "},
        {"getRealTimeClock", [](KestrixDevice& d) { d.getRealTimeClock(&dateTime); },
         L"KestrixDevice::getRealTimeClock -- "},
        {"synchronizeDateTimeToPc", [](KestrixDevice& d) { d.synchronizeDateTimeToPc(); },
         L"KestrixDevice::synchronizeDateTimeToPc -- "},
        {"startRDX", [](KestrixDevice& d) { d.startRDX(); }, L"KestrixDevice::startRDX -- "},
        {"stopRDX", [](KestrixDevice& d) { d.stopRDX(); }, L"KestrixDevice::stopRDX -- "},
        {"setSerialNumber", [](KestrixDevice& d) { d.setSerialNumber(L"1"); },
         L"KestrixDevice::setSerialNumber -- "},
        {"loadFirmware", [](KestrixDevice& d) { d.loadFirmware(L"f", nullptr); },
         L"KestrixDevice::loadFirmware -- "},
        {"loadBrailleFirmware", [](KestrixDevice& d) { d.loadBrailleFirmware(L"f", nullptr); },
         L"KestrixDevice::loadBrailleFirmware -- "},
        {"loadUsbFirmware", [](KestrixDevice& d) { d.loadUsbFirmware(L"f", nullptr); },
         L"KestrixDevice::loadUsbFirmware -- "},
        {"updateDeviceProperties", [](KestrixDevice& d) { d.updateDeviceProperties(); },
         L"KestrixDevice::updateDeviceProperties -- "},
        {"receiveServiceInformation", [](KestrixDevice& d) { d.receiveServiceInformation(info); },
         L"KestrixDevice::receiveServiceInformation -- "},
        {"sendServiceInformation", [](KestrixDevice& d) { d.sendServiceInformation(info); },
         L"KestrixDevice::sendServiceInformation -- "},
        {"getServiceInformationAndSerialNumber",
         [](KestrixDevice& d) {
             wchar_t s[4];
             d.getServiceInformationAndSerialNumber(info, s, 4);
         },
         L"KestrixDevice::getServiceInformationAndSerialNumber -- "},
        {"getServiceInformationSerialNumberAndFirmwareVersion",
         [](KestrixDevice& d) {
             wchar_t s[4];
             wchar_t v[4];
             d.getServiceInformationSerialNumberAndFirmwareVersion(info, s, 4, v, 4);
         },
         L"KestrixDevice::getServiceInformationSerialNumberAndFirmwareVersion -- "},
    };
}

// The listener is destroyed before the device fixture, as members go in reverse order. The test
// therefore stops the monitor and waits for it to be idle before it ends.
class Prefixes : public ::testing::Test {
protected:
    FakeDevice fixture;
    kxtest::FakeMonitorListener listener;
};

TEST_F(Prefixes, EveryFramedOperationNamesItself) {
    // Set before the device is built. synchronizeDateTimeToPc() does nothing when its service is
    // absent; it would then throw nothing and leave its row with an empty message.
    fixture.fakes.setup->services = {27, 35};
    KestrixDevice& device = fixture.build();
    MonitorControl& monitor = *fixture.fakes.monitor;
    // Closed before the monitor starts, so that its thread gets stuck inside the strategy and
    // cannot give the port back.
    monitor.closeGate();
    device.startMonitorMode(&listener);
    // Waits until the monitor thread is really inside, so the transfer meets a running monitor and
    // has to take the port over.
    ASSERT_TRUE(monitor.waitUntil([](const MonitorControl& m) { return m.entered() == 1; }));
    // Needs a thread of its own, because the call blocks until the monitor has let go of the port.
    std::thread transfer([&] { device.deleteFile(L"taking over"); });
    // From here on the state is stable: the transfer waits for the monitor, and the monitor waits
    // for the gate. Calls made earlier could meet a different state.
    ASSERT_TRUE(eventually([&] { return device.getPortState() == PortState::MonitorStopping; }));

    for (const PrefixCase& c : prefixCases()) {
        // Stays empty when a call does not throw, so the comparison below fails for that row
        // without a separate check.
        std::wstring message;
        try {
            c.call(device);
        } catch (const ZoDor::MethodCollisionException& e) {
            message = e.getMessage();
        }
        // For block the full text is its prefix, an empty line and the common sentence about the
        // blocked port.
        EXPECT_EQ(message, c.prefix + L"\n\nPort is blocked by other transfer transaction.\n\n")
            << c.name;
    }

    // Has to come before the join: the transfer waits for the monitor, which waits for the gate,
    // so the other order would hang.
    monitor.openGate();
    transfer.join();
    // The first start came from startMonitorMode(); the second is the monitor resuming by itself
    // once the transfer is over.
    EXPECT_TRUE(monitor.waitUntil([](const MonitorControl& m) { return m.starts() == 2; }));
    device.stopMonitorMode();
    EXPECT_TRUE(eventually([&] { return device.isMonitorModeIdle(); }));
    // None of them reached a strategy or touched the port.
    EXPECT_EQ(fixture.fakes.setup->log->count("fileTransfer.deleteFile"), 1);
    // The monitor, the transfer and the resumed monitor all used the one port that was opened at
    // the start.
    EXPECT_EQ(fixture.ports.opened(), 1);
    EXPECT_EQ(fixture.ports.concurrentUses(), 0);
}

}  // namespace
