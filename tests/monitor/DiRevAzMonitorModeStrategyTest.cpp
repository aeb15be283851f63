// The DiRevAz monitor protocol byte by byte, against a scripted display.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/monitor/DiRevAzMonitorModeStrategy.h"
#include "tests/support/FakeStrategies.h"
#include "tests/support/RecordingMonitorListener.h"
#include "tests/support/ScriptedPort.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using kxtest::RecordingMonitorListener;
using kxtest::ScriptedPort;
using kxtest::ShownContent;
using ZoDor::DiRevAzMonitorModeStrategy;

constexpr std::uint8_t kCode = 85;
const Bytes kRequest = {0x79, kCode, 0x01, 0x07, 0x16};
const Bytes kSwitchOn = {0x79, kCode, 0x02, 0x0B, 0x01, 0x16};
const Bytes kSwitchOff = {0x79, kCode, 0x02, 0x0B, 0x00, 0x16};
const Bytes kAck = {0x79, kCode, 0x02, 0x07, 0x7E, 0x16};

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// A display message of `cells` at raw position byte `position`.
Bytes displayMessage(std::uint8_t position, const Bytes& cells) {
    Bytes m = {0x79, kCode, static_cast<std::uint8_t>(1 + 8 + cells.size()), 0x1B, position};
    m.insert(m.end(), 6, 0x00);
    m.push_back(static_cast<std::uint8_t>(cells.size()));
    m.insert(m.end(), cells.begin(), cells.end());
    m.push_back(0x16);
    return m;
}

ShownContent shown(const Bytes& cells, int position, bool changed) {
    return {std::string(cells.begin(), cells.end()), position, changed};
}

// A code-85 device on a scripted line that acknowledges every request it knows. The
// display's own messages are queued to arrive after the handshake.
struct Fixture {
    explicit Fixture(ScriptedPort::Semantics semantics = ScriptedPort::Semantics::Com)
        : port(semantics) {
        device = &fakes.build();
        port.setResponder([this](std::span<const std::uint8_t> written) -> Bytes {
            const Bytes w(written.begin(), written.end());
            if (answerRequests && (w == kRequest || w == kSwitchOn || w == kSwitchOff)) {
                return kAck;
            }
            return {};
        });
    }
    void stream(std::initializer_list<Bytes> messages) {
        for (const Bytes& m : messages) {
            port.queueLater(m);
        }
    }
    // Ends the loop when the display has said everything.
    void abortWhenExhausted() {
        port.setExhaustedHook([this] { strategy.abortMonitorMode(); });
    }
    void run() { strategy.startMonitorMode(port, &listener, *device); }

    kxtest::FakeDevice fakes{kCode};
    ZoDor::KestrixDevice* device = nullptr;
    ScriptedPort port;
    bool answerRequests = true;
    DiRevAzMonitorModeStrategy strategy;
    RecordingMonitorListener listener;
};

TEST(DiRevAzMonitor, HandshakeStreamAndCloseOnTheWire) {
    Fixture f;
    const Bytes cells = {0x01, 0x02, 0x03};
    f.stream({displayMessage(0xFF, cells),
              displayMessage(4, cells),
              {0x79, kCode, 0x02, 0x55, 0x09, 0x16},
              displayMessage(4, {0x01, 0x09, 0x03})});
    f.abortWhenExhausted();

    f.run();

    EXPECT_EQ(f.port.written(), concat({kRequest, kSwitchOn, kSwitchOff}));
    EXPECT_EQ(f.listener.contents(),
              (std::vector<ShownContent>{shown(cells, 0, true), shown(cells, 5, false),
                                         shown({0x01, 0x09, 0x03}, 5, true)}));
    EXPECT_EQ(f.listener.events(), (Bytes{0x09}));
    EXPECT_FALSE(f.strategy.isMonitorModeActive());
    EXPECT_EQ(f.port.record()->concurrentUses.load(), 0);
}

struct SkippedCase {
    const char* name;
    Bytes message;
};

class DiRevAzMonitorSkips : public ::testing::TestWithParam<SkippedCase> {};

// Messages that do not fit are skipped without notice; the stream goes on with the next.
TEST_P(DiRevAzMonitorSkips, MessagesThatDoNotFit) {
    Fixture f;
    const Bytes good = {0x3F, 0x07};
    f.stream({GetParam().message, displayMessage(0xFF, good)});
    f.abortWhenExhausted();

    f.run();

    EXPECT_EQ(f.listener.contents(), (std::vector<ShownContent>{shown(good, 0, true)}));
    EXPECT_TRUE(f.listener.events().empty());
}

