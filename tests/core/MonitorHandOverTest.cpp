#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <functional>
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

constexpr std::wstring_view kBlocked = L"\n\nPort is blocked by other transfer transaction.\n\n";

class MonitorHandOver : public ::testing::Test {
protected:
    struct Fixture : FakeDevice {
        MonitorControl& monitor() { return *fakes.monitor; }

        // A device must not be destroyed while its monitor thread runs. A stop is only
        // certain to end a monitor mode that has become active, so wait for that first.
        void stopAndWaitIdle() {
            monitor().openGate();
            EXPECT_TRUE(
                eventually([&] { return device->isMonitorModeIdle() || monitor().active(); }));
            device->stopMonitorMode();
            EXPECT_TRUE(eventually([&] { return device->isMonitorModeIdle(); }));
        }
    } fixture;

    void TearDown() override {
        if (fixture.device) {
            fixture.stopAndWaitIdle();
        }
        EXPECT_EQ(fixture.ports.concurrentUses(), 0);
    }
    kxtest::FakeAbortTarget abortTarget;
    kxtest::FakeMonitorListener listener{&abortTarget};
};

// The bytes on the port: the monitor marks its start and end, the fake transfer writes
// nothing, so the order shows who used the port when.
std::vector<std::uint8_t> markers(const kxtest::ScriptedPortFactory& ports) {
    return ports.written();
}

