/*
 * Exercises KestrixDevice through its public calls, mostly with fake strategies and at the end
 * with a simulated display. The fakes take a shared FakeSetup that decides which service codes
 * they answer, logs their calls and can run a hook in the middle of an operation. The fixture's
 * port counters show whether a call touched a port and whether what was opened was closed again.
 * Monitor mode changes state on its own time, so tests wait for a state before relying on it.
 * Setups are filled before the device is built from them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/PortFactory.h"
#include "devicelib/core/error/Exceptions.h"
#include "sim/SimulatedDisplay.h"
#include "tests/support/FakeStrategies.h"
#include "tests/support/SimulatedDisplaysTest.h"

namespace {

using kxtest::FakeDevice;
using kxtest::FakeSetup;
using ZoDor::KestrixDevice;
using ZoDor::StrategySet;

struct ServiceCase {
    const char* name;
    // Puts a fake answering `code` into one place of the set; all others stay null.
    std::function<void(StrategySet&, const std::shared_ptr<FakeSetup>&)> place;
    // The next higher code is asked as well and must be refused, so a row's fake may answer this
    // one only.
    int code;
};

// Prints the row's name in failures, as the std::function member has no readable form.
void PrintTo(const ServiceCase& c, std::ostream* out) { *out << c.name; }

class ServiceQuestion : public ::testing::TestWithParam<ServiceCase> {};

// Every strategy of the device is asked, the firmware-version and Bluetooth ones included.
TEST_P(ServiceQuestion, IsAnsweredByAnyStrategy) {
    auto setup = std::make_shared<FakeSetup>();
    setup->services = {GetParam().code};
    StrategySet set;
    GetParam().place(set, setup);
    FakeDevice fixture;
    // Moved because the set owns its strategies through unique_ptr members.
    KestrixDevice& device = fixture.build(std::move(set));

    // With a single strategy in place the yes can come from nowhere else, and the search has to
    // get past the null members. For maintenance, 27 is accepted and 28 refused, which rules out a
    // device that agrees to everything.
    EXPECT_TRUE(device.isServiceSupported(GetParam().code));
    EXPECT_FALSE(device.isServiceSupported(GetParam().code + 1));
    // The question is answered from the strategies alone, without opening a port.
    EXPECT_EQ(fixture.ports.opened(), 0);
}

// Each row uses a different code and fills a different member, so a strategy left out of the
// search fails exactly its own row.
INSTANTIATE_TEST_SUITE_P(
    Strategies, ServiceQuestion,
    ::testing::Values(
        ServiceCase{"serviceInfo",
                    [](StrategySet& s, const auto& f) {
                        s.serviceInfo = std::make_unique<kxtest::FakeServiceInfoStrategy>(f);
                    },
                    21},
        ServiceCase{"serialNumber",
                    [](StrategySet& s, const auto& f) {
                        s.serialNumber = std::make_unique<kxtest::FakeSerialNumberStrategy>(f, L"");
                    },
                    12},
        ServiceCase{"firmwareUpload",
                    [](StrategySet& s, const auto& f) {
                        s.firmwareUpload = std::make_unique<kxtest::FakeFirmwareUploadStrategy>(f);
                    },
                    11},
        ServiceCase{"fileTransfer",
                    [](StrategySet& s, const auto& f) {
                        s.fileTransfer = std::make_unique<kxtest::FakeFileTransferStrategy>(f);
                    },
                    4},
        ServiceCase{"maintenance",
                    [](StrategySet& s, const auto& f) {
                        s.maintenance = std::make_unique<kxtest::FakeMaintenanceStrategy>(f);
                    },
                    27},
        ServiceCase{"monitorMode",
                    [](StrategySet& s, const auto& f) {
                        s.monitorMode = std::make_unique<kxtest::FakeMonitorModeStrategy>(
                            f, std::make_shared<kxtest::MonitorControl>());
                    },
                    35},
        ServiceCase{"firmwareVersion",
                    [](StrategySet& s, const auto& f) {
                        s.firmwareVersion =
                            std::make_unique<kxtest::FakeFirmwareVersionStrategy>(f, L"3.12");
                    },
                    36},
        ServiceCase{"bluetoothVersion",
                    [](StrategySet& s, const auto& f) {
                        s.bluetoothVersion = std::make_unique<kxtest::FakeBluetoothStrategy>(f);
                    },
                    37}),
    [](const ::testing::TestParamInfo<ServiceCase>& param) {
        return std::string(param.param.name);
    });

TEST(Facade, DirectoriesNeedBothDirectoryServices) {
    struct Case {
        std::set<int> services;
        bool directories;
    };
    // A fresh fixture per round keeps the services of one case out of the next. Codes 31 and 32
    // are each refused alone and accepted only together.
    for (const Case& c :
         {Case{{31}, false}, Case{{32}, false}, Case{{31, 32}, true}, Case{{}, false}}) {
        FakeDevice fixture;
        fixture.fakes.setup->services = c.services;
        EXPECT_EQ(fixture.build().supportsDirectories(), c.directories);
    }
}

TEST(Facade, SimpleQueriesNeedNoPort) {
    // Device type 56 on COM port 4. The path is passed on purpose, to show that it is dropped.
    FakeDevice com(56, 4, L"/dev/hidraw1");
    KestrixDevice& comDevice = com.build();
    EXPECT_EQ(comDevice.getComPort(), 4);
    EXPECT_EQ(comDevice.getDeviceType(), 56);
    EXPECT_FALSE(comDevice.isUsbHid());
    // A COM device keeps no HID path.
    EXPECT_EQ(comDevice.getHidPath(), L"");
    EXPECT_FALSE(comDevice.hasMonitorListener());
    EXPECT_TRUE(comDevice.isMonitorModeIdle());

    // Port number 0 together with a path makes this a USB HID device, which does keep the path.
    FakeDevice hid(84, 0, L"/dev/hidraw1");
    KestrixDevice& hidDevice = hid.build();
    EXPECT_TRUE(hidDevice.isUsbHid());
    EXPECT_EQ(hidDevice.getHidPath(), L"/dev/hidraw1");
    // Neither count can be negative, so a sum of zero means that neither device opened a port.
    EXPECT_EQ(com.ports.opened() + hid.ports.opened(), 0);
}

TEST(Facade, CopyClonesStrategiesButCreatesItsOwnFirmwareUpload) {
    // Code 133 has no firmware-upload family, so a copy that cloned the fake would still
    // answer service 11.
    FakeDevice fixture(133, 0, L"/dev/hidraw5");
    fixture.fakes.setup->services = {12};
    auto uploadSetup = std::make_shared<FakeSetup>();
    // Both setups write to one log. With a log of its own, a cloned upload fake would go unnoticed
    // and the zero count below would prove nothing.
    uploadSetup->log = fixture.fakes.setup->log;
    uploadSetup->services = {11};
    StrategySet set = fixture.fakes.all();
    // Replaces the upload fake that came with the set, so that only this one answers 11 while the
    // others answer 12.
    set.firmwareUpload = std::make_unique<kxtest::FakeFirmwareUploadStrategy>(uploadSetup);
    KestrixDevice& device = fixture.build(std::move(set));
    kxtest::FakeMonitorListener listener;
    device.startMonitorMode(&listener);
    // The copy has to be taken while monitor mode is running; otherwise the idle state checked on
    // it later would say little.
    ASSERT_TRUE(fixture.fakes.monitor->waitUntil([](const auto& m) { return m.starts() == 1; }));

    std::unique_ptr<KestrixDevice> copy = device.clone();

    const auto& log = *fixture.fakes.setup->log;
    for (const char* fake : {"serviceInfo", "serialNumber", "fileTransfer", "maintenance",
                             "monitor", "firmwareVersion", "bluetooth"}) {
        EXPECT_EQ(log.count(std::string(fake) + ".clone"), 1) << fake;
    }
    EXPECT_EQ(log.count("firmware.clone"), 0);
    EXPECT_TRUE(device.isServiceSupported(11));
    EXPECT_FALSE(copy->isServiceSupported(11));
    EXPECT_TRUE(copy->isServiceSupported(12));

    EXPECT_EQ(copy->getComPort(), 0);
    EXPECT_EQ(copy->getDeviceType(), 133);
    EXPECT_EQ(copy->getHidPath(), L"/dev/hidraw5");
    // The copy takes over the listener but not the running state: it starts idle and without a
    // pending stop. The listener is declared before the copy and so outlives it.
    EXPECT_TRUE(copy->hasMonitorListener());
    EXPECT_EQ(copy->getPortState(), ZoDor::PortState::Idle);
    EXPECT_FALSE(copy->isMonitorStopRequested());

    // Copying must not disturb the original, whose monitor mode is still active.
    EXPECT_TRUE(kxtest::eventually([&] { return fixture.fakes.monitor->active(); }));
    device.stopMonitorMode();
    // Waiting here matters because the listener is destroyed before the fixture that holds the
    // device; monitor mode must have ended by then.
    EXPECT_TRUE(kxtest::eventually([&] { return device.isMonitorModeIdle(); }));
    // The copy shares the fake's monitor control; it never ran a monitor mode of its own.
    EXPECT_EQ(fixture.ports.opened(), 1);
}

// A monitor mode started and stopped again while a transfer held the port is not resumed:
// the transfer's end closes the port, and the next operation opens it anew.
TEST(Facade, TransferEndingWithoutAMonitorListenerClosesThePort) {
    FakeDevice fixture;
    // Null until build returns. The hook captures the variable by reference, so it sees the final
    // pointer when deleteFile runs it.
    KestrixDevice* device = nullptr;
    kxtest::FakeMonitorListener listener;
    fixture.fakes.setup->hooks["fileTransfer.deleteFile"] = [&] {
        // Runs inside deleteFile, while the transfer holds the port. The monitor therefore cannot
        // start and the state becomes TransferMonitorSuspended; waiting for that ensures the stop
        // meets a suspended monitor and not one still to be registered.
        device->startMonitorMode(&listener);
        EXPECT_TRUE(kxtest::eventually(
            [&] { return device->getPortState() == ZoDor::PortState::TransferMonitorSuspended; }));
        device->stopMonitorMode();
    };
    device = &fixture.build();
    device->deleteFile(L"x");
    EXPECT_EQ(device->getPortState(), ZoDor::PortState::Idle);
    EXPECT_EQ(fixture.ports.closed(), 1);
    EXPECT_TRUE(kxtest::eventually([&] { return device->isMonitorModeIdle(); }));

    // Only deleteFile has a hook, so this is a plain transfer. The second open shows that the port
    // was not kept from the first one.
    device->renameFile(L"a", L"b");
    EXPECT_EQ(device->getPortState(), ZoDor::PortState::Idle);
    EXPECT_EQ(fixture.ports.opened(), 2);
    EXPECT_EQ(fixture.ports.closed(), 2);
}

using FacadeWithDisplay = kxtest::SimulatedDisplaysTest;

// A display found on a COM port: its service record, serial number and firmware version come
// back in one transaction, each text cut to the caller's buffer.
TEST_F(FacadeWithDisplay, ServiceInformationWithSerialNumberAndFirmwareVersion) {
    kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(84);
    config.serialNumber = "1084A1-24001";
    ZoDor::ServiceInfo stored;
    stored.number = 815;
    config.serviceInfo = stored.writeObject();
    // The display is built from the finished config and attached before the device that looks for
    // it on COM port 5.
    kxsim::SimulatedDisplay display(config);
    ports_.attachCom(5, display);

    KestrixDevice device(5);
    // Read first to serve as the expected value below. It must not be empty, or the comparison
    // with its first character would hold for an empty result too.
    const std::wstring version = device.getFirmwareVersion();
    ASSERT_FALSE(version.empty());

    ZoDor::ServiceInfo info;
    // Both buffers start with other text, so a call that leaves one untouched fails the
    // comparison.
    wchar_t serial[41] = L"stale";
    wchar_t firmware[32] = L"stale";
    device.getServiceInformationSerialNumberAndFirmwareVersion(info, serial, 41, firmware, 32);
    EXPECT_EQ(info.number, 815);
    EXPECT_EQ(std::wstring(serial), L"1084A1-24001");
    EXPECT_EQ(std::wstring(firmware), version);

    // The sizes include the terminating null: 5 leaves room for the four characters 1084, and 2
    // for the first character of the version.
    wchar_t shortSerial[5] = L"";
    wchar_t shortFirmware[2] = L"";
    device.getServiceInformationSerialNumberAndFirmwareVersion(info, shortSerial, 5, shortFirmware,
                                                               2);
    EXPECT_EQ(std::wstring(shortSerial), L"1084");
    EXPECT_EQ(std::wstring(shortFirmware), version.substr(0, 1));
    // Both calls must have ended every transaction they began; a depth above zero would mean one
    // is still open.
    EXPECT_EQ(device.getTransactionDepth(), 0);
    EXPECT_EQ(device.getPortState(), ZoDor::PortState::Idle);
}

TEST(PortFactory, OverrideIsScoped) {
    kxtest::ScriptedPortFactory outer;
    kxtest::ScriptedPortFactory inner;
    ZoDor::ScopedPortFactoryOverride useOuter(outer);
    {
        ZoDor::ScopedPortFactoryOverride useInner(inner);
        ZoDor::currentPortFactory().openComPort(1);
    }
    // The inner override ended with its block, so this call reaches the outer factory again. Each
    // factory must have seen exactly one port, COM1 inside the block and COM2 after it.
    ZoDor::currentPortFactory().openComPort(2);
    EXPECT_EQ(inner.openedNames(), (std::vector<std::wstring>{L"COM1"}));
    EXPECT_EQ(outer.openedNames(), (std::vector<std::wstring>{L"COM2"}));
}

}  // namespace
