// The Vellix monitor protocol byte by byte, against a scripted display.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/monitor/VellixMonitorModeStrategy.h"
#include "tests/support/FakeStrategies.h"
#include "tests/support/RecordingMonitorListener.h"
#include "tests/support/ScriptedPort.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using kxtest::RecordingMonitorListener;
using kxtest::ScriptedPort;
using kxtest::ShownContent;
using ZoDor::VellixMonitorModeStrategy;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Fixture {
    explicit Fixture(ScriptedPort::Semantics semantics = ScriptedPort::Semantics::Com)
        : port(semantics) {}

    // The line fails once the display has said everything: the way this family's monitor
    // mode ends by itself.
    void failWhenExhausted() {
        port.setExhaustedHook([] {
            ZoDor::raise<ZoDor::LostConnectionException>({L"ScriptedPort -- ", L"gone"});
        });
    }
    // A silent line on which a read takes a moment of real time, so that the loop does not
    // spin while the test goes on.
    void waitWhenExhausted(ScriptedPort& silent) {
        silent.setExhaustedHook([this] {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(5), [this] { return released; });
        });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    void run() { strategy.startMonitorMode(port, &listener, *fakes.device); }

    kxtest::FakeDevice fakes{144};
    ScriptedPort port;
    VellixMonitorModeStrategy strategy;
    RecordingMonitorListener listener;
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
};

// One request, then each line up to 0x0D; acknowledgements, line feeds and the 0 of a HID
// read that found nothing carry no text. The failure that ends the stream leaves the start.
TEST(VellixMonitor, RequestThenLinesUntilTheLineFails) {
    for (ScriptedPort::Semantics semantics :
         {ScriptedPort::Semantics::Com, ScriptedPort::Semantics::Hid}) {
        Fixture f(semantics);
        f.fakes.build();
        f.port.queueLater({0x06});
        f.port.queueLater(text("Hel"));
        f.port.queueLater(text("lo\r\n"));
        f.port.queueLater({'W', 'o', 0x00, 'r', 'l', 'd', 0x0D});
        f.port.queueLater(text("\r"));
        f.failWhenExhausted();

        EXPECT_THROW(f.run(), ZoDor::LostConnectionException);

        EXPECT_EQ(f.port.written(), (Bytes{0x05, 0x07}));
        EXPECT_EQ(
            f.listener.contents(),
            (std::vector<ShownContent>{{"Hello", 0, true}, {"World", 0, true}, {"", 0, true}}));
        EXPECT_FALSE(f.strategy.isMonitorModeActive());
        // The done event was set on the way out: a stop finds nothing to wait for.
        f.strategy.stopMonitorMode();
    }
}

TEST(VellixMonitor, LongLineKeepsItsFirst511Bytes) {
    Fixture f;
    f.fakes.build();
    f.port.queueLater(Bytes(600, 'A'));
    f.port.queueLater(text("\rB\r"));
    f.failWhenExhausted();

    EXPECT_THROW(f.run(), ZoDor::LostConnectionException);

    EXPECT_EQ(f.listener.contents(),
              (std::vector<ShownContent>{{std::string(511, 'A'), 0, true}, {"B", 0, true}}));
}

// A read time-out belongs to the stream; a stop from another thread ends it after the current
// read, and a second start meanwhile is refused. Abort does nothing for this family.
TEST(VellixMonitor, StopEndsTheStreamAndASecondStartIsRefused) {
    Fixture f;
    f.fakes.build();
    f.port.queueLater(text("one\r"));
    f.waitWhenExhausted(f.port);
    std::thread monitor([&] { EXPECT_NO_THROW(f.run()); });
    ASSERT_TRUE(f.listener.waitForContents(1));
    EXPECT_TRUE(f.strategy.isMonitorModeActive());

    std::wstring message;
    ScriptedPort other;
    try {
        f.strategy.startMonitorMode(other, &f.listener, *f.fakes.device);
    } catch (const ZoDor::MethodCollisionException& e) {
        message = e.getMessage();
    }
    EXPECT_EQ(message,
              L"VellixMonitorModeStrategy::startMonitorMode --  Method is already active. It "
              L"cannot be activated for a second time");
    EXPECT_TRUE(other.written().empty());

    f.strategy.abortMonitorMode();
    EXPECT_TRUE(f.strategy.isMonitorModeActive());

    f.release();
    f.strategy.stopMonitorMode();
    monitor.join();
    EXPECT_FALSE(f.strategy.isMonitorModeActive());
    EXPECT_EQ(f.port.written(), (Bytes{0x05, 0x07}));
}

// A listener that stops the monitor mode it is told about ends it when it returns, without
// waiting for itself.
TEST(VellixMonitor, StopFromTheListenerEndsTheStream) {
    Fixture f;
    f.fakes.build();
    f.port.queueLater(text("one\rtwo\r"));
    f.listener.afterEach = [&](std::size_t) { f.strategy.stopMonitorMode(); };
    const std::uint64_t before = f.fakes.clock.elapsed();

    EXPECT_NO_THROW(f.run());

    EXPECT_EQ(f.listener.contents(), (std::vector<ShownContent>{{"one", 0, true}}));
    EXPECT_LT(f.fakes.clock.elapsed() - before, 1000U);
    EXPECT_FALSE(f.strategy.isMonitorModeActive());
}

// Two threads that start at the same moment: exactly one runs.
TEST(VellixMonitor, SimultaneousStartsRunOnce) {
    Fixture f;
    f.fakes.build();
    f.waitWhenExhausted(f.port);
    ScriptedPort second;
    f.waitWhenExhausted(second);
    std::atomic<int> refused{0};
    auto start = [&](ScriptedPort& port) {
        try {
            f.strategy.startMonitorMode(port, &f.listener, *f.fakes.device);
        } catch (const ZoDor::MethodCollisionException&) {
            refused.fetch_add(1);
        }
    };
    std::thread a([&] { start(f.port); });
    std::thread b([&] { start(second); });
    ASSERT_TRUE(kxtest::eventually([&] {
        return refused.load() == 1 && f.port.written().size() + second.written().size() == 2;
    }));
    f.strategy.stopMonitorMode();
    a.join();
    b.join();
    EXPECT_EQ(refused.load(), 1);
    EXPECT_EQ(f.port.written().size() + second.written().size(), 2U);
}

}  // namespace