Bytes withCellCount(std::uint8_t count) {
    Bytes m = displayMessage(0xFF, {0x01, 0x02, 0x03});
    m[4 + 7] = count;
    return m;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiRevAzMonitorSkips,
    ::testing::Values(SkippedCase{"OtherTypeCode", {0x79, 84, 0x02, 0x55, 0x01, 0x16}},
                      SkippedCase{"OtherKind", {0x79, kCode, 0x02, 0x41, 0x01, 0x16}},
                      SkippedCase{"NoStartByte", {0x7A, kCode, 0x02, 0x55, 0x01, 0x16}},
                      SkippedCase{"ShortHeader", {0x79, kCode}},
                      SkippedCase{"MoreThan251DataBytes", {0x79, kCode, 0xFC, 0x1B, 0xFF, 0x00}},
                      SkippedCase{"DataCutShort", {0x79, kCode, 0x0C, 0x1B, 0xFF, 0x00, 0x00}},
                      SkippedCase{"DisplayMessageBelowEightBytes",
                                  {0x79, kCode, 0x05, 0x1B, 1, 2, 3, 4, 0x16}},
                      // Three cells and the end byte leave room for four.
                      SkippedCase{"CellCountBeyondTheData", withCellCount(5)},
                      SkippedCase{"EventWithoutValue", {0x79, kCode, 0x00, 0x55, 0x16}}),
    [](const ::testing::TestParamInfo<SkippedCase>& p) { return std::string(p.param.name); });

// A cell count that uses the room up to the end byte is still taken.
TEST(DiRevAzMonitor, CellCountUpToTheEndByteIsTaken) {
    Fixture f;
    f.stream({withCellCount(4)});
    f.abortWhenExhausted();
    f.run();
    EXPECT_EQ(f.listener.contents(),
              (std::vector<ShownContent>{shown({0x01, 0x02, 0x03, 0x16}, 0, true)}));
}

struct HandshakeCase {
    const char* name;
    ScriptedPort::Semantics semantics;
    bool answerRequest;
    bool answerSwitch;
    Bytes written;
};

class DiRevAzMonitorHandshake : public ::testing::TestWithParam<HandshakeCase> {};

