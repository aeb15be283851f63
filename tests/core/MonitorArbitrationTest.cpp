// The facade's port arbitration between transfers and the monitor thread where the two meet
// under contention: failed opens, lost ports, several transfer threads, a monitor that never
// lets go, and the device's end. Run under ThreadSanitizer, the races show as reports.

#include <gtest/gtest.h>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/PortFactory.h"
#include "devicelib/core/error/Exceptions.h"
#include "tests/support/FakeStrategies.h"

namespace {

using kxtest::eventually;
using kxtest::FakeDevice;
using kxtest::MonitorControl;
using ZoDor::KestrixDevice;
using ZoDor::PortState;

constexpr std::wstring_view kBlocked = L"\n\nPort is blocked by other transfer transaction.\n\n";
constexpr std::wstring_view kMonitorBlocks = L"\n\nPort is blocked by monitor mode.\n\n";

bool started(const MonitorControl& m, int count) {
    return m.waitUntil([count](const MonitorControl& c) { return c.starts() == count; });
}

// Lets the monitor mode end and waits until the device no longer runs one.
void stopAndWaitIdle(FakeDevice& fixture) {
    MonitorControl& monitor = *fixture.fakes.monitor;
    monitor.setDeaf(false);
    monitor.openGate();
    KestrixDevice& device = *fixture.device;
    EXPECT_TRUE(eventually([&] { return device.isMonitorModeIdle() || monitor.active(); }));
    device.stopMonitorMode();
    EXPECT_TRUE(eventually([&] { return device.isMonitorModeIdle(); }));
}

// A one-shot gate between two threads.
class Latch {
public:
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool waitOpen() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Fails the first open, after running `interleave` at the moment of failing (on the opening
// thread, which holds the device's port lock: a re-entrant transfer acquisition stands for a
// transfer that takes the port between the failed open and what the opener does next).
class FailingFirstOpen final : public ZoDor::PortFactory {
public:
    FailingFirstOpen(ZoDor::PortFactory& inner, std::function<void()> interleave)
        : inner_(inner), interleave_(std::move(interleave)) {}

    std::unique_ptr<ZoDor::SerialPort> openComPort(int comNumber) override {
        failFirst();
        return inner_.openComPort(comNumber);
    }
    std::unique_ptr<ZoDor::SerialPort> openHidPort(std::wstring_view path) override {
        failFirst();
        return inner_.openHidPort(path);
    }

private:
    void failFirst() {
        if (failed_) {
            return;
        }
        failed_ = true;
        interleave_();
        ZoDor::raise<ZoDor::UnableToOpenPortException>(
            {L"FailingFirstOpen::open -- ", L"Port is busy."});
    }

    ZoDor::PortFactory& inner_;
    std::function<void()> interleave_;
    bool failed_ = false;
};

// The monitor thread whose port could not be opened must not release: a transfer may have
// taken the port in the meantime, and releasing would close it under that transfer.
TEST(MonitorArbitration, MonitorThreadWhoseOpenFailedLeavesTheTransfersPortAlone) {
    FakeDevice fixture;
    KestrixDevice& device = fixture.build();
    bool transferTookThePort = false;
    FailingFirstOpen factory(fixture.ports, [&] {
        transferTookThePort = device.acquirePort(L"KestrixDevice::deleteFile -- ", false);
    });
    ZoDor::ScopedPortFactoryOverride failing(factory);
    kxtest::FakeMonitorListener listener;

    device.startMonitorMode(&listener);
    ASSERT_TRUE(eventually([&] { return device.isMonitorModeIdle(); }));

    EXPECT_TRUE(transferTookThePort);
    EXPECT_EQ(device.getPortState(), PortState::Transfer);
    EXPECT_EQ(fixture.ports.opened(), 1);
    EXPECT_EQ(fixture.ports.closed(), 0);
    EXPECT_EQ(fixture.fakes.monitor->entered(), 0);

    device.releasePort(false);
    EXPECT_EQ(device.getPortState(), PortState::Idle);
    EXPECT_EQ(fixture.ports.closed(), 1);
}

struct ResumeCase {
    const char* name;
    bool loseThePort;      // the transfer's reopenHidPort fails: it ends without a port
    bool stopTheMonitor;   // the listener is cleared during the transfer
    bool monitorRestarts;  // a new monitor thread opens a port of its own
};

class TransferEndingAfterAHandOver : public ::testing::TestWithParam<ResumeCase> {};

// A transfer that suspended a monitor mode and ends without a port or without a listener
// leaves the device Idle, so that the next operation opens a port again; with a listener the
// monitor mode comes back on a port of its own.
TEST_P(TransferEndingAfterAHandOver, GoesIdleWithoutAPortOrAListener) {
    const ResumeCase& c = GetParam();
    FakeDevice fixture(84, 0, L"/dev/hidraw3");
    KestrixDevice* device = nullptr;
    fixture.fakes.setup->hooks["fileTransfer.deleteFile"] = [&] {
        if (c.loseThePort) {
            fixture.ports.failOpens(1);
            EXPECT_THROW(device->reopenHidPort(L"/dev/hidraw4"), ZoDor::UnableToOpenPortException);
        }
        if (c.stopTheMonitor) {
            device->stopMonitorMode();
        }
    };
    device = &fixture.build();
    kxtest::FakeMonitorListener listener;
    device->startMonitorMode(&listener);
    ASSERT_TRUE(started(*fixture.fakes.monitor, 1));

    device->deleteFile(L"x");

    if (c.monitorRestarts) {
        ASSERT_TRUE(started(*fixture.fakes.monitor, 2));
        EXPECT_TRUE(eventually([&] { return device->getPortState() == PortState::Monitor; }));
        EXPECT_EQ(fixture.ports.opened(), 2);
    } else {
        EXPECT_TRUE(eventually([&] { return device->isMonitorModeIdle(); }));
        EXPECT_EQ(device->getPortState(), PortState::Idle);
        EXPECT_EQ(fixture.ports.closed(), fixture.ports.opened());
    }
    // The device is usable again.
    EXPECT_NO_THROW(device->renameFile(L"a", L"b"));
    EXPECT_EQ(fixture.fakes.setup->log->count("fileTransfer.renameFile"), 1);
    stopAndWaitIdle(fixture);
    EXPECT_EQ(device->getPortState(), PortState::Idle);
    EXPECT_EQ(fixture.ports.concurrentUses(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransferEndingAfterAHandOver,
                         ::testing::Values(ResumeCase{"WithoutAListener", false, true, false},
                                           ResumeCase{"WithoutAPort", true, false, true},
                                           ResumeCase{"WithoutEither", true, true, false}),
                         [](const ::testing::TestParamInfo<ResumeCase>& p) {
                             return std::string(p.param.name);
                         });

// Idle means the monitor thread has made its last access to the device: a caller that waits
// for it may destroy the device at once. Repeated, because the window is short; under
// ThreadSanitizer an access after idle shows as a race with the destruction.
TEST(MonitorArbitration, DeviceMayBeDestroyedAsSoonAsTheMonitorIsIdle) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        FakeDevice fixture;
        KestrixDevice* device = nullptr;
        fixture.fakes.setup->hooks["fileTransfer.deleteFile"] = [&] { device->stopMonitorMode(); };
        device = &fixture.build();
        kxtest::FakeMonitorListener listener;
        device->startMonitorMode(&listener);
        ASSERT_TRUE(started(*fixture.fakes.monitor, 1));

        device->deleteFile(L"x");
        ASSERT_TRUE(eventually([&] { return device->isMonitorModeIdle(); }));
        fixture.device.reset();
        EXPECT_EQ(fixture.ports.closed(), 1);
    }
}

struct SecondThreadCase {
    const char* name;
    bool monitorRunning;  // the first transfer took the port over from a monitor mode
    PortState stateInside;
};

class SecondTransferThread : public ::testing::TestWithParam<SecondThreadCase> {};

// A transfer from another thread while one holds the port collides; the first goes on
// undisturbed on its port.
TEST_P(SecondTransferThread, CollidesAndLeavesTheFirstAlone) {
    const SecondThreadCase& c = GetParam();
    FakeDevice fixture;
    Latch inside;
    Latch finish;
    fixture.fakes.setup->hooks["fileTransfer.deleteFile"] = [&] {
        inside.open();
        EXPECT_TRUE(finish.waitOpen());
    };
    KestrixDevice& device = fixture.build();
    kxtest::FakeMonitorListener listener;
    if (c.monitorRunning) {
        device.startMonitorMode(&listener);
        ASSERT_TRUE(started(*fixture.fakes.monitor, 1));
    }
    std::exception_ptr firstFailure;
    std::thread first([&] {
        try {
            device.deleteFile(L"x");
        } catch (...) {
            firstFailure = std::current_exception();
        }
    });
    ASSERT_TRUE(inside.waitOpen());
    EXPECT_EQ(device.getPortState(), c.stateInside);

    std::wstring message;
    try {
        device.renameFile(L"a", L"b");
    } catch (const ZoDor::MethodCollisionException& e) {
        message = e.getMessage();
    }
    EXPECT_EQ(message, L"KestrixDevice::renameFile -- " + std::wstring(kBlocked));
    EXPECT_EQ(device.getPortState(), c.stateInside);
    EXPECT_EQ(fixture.ports.closed(), 0);

    finish.open();
    first.join();
    EXPECT_FALSE(firstFailure);
    EXPECT_EQ(fixture.fakes.setup->log->count("fileTransfer.renameFile"), 0);
    EXPECT_EQ(fixture.fakes.setup->log->count("fileTransfer.deleteFile"), 1);
    EXPECT_EQ(device.getTransactionDepth(), 0);
    if (c.monitorRunning) {
        ASSERT_TRUE(started(*fixture.fakes.monitor, 2));
        stopAndWaitIdle(fixture);
    }
    EXPECT_EQ(device.getPortState(), PortState::Idle);
    EXPECT_EQ(fixture.ports.closed(), 1);
    EXPECT_EQ(fixture.ports.concurrentUses(), 0);
}

INSTANTIATE_TEST_SUITE_P(States, SecondTransferThread,
                         ::testing::Values(SecondThreadCase{"Transfer", false, PortState::Transfer},
                                           SecondThreadCase{"MonitorSuspended", true,
                                                            PortState::TransferMonitorSuspended}),
                         [](const ::testing::TestParamInfo<SecondThreadCase>& p) {
                             return std::string(p.param.name);
                         });

// A monitor mode that never ends does not hold a transfer for ever: after 20 s the transfer
// gets MethodCollisionException, and the monitor mode keeps the port.
TEST(MonitorArbitration, HandOverWaitEndsAfterItsBound) {
    FakeDevice fixture;
    fixture.clock.setRealSliceMilliseconds(1);
    KestrixDevice& device = fixture.build();
    kxtest::FakeMonitorListener listener;
    device.startMonitorMode(&listener);
    ASSERT_TRUE(started(*fixture.fakes.monitor, 1));
    fixture.fakes.monitor->setDeaf(true);

    const std::uint64_t before = fixture.clock.elapsed();
    std::wstring message;
    try {
        device.deleteFile(L"x");
    } catch (const ZoDor::MethodCollisionException& e) {
        message = e.getMessage();
    }
    EXPECT_EQ(message, L"KestrixDevice::deleteFile -- " + std::wstring(kMonitorBlocks));
    EXPECT_GE(fixture.clock.elapsed() - before, 20000U);
    EXPECT_GE(fixture.fakes.monitor->stops(), 2);
    EXPECT_EQ(fixture.fakes.setup->log->count("fileTransfer.deleteFile"), 0);
    EXPECT_EQ(device.getPortState(), PortState::Monitor);
    EXPECT_TRUE(fixture.fakes.monitor->active());
    EXPECT_EQ(device.getTransactionDepth(), 0);
    EXPECT_EQ(fixture.ports.closed(), 0);

    // Once the monitor mode listens again, transfers get the port.
    fixture.fakes.monitor->setDeaf(false);
    EXPECT_NO_THROW(device.deleteFile(L"x"));
    EXPECT_EQ(fixture.fakes.setup->log->count("fileTransfer.deleteFile"), 1);
    stopAndWaitIdle(fixture);
    EXPECT_EQ(fixture.ports.concurrentUses(), 0);
}

struct EndCase {
    const char* name;
    bool abort;
};

class MonitorModeJustStarting : public ::testing::TestWithParam<EndCase> {};

// A stop or abort that comes after the monitor thread took the listener but before its
// monitor mode started would find nothing to end; it is repeated once the mode has started.
TEST_P(MonitorModeJustStarting, EndsOnceItHasStarted) {
    FakeDevice fixture;
    KestrixDevice& device = fixture.build();
    kxtest::FakeAbortTarget target;
    kxtest::FakeMonitorListener listener(&target);
    MonitorControl& monitor = *fixture.fakes.monitor;
    monitor.closeGate();
    device.startMonitorMode(&listener);
    ASSERT_TRUE(monitor.waitUntil([](const MonitorControl& m) { return m.entered() == 1; }));
    const int requestsBefore = fixture.fakes.setup->log->count("monitor.");
    std::thread opener([&] {
        // The gate opens once the request has found nothing to end.
        EXPECT_TRUE(eventually(
            [&] { return fixture.fakes.setup->log->count("monitor.") > requestsBefore; }));
        monitor.openGate();
    });

    if (GetParam().abort) {
        device.abortMonitorMode();
    } else {
        device.stopMonitorMode();
    }
    opener.join();

    EXPECT_TRUE(eventually([&] { return device.isMonitorModeIdle(); }));
    EXPECT_EQ(monitor.starts(), 1);
    EXPECT_EQ(monitor.ends(), 1);
    EXPECT_EQ(target.aborts.load(), GetParam().abort ? 1 : 0);
    EXPECT_EQ(device.getPortState(), PortState::Idle);
}

INSTANTIATE_TEST_SUITE_P(Requests, MonitorModeJustStarting,
                         ::testing::Values(EndCase{"Stop", false}, EndCase{"Abort", true}),
                         [](const ::testing::TestParamInfo<EndCase>& p) {
                             return std::string(p.param.name);
                         });

// Destroying a device whose monitor mode still runs stops it and waits for its thread
// before anything is freed.
TEST(MonitorArbitration, DestructorStopsARunningMonitorAndWaitsForItsThread) {
    FakeDevice fixture;
    KestrixDevice& device = fixture.build();
    kxtest::FakeMonitorListener listener;
    device.startMonitorMode(&listener);
    ASSERT_TRUE(started(*fixture.fakes.monitor, 1));

    fixture.device.reset();

    EXPECT_EQ(fixture.fakes.monitor->ends(), 1);
    EXPECT_FALSE(fixture.fakes.monitor->active());
    EXPECT_EQ(fixture.ports.closed(), 1);
    EXPECT_EQ(fixture.ports.concurrentUses(), 0);
}

// The same for a monitor thread that has not reached its monitor mode yet.
TEST(MonitorArbitration, DestructorEndsAMonitorThreadStillStarting) {
    FakeDevice fixture;
    KestrixDevice& device = fixture.build();
    kxtest::FakeMonitorListener listener;
    fixture.fakes.monitor->closeGate();
    device.startMonitorMode(&listener);
    ASSERT_TRUE(
        fixture.fakes.monitor->waitUntil([](const MonitorControl& m) { return m.entered() == 1; }));
    std::thread opener([&] {
        // The gate opens while the destructor waits.
        EXPECT_TRUE(eventually([&] { return fixture.fakes.monitor->stops() >= 1; }));
        fixture.fakes.monitor->openGate();
    });

    fixture.device.reset();
    opener.join();

    EXPECT_EQ(fixture.fakes.monitor->starts(), fixture.fakes.monitor->ends());
    EXPECT_FALSE(fixture.fakes.monitor->active());
    EXPECT_EQ(fixture.ports.closed(), 1);
}

#if !defined(__SANITIZE_THREAD__)
// A monitor thread that outlives the destructor's bound would use freed memory; the process
// ends instead, as for a joinable thread that is destroyed.
TEST(MonitorArbitrationDeathTest, DestructorEndsTheProcessWhenTheMonitorNeverEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            FakeDevice fixture;
            fixture.clock.setRealSliceMilliseconds(1);
            KestrixDevice& device = fixture.build();
            kxtest::FakeMonitorListener listener;
            device.startMonitorMode(&listener);
            if (started(*fixture.fakes.monitor, 1)) {
                fixture.fakes.monitor->setDeaf(true);
                fixture.device.reset();
            }
        },
        "");
}
#endif

}  // namespace
