/*
 * Runs KestrixDevice operations against fakes and checks how the port is acquired and given back:
 * one open, clear and close per outermost operation, with depth 0 and state Idle afterwards, on
 * success and on failure. A FakeDevice fixture supplies ports that count their use, and a setup
 * with services, hooks and a log of strategy calls. Hooks run inside a strategy call, so through
 * them a test can throw, or look at the device while it holds the port. Services and hooks are
 * filled in before build(), and the operation is called on the device that build() returns.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/Exceptions.h"
#include "tests/support/FakeStrategies.h"

namespace {

using kxtest::FakeDevice;
using ZoDor::KestrixDevice;
using ZoDor::PortState;

// The fixed tail of a collision message; the text handed to acquirePort comes in front of it.
constexpr std::wstring_view kBlocked = L"\n\nPort is blocked by other transfer transaction.\n\n";

// One row of the parameterized test: the service codes to add to the fake setup, the operation to
// run, and the exact log it must leave.
struct NestedCase {
    const char* name;
    std::vector<int> services;
    std::function<void(KestrixDevice&)> call;
    std::vector<std::string> calls;  // the strategy calls, in order
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NestedCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const NestedCase& c, std::ostream* out) { *out << c.name; }

class NestedTransaction : public ::testing::TestWithParam<NestedCase> {};

// An operation that calls another operation of the same device shares one port acquisition
// with it: one open, one clearBuffers at the outer start, one close.
TEST_P(NestedTransaction, SharesOneAcquisition) {
    FakeDevice fixture;
    for (int code : GetParam().services) {
        fixture.fakes.setup->services.insert(code);
    }
    // The time matches the expected log entry of the clock case, 2027-3-14 15:9:26, which has no
    // zero padding and leaves out the 535 milliseconds.
    ZoDor::SystemTime now;
    now.year = 2027;
    now.month = 3;
    now.day = 14;
    now.hour = 15;
    now.minute = 9;
    now.second = 26;
    now.milliseconds = 535;
    fixture.clock.setSystemTime(now);
    KestrixDevice& device = fixture.build();

    GetParam().call(device);

    EXPECT_EQ(fixture.ports.opened(), 1);
    EXPECT_EQ(fixture.ports.clears(), 1);
    EXPECT_EQ(fixture.ports.closed(), 1);
    EXPECT_EQ(device.getTransactionDepth(), 0);
    EXPECT_EQ(device.getPortState(), PortState::Idle);
    // The whole log is compared, so an additional, missing or reordered strategy call fails the
    // case too.
    EXPECT_EQ(fixture.fakes.setup->log->entries(), GetParam().calls);
}

// The second case makes two strategy calls, changeDirectory and then sendFileList, and still has
// to get by with a single open.
INSTANTIATE_TEST_SUITE_P(
    Operations, NestedTransaction,
    ::testing::Values(NestedCase{"clockFromComputer",
                                 {27},
                                 [](KestrixDevice& d) { d.synchronizeDateTimeToPc(); },
                                 {"maintenance.setRealTimeClock(2027-3-14 15:9:26)"}},
                      NestedCase{
                          "fileListFromTheRoot",
                          {31, 32},
                          [](KestrixDevice& d) {
                              ZoDor::DeviceFileList list;
                              EXPECT_EQ(d.sendFileList(&list), 1u);
                          },
                          {"fileTransfer.changeDirectory()", "fileTransfer.sendFileList()"}}),
    [](const ::testing::TestParamInfo<NestedCase>& param) {
        // The name becomes part of the test's name, so it must be unique and hold only letters,
        // digits and underscores.
        return std::string(param.param.name);
    });

TEST(Transaction, FailureTwoLevelsDeepClosesThePortOnceAndResetsTheDepth) {
    FakeDevice fixture;
    fixture.fakes.setup->services.insert(27);
    // The hook throws from the innermost call, so the exception has to pass through each nested
    // operation on its way out.
    fixture.fakes.setup->hooks["maintenance.setRealTimeClock"] = [] {
        ZoDor::raise<ZoDor::ErrorOnSettingDateTime>(
            {L"DiRevAzMaintenanceStrategy::setRealTimeClock -- ",
             L"No ACK for setting date and time received."});
    };
    KestrixDevice& device = fixture.build();

    try {
        device.synchronizeDateTimeToPc();
        FAIL() << "no exception";
    } catch (const ZoDor::ErrorOnSettingDateTime& e) {
        // The failure reaches the caller unchanged.
        EXPECT_EQ(e.getMessage(),
                  L"DiRevAzMaintenanceStrategy::setRealTimeClock -- No ACK for "
                  L"setting date and time received.");
    }
    // Both levels unwind, yet only the outer one may close the port; a close at each level would
    // count 2.
    EXPECT_EQ(fixture.ports.opened(), 1);
    EXPECT_EQ(fixture.ports.closed(), 1);
    EXPECT_EQ(device.getTransactionDepth(), 0);
    EXPECT_EQ(device.getPortState(), PortState::Idle);

    // The next operation opens the port again.
    device.deleteFile(L"x");
    // The counters run on over the whole test: 1 from the failed operation plus 1 from deleteFile.
    EXPECT_EQ(fixture.ports.opened(), 2);
    EXPECT_EQ(fixture.ports.closed(), 2);
}

TEST(Transaction, BodyHoldsThePortAsTransfer) {
    FakeDevice fixture;
    // The hook captures this pointer by reference because it is registered before the device
    // exists. It is set before deleteFile runs the hook.
    KestrixDevice* device = nullptr;
    PortState inside = PortState::Idle;
    // The starting values differ from the expected ones, so the test also fails if the hook never
    // runs.
    int depthInside = -1;
    bool inUseInside = false;
    fixture.fakes.setup->hooks["fileTransfer.deleteFile"] = [&] {
        inside = device->getPortState();
        depthInside = device->getTransactionDepth();
        inUseInside = device->isPortInUse();
    };
    device = &fixture.build();
    EXPECT_FALSE(device->isPortInUse());
    device->deleteFile(L"x");
    EXPECT_EQ(inside, PortState::Transfer);
    EXPECT_EQ(depthInside, 1);
    EXPECT_TRUE(inUseInside);
    EXPECT_FALSE(device->isPortInUse());
}

TEST(Transaction, AcquiringForAnotherTransferWhileOneHoldsThePortCollides) {
    FakeDevice fixture;
    KestrixDevice* device = nullptr;
    std::wstring message;
    PortState after = PortState::Idle;
    fixture.fakes.setup->hooks["fileTransfer.deleteFile"] = [&] {
        try {
            // The exception is caught within the hook, so it does not reach the deleteFile call
            // around it, which can then finish normally.
            device->acquirePort(L"KestrixDevice::renameFile -- ", false);
        } catch (const ZoDor::MethodCollisionException& e) {
            message = e.getMessage();
        }
        // Read after the refused attempt, to show that the refusal left the state alone.
        after = device->getPortState();
    };
    device = &fixture.build();
    device->deleteFile(L"x");

    EXPECT_EQ(message, L"KestrixDevice::renameFile -- " + std::wstring(kBlocked));
    // The transfer that holds the port is not disturbed.
    EXPECT_EQ(after, PortState::Transfer);
    EXPECT_EQ(fixture.fakes.setup->log->count("fileTransfer.deleteFile"), 1);
    EXPECT_EQ(fixture.ports.opened(), 1);
    EXPECT_EQ(fixture.ports.closed(), 1);
}

TEST(Transaction, PortThatCannotBeOpenedLeavesEverythingAsItWas) {
    FakeDevice fixture;
    KestrixDevice& device = fixture.build();
    // Only the next open fails. The second deleteFile succeeds and brings opened() to 1, so the
    // failed attempt is not counted.
    fixture.ports.failOpens(1);

    EXPECT_THROW(device.deleteFile(L"x"), ZoDor::UnableToOpenPortException);
    EXPECT_EQ(device.getTransactionDepth(), 0);
    EXPECT_EQ(device.getPortState(), PortState::Idle);
    EXPECT_EQ(fixture.fakes.setup->log->count("fileTransfer."), 0);

    device.deleteFile(L"x");
    EXPECT_EQ(fixture.ports.opened(), 1);
    EXPECT_EQ(fixture.ports.closed(), 1);
}

TEST(Transaction, PortFailingToClearIsReleased) {
    FakeDevice fixture;
    KestrixDevice& device = fixture.build();
    fixture.ports.setFailClearBuffers(true);

    EXPECT_THROW(device.deleteFile(L"x"), ZoDor::CannotWriteToPortException);
    // Unlike a failed open, the port is already open when clearing fails, so it must be closed
    // before the exception leaves.
    EXPECT_EQ(fixture.ports.opened(), 1);
    EXPECT_EQ(fixture.ports.closed(), 1);
    EXPECT_EQ(device.getTransactionDepth(), 0);
    EXPECT_EQ(device.getPortState(), PortState::Idle);
    EXPECT_EQ(fixture.fakes.setup->log->count("fileTransfer."), 0);
}

TEST(Transaction, ComDeviceOpensItsComPortAndHidDeviceItsPath) {
    // With 7 as the second argument the port name is COM7; with 0 and a path, the path itself is
    // opened.
    FakeDevice com(84, 7);
    com.build().deleteFile(L"x");
    EXPECT_EQ(com.ports.openedNames(), (std::vector<std::wstring>{L"COM7"}));

    FakeDevice hid(84, 0, L"/dev/hidraw3");
    hid.build().deleteFile(L"x");
    EXPECT_EQ(hid.ports.openedNames(), (std::vector<std::wstring>{L"/dev/hidraw3"}));
}

TEST(Transaction, CopyMadeWhileTheSourceHoldsItsPortHasNoPort) {
    FakeDevice fixture(133);
    KestrixDevice* device = nullptr;
    std::unique_ptr<KestrixDevice> copy;
    fixture.fakes.setup->hooks["fileTransfer.deleteFile"] = [&] {
        // Should the hook run again during the copy's own deleteFile, this keeps it from
        // replacing, and so destroying, the copy in the middle of that call.
        if (!copy) {
            copy = device->clone();
        }
    };
    device = &fixture.build();
    device->deleteFile(L"x");

    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getPortState(), PortState::Idle);
    EXPECT_EQ(copy->getTransactionDepth(), 0);
    EXPECT_FALSE(copy->isPortInUse());
    // The copy works on its own port.
    copy->deleteFile(L"y");
    // One open for the source and one for the copy, both counted by the same fixture.
    EXPECT_EQ(fixture.ports.opened(), 2);
    EXPECT_EQ(fixture.ports.closed(), 2);
}

}  // namespace