// A handshake that fails ends the start at once; a stop afterwards returns at once. On a COM
// line the missing answer is a read failure, after which the closing switch goes out once.
TEST_P(DiRevAzMonitorHandshake, FailureEndsTheStart) {
    const HandshakeCase& c = GetParam();
    Fixture f(c.semantics);
    f.port.setResponder([&](std::span<const std::uint8_t> written) -> Bytes {
        const Bytes w(written.begin(), written.end());
        if ((w == kRequest && c.answerRequest) || (w == kSwitchOn && c.answerSwitch)) {
            return kAck;
        }
        if (w == kRequest || w == kSwitchOn) {
            return {0x79, kCode, 0x02, 0x07, 0x7F, 0x16};  // refused
        }
        return {};
    });
    f.port.setExhaustedHook([&] { ADD_FAILURE() << "the stream was read"; });

    f.run();

    EXPECT_EQ(f.port.written(), c.written);
    EXPECT_FALSE(f.strategy.isMonitorModeActive());
    f.strategy.stopMonitorMode();
    EXPECT_TRUE(f.listener.contents().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiRevAzMonitorHandshake,
    ::testing::Values(HandshakeCase{"RequestRefused", ScriptedPort::Semantics::Com, false, true,
                                    kRequest},
                      HandshakeCase{"SwitchRefused", ScriptedPort::Semantics::Hid, true, false,
                                    concat({kRequest, kSwitchOn})}),
    [](const ::testing::TestParamInfo<HandshakeCase>& p) { return std::string(p.param.name); });

TEST(DiRevAzMonitor, SilentComLineEndsTheStartAfterOneClosingSwitch) {
    Fixture f(ScriptedPort::Semantics::Com);
    f.answerRequests = false;

    f.run();

    EXPECT_EQ(f.port.written(), concat({kRequest, kSwitchOff}));
    EXPECT_FALSE(f.strategy.isMonitorModeActive());
}

// A stop that comes while the display has not answered the handshake returns once the start
// has given up.
TEST(DiRevAzMonitor, StopDuringTheHandshakeReturns) {
    Fixture f(ScriptedPort::Semantics::Hid);
    std::thread stopper;
    std::atomic<bool> stopReturned{false};
    f.port.setResponder([&](std::span<const std::uint8_t> written) -> Bytes {
        if (Bytes(written.begin(), written.end()) == kRequest) {
            const std::uint64_t before = f.fakes.clock.elapsed();
            stopper = std::thread([&] {
                f.strategy.stopMonitorMode();
                stopReturned = true;
            });
            // The stop waits in rounds of 100 ms on the clock: once one has passed, it has
            // asked the start to end.
            EXPECT_TRUE(
                kxtest::eventually([&] { return f.fakes.clock.elapsed() >= before + 100; }));
        }
        return {};
    });

    f.run();
    stopper.join();

    EXPECT_TRUE(stopReturned);
    EXPECT_EQ(f.port.written(), kRequest);
    EXPECT_FALSE(f.strategy.isMonitorModeActive());
}

// After the facade's stop request the switch messages are left out, in the handshake and at
// the end.
TEST(DiRevAzMonitor, StopRequestOfTheDeviceLeavesTheSwitchOut) {
    Fixture f;
    f.device->abortMonitorMode();
    ASSERT_TRUE(f.device->isMonitorStopRequested());
    f.stream({displayMessage(0xFF, {0x11})});
    f.abortWhenExhausted();

    f.run();

    EXPECT_EQ(f.port.written(), kRequest);
    EXPECT_EQ(f.listener.contents(), (std::vector<ShownContent>{shown({0x11}, 0, true)}));
}

// A listener that fails costs only its own message.
TEST(DiRevAzMonitor, FailingListenerCostsOnlyItsMessage) {
    Fixture f;
    f.stream({displayMessage(0xFF, {0x01}), displayMessage(0xFF, {0x02})});
    f.listener.afterEach = [](std::size_t calls) {
        if (calls == 1) {
            throw std::runtime_error("listener failed");
        }
    };
    f.abortWhenExhausted();

    f.run();

    EXPECT_EQ(f.listener.contents().size(), 2U);
    EXPECT_EQ(f.port.written(), concat({kRequest, kSwitchOn, kSwitchOff}));
}

// A second start waits for the first; when that one does not end it gives up after 20 s.
TEST(DiRevAzMonitor, SecondStartWaitsForTheFirstWithinItsBound) {
    Fixture f(ScriptedPort::Semantics::Hid);
    f.fakes.clock.setRealSliceMilliseconds(1);
    // The first monitor mode waits in its read (instead of spinning on a silent line) until
    // the test lets it go on.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    f.port.setExhaustedHook([&] {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return released; });
    });
    std::thread first([&] { f.run(); });
    ASSERT_TRUE(kxtest::eventually([&] { return f.strategy.isMonitorModeActive(); }));

    ScriptedPort other(ScriptedPort::Semantics::Hid);
    const std::uint64_t before = f.fakes.clock.elapsed();
    std::wstring message;
    try {
        f.strategy.startMonitorMode(other, &f.listener, *f.device);
    } catch (const ZoDor::MethodCollisionException& e) {
        message = e.getMessage();
    }
    EXPECT_EQ(message,
              L"DiRevAzMonitorModeStrategy::startMonitorMode --  Method is already active. It "
              L"cannot be activated for a second time");
    EXPECT_GE(f.fakes.clock.elapsed() - before, 20000U);
    EXPECT_TRUE(other.written().empty());

    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    changed.notify_all();
    f.strategy.stopMonitorMode();
    first.join();
    EXPECT_FALSE(f.strategy.isMonitorModeActive());
}

struct RdxCase {
    const char* name;
    bool start;
    bool displayAnswers;
    Bytes written;
};

class DiRevAzRdx : public ::testing::TestWithParam<RdxCase> {};

// RDX goes to the fixed address 0x54 whatever the type code; the answer, or its absence, is
// of no interest.
TEST_P(DiRevAzRdx, SwitchesAtTheFixedAddress) {
    const RdxCase& c = GetParam();
    Fixture f(ScriptedPort::Semantics::Com);
    f.port.setResponder([&](std::span<const std::uint8_t>) -> Bytes {
        return c.displayAnswers ? Bytes{0x79, 0x54, 0x02, 0x07, 0x7E, 0x16} : Bytes{};
    });
    if (c.start) {
        EXPECT_NO_THROW(f.strategy.startRDX(f.port));
    } else {
        EXPECT_NO_THROW(f.strategy.stopRDX(f.port));
    }
    EXPECT_EQ(f.port.written(), c.written);
    EXPECT_EQ(f.port.clears(), 2);
    EXPECT_EQ(f.port.pending(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiRevAzRdx,
    ::testing::Values(RdxCase{"Start", true, true, {0x79, 0x54, 0x02, 0x50, 0x01, 0x16}},
                      RdxCase{"Stop", false, true, {0x79, 0x54, 0x02, 0x50, 0x00, 0x16}},
                      RdxCase{
                          "StartOnASilentLine", true, false, {0x79, 0x54, 0x02, 0x50, 0x01, 0x16}}),
    [](const ::testing::TestParamInfo<RdxCase>& p) { return std::string(p.param.name); });

}  // namespace