TEST_F(MonitorHandOver, TransferStopsTheMonitorTakesThePortAndRestartsIt) {
    KestrixDevice* device = nullptr;
    std::vector<bool> monitorActiveDuringTransfer;
    std::vector<PortState> stateDuringTransfer;
    fixture.fakes.setup->hooks["fileTransfer.deleteFile"] = [&] {
        monitorActiveDuringTransfer.push_back(fixture.monitor().active());
        stateDuringTransfer.push_back(device->getPortState());
    };
    device = &fixture.build();

    device->startMonitorMode(&listener);
    ASSERT_TRUE(
        fixture.monitor().waitUntil([](const MonitorControl& m) { return m.starts() == 1; }));
    EXPECT_EQ(device->getPortState(), PortState::Monitor);
    EXPECT_FALSE(device->isPortInUse());
    EXPECT_FALSE(device->isMonitorModeIdle());

    // Each hand-over waits for its own signal, not for one left from the one before.
    for (int round = 1; round <= 3; ++round) {
        device->deleteFile(L"KBDLYOUT.KSF");
        EXPECT_EQ(fixture.monitor().ends(), round);
        // The monitor mode resumes on the same, still open port.
        ASSERT_TRUE(fixture.monitor().waitUntil(
            [round](const MonitorControl& m) { return m.starts() == round + 1; }));
        EXPECT_TRUE(eventually([&] { return device->getPortState() == PortState::Monitor; }));
    }

    EXPECT_EQ(monitorActiveDuringTransfer, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(stateDuringTransfer,
              (std::vector<PortState>(3, PortState::TransferMonitorSuspended)));
    EXPECT_EQ(fixture.ports.opened(), 1);
    EXPECT_EQ(fixture.ports.closed(), 0);
    const std::uint8_t start = MonitorControl::kStartMarker;
    const std::uint8_t end = MonitorControl::kEndMarker;
    EXPECT_EQ(markers(fixture.ports),
              (std::vector<std::uint8_t>{start, end, start, end, start, end, start}));

    fixture.stopAndWaitIdle();
    EXPECT_EQ(device->getPortState(), PortState::Idle);
    EXPECT_EQ(fixture.ports.closed(), 1);
}

// The monitor mode has ended but its thread has not handed the port over yet: a transfer
// must not take a signal left from the previous hand-over for this one. It keeps waiting,
// which shows as virtual time passing in its 100 ms rounds.
TEST_F(MonitorHandOver, TransferWaitsForItsOwnHandOverSignal) {
    KestrixDevice* device = nullptr;
    std::vector<PortState> stateDuringTransfer;
    fixture.fakes.setup->hooks["fileTransfer.deleteFile"] = [&] {
        stateDuringTransfer.push_back(device->getPortState());
    };
    device = &fixture.build();
    device->startMonitorMode(&listener);
    ASSERT_TRUE(
        fixture.monitor().waitUntil([](const MonitorControl& m) { return m.starts() == 1; }));
    device->deleteFile(L"first");
    ASSERT_TRUE(
        fixture.monitor().waitUntil([](const MonitorControl& m) { return m.starts() == 2; }));

    fixture.monitor().holdExit();
    std::thread transfer([&] { device->deleteFile(L"second"); });
    ASSERT_TRUE(
        fixture.monitor().waitUntil([](const MonitorControl& m) { return m.parkedAtExit(); }));
    const std::uint64_t parkedAt = fixture.clock.elapsed();
    const auto& log = *fixture.fakes.setup->log;
    EXPECT_TRUE(eventually([&] {
        return fixture.clock.elapsed() >= parkedAt + 300 ||
               log.count("fileTransfer.deleteFile") == 2;
    }));
    EXPECT_EQ(log.count("fileTransfer.deleteFile"), 1);

    fixture.monitor().releaseExit();
    transfer.join();
    EXPECT_EQ(stateDuringTransfer,
              (std::vector<PortState>(2, PortState::TransferMonitorSuspended)));
}

// A stop that reaches the monitor mode before it has started is lost; the waiting transfer
// asks again until the monitor thread hands the port over.
TEST_F(MonitorHandOver, StopLostBeforeTheMonitorModeStartedIsRepeated) {
    KestrixDevice& device = fixture.build();
    fixture.monitor().closeGate();
    device.startMonitorMode(&listener);
    ASSERT_TRUE(
        fixture.monitor().waitUntil([](const MonitorControl& m) { return m.entered() == 1; }));

    std::exception_ptr transferFailure;
    std::thread transfer([&] {
        try {
            device.deleteFile(L"x");
        } catch (...) {
            transferFailure = std::current_exception();
        }
    });
    ASSERT_TRUE(eventually([&] { return fixture.monitor().stops() >= 1; }));
    EXPECT_EQ(device.getPortState(), PortState::MonitorStopping);
    EXPECT_TRUE(device.isPortInUse());

    fixture.monitor().openGate();
    transfer.join();

    EXPECT_FALSE(transferFailure);
    EXPECT_GE(fixture.monitor().stops(), 2);
    EXPECT_EQ(fixture.fakes.setup->log->count("fileTransfer.deleteFile"), 1);
    // The transfer's end restarts the monitor mode.
    EXPECT_TRUE(
        fixture.monitor().waitUntil([](const MonitorControl& m) { return m.starts() == 2; }));
}

// While a transfer waits for the hand-over, the port belongs to neither side: another
// transfer must neither use nor close it.
TEST_F(MonitorHandOver, SecondTransferDuringTheHandOverCollidesWithoutReleasing) {
    KestrixDevice& device = fixture.build();
    fixture.monitor().closeGate();
    device.startMonitorMode(&listener);
    ASSERT_TRUE(
        fixture.monitor().waitUntil([](const MonitorControl& m) { return m.entered() == 1; }));
    std::thread transfer([&] { device.deleteFile(L"x"); });
    ASSERT_TRUE(eventually([&] { return device.getPortState() == PortState::MonitorStopping; }));

    EXPECT_FALSE(device.acquirePort(L"KestrixDevice::deleteFile -- ", false));
    std::wstring message;
    try {
        device.renameFile(L"a", L"b");
    } catch (const ZoDor::MethodCollisionException& e) {
        message = e.getMessage();
    }
    EXPECT_EQ(message, L"KestrixDevice::renameFile -- " + std::wstring(kBlocked));
    EXPECT_EQ(device.getPortState(), PortState::MonitorStopping);
    EXPECT_EQ(fixture.ports.closed(), 0);

    fixture.monitor().openGate();
    transfer.join();
    EXPECT_EQ(fixture.fakes.setup->log->count("fileTransfer.renameFile"), 0);
    EXPECT_EQ(fixture.fakes.setup->log->count("fileTransfer.deleteFile"), 1);
}

// A monitor mode started while a transfer holds the port gives up at once and is restarted
// by the transfer when it ends; stopped meanwhile, it is not restarted, the transfer's end
// closes the port and the device is idle.
TEST_F(MonitorHandOver, MonitorStartedDuringATransferWaitsForIt) {
    struct Case {
        bool stopDuringTransfer;
        PortState after;
        int monitorStarts;
    };
    for (const Case& c : {Case{false, PortState::Monitor, 1}, Case{true, PortState::Idle, 0}}) {
        SCOPED_TRACE(c.stopDuringTransfer ? "stopped during the transfer" : "kept");
        Fixture local;
        KestrixDevice* device = nullptr;
        bool idleDuringTransfer = true;
        local.fakes.setup->hooks["fileTransfer.deleteFile"] = [&] {
            device->startMonitorMode(&listener);
            EXPECT_TRUE(eventually(
                [&] { return device->getPortState() == PortState::TransferMonitorSuspended; }));
            idleDuringTransfer = device->isMonitorModeIdle();
            if (c.stopDuringTransfer) {
                device->stopMonitorMode();
            }
        };
        device = &local.build();
        device->deleteFile(L"x");

        EXPECT_FALSE(idleDuringTransfer);
        if (c.monitorStarts > 0) {
            ASSERT_TRUE(local.monitor().waitUntil(
                [&](const MonitorControl& m) { return m.starts() == c.monitorStarts; }));
        }
        EXPECT_TRUE(eventually([&] { return device->getPortState() == c.after; }));
        EXPECT_FALSE(device->isPortInUse());
        if (c.stopDuringTransfer) {
            // Nobody will restart the monitor thread: the device is idle, its port closed.
            EXPECT_TRUE(eventually([&] { return device->isMonitorModeIdle(); }));
            EXPECT_EQ(local.ports.closed(), 1);
        }
        local.stopAndWaitIdle();
        local.device.reset();
        EXPECT_EQ(local.ports.closed(), 1);
        EXPECT_EQ(local.ports.concurrentUses(), 0);
    }
}

TEST_F(MonitorHandOver, AbortAsksTheMonitorToEndAndTellsTheListenersTarget) {
    KestrixDevice& device = fixture.build();
    device.startMonitorMode(&listener);
    ASSERT_TRUE(
        fixture.monitor().waitUntil([](const MonitorControl& m) { return m.starts() == 1; }));

    device.abortMonitorMode();

    EXPECT_EQ(abortTarget.aborts.load(), 1);
    EXPECT_FALSE(device.hasMonitorListener());
    EXPECT_TRUE(device.isMonitorStopRequested());
    EXPECT_TRUE(eventually([&] { return device.isMonitorModeIdle(); }));
    EXPECT_EQ(device.getPortState(), PortState::Idle);
    EXPECT_EQ(fixture.ports.closed(), 1);
}

TEST_F(MonitorHandOver, MonitorThreadThatCannotOpenThePortEndsIdle) {
    KestrixDevice& device = fixture.build();
    fixture.ports.failOpens(1);
    device.startMonitorMode(&listener);
    EXPECT_TRUE(eventually([&] { return device.isMonitorModeIdle(); }));
    EXPECT_EQ(device.getPortState(), PortState::Idle);
    EXPECT_EQ(fixture.monitor().entered(), 0);
}

}  // namespace
