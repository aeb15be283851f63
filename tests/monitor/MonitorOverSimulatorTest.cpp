// Monitor mode through the device facade against simulated displays: the display found and
// identified, its monitor strategy chosen by the selection, and the facade's hand-over to
// transfers while the display streams. Virtual clock; waits for other threads are bounded.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/PortFactory.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/HidDeviceInfo.h"
#include "devicelib/platform/HidVendorId.h"
#include "devicelib/platform/Text.h"
#include "devicelib/platform/VirtualClock.h"
#include "devicelib/port/HidPort.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/SimulatedPort.h"
#include "sim/model/ModelTable.h"
#include "sim/model/TextCells.h"
#include "tests/support/FakeStrategies.h"
#include "tests/support/RecordingMonitorListener.h"

namespace {

using kxsim::PortSemantics;
using kxsim::SimulatedDisplay;
using kxtest::eventually;
using kxtest::RecordingMonitorListener;
using kxtest::ShownContent;
using ZoDor::KestrixDevice;
using ZoDor::PortState;

// A port that notices two users at once, around a simulated one. Once `gone` is set it fails
// as a port whose device has disappeared: writes throw; reads throw on a COM port and find
// nothing on a USB-HID one (whose reads never throw).
class CheckedPort final : public ZoDor::SerialPort {
public:
    CheckedPort(std::unique_ptr<ZoDor::SerialPort> inner, PortSemantics semantics,
                std::atomic<int>& concurrent, std::atomic<int>& closed,
                const std::atomic<bool>& gone)
        : inner_(std::move(inner)),
          semantics_(semantics),
          concurrent_(concurrent),
          closed_(closed),
          gone_(gone) {}
    ~CheckedPort() override { closed_.fetch_add(1); }

    void writeBuffer(const std::uint8_t* data, std::uint32_t length) override {
        Use use(*this);
        if (gone_.load()) {
            ZoDor::raise<ZoDor::CannotWriteToPortException>(
                {L"CheckedPort::writeBuffer -- ", L"gone"});
        }
        inner_->writeBuffer(data, length);
    }
    std::uint32_t readBuffer(std::uint8_t* data, std::uint32_t length) override {
        Use use(*this);
        if (gone()) {
            return 0;
        }
        return inner_->readBuffer(data, length);
    }
    std::uint8_t readByte() override {
        Use use(*this);
        if (gone()) {
            return 0;
        }
        return inner_->readByte();
    }
    void writeByte(std::uint8_t value) override { writeBuffer(&value, 1); }
    void clearBuffers() override {
        Use use(*this);
        if (!gone_.load()) {
            inner_->clearBuffers();
            return;
        }
        // The ports' own pause before they purge, which a dead device does not shorten.
        ZoDor::currentClock().sleep(50);
    }
    void setBaudRate(std::uint32_t rate) override { inner_->setBaudRate(rate); }
    std::uint32_t getBaudRate() override { return inner_->getBaudRate(); }
    bool canSwitchBaudRate() override { return inner_->canSwitchBaudRate(); }
    ZoDor::PortType getPortType() override { return inner_->getPortType(); }

private:
    class Use {
    public:
        explicit Use(CheckedPort& port) : port_(port) {
            if (port_.inside_.fetch_add(1) != 0) {
                port_.concurrent_.fetch_add(1);
            }
        }
        ~Use() { port_.inside_.fetch_sub(1); }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        CheckedPort& port_;
    };

    // True (nothing read, after the port's whole read wait) on a USB-HID port that is gone;
    // throws at once on a COM port that is.
    bool gone() const {
        if (!gone_.load()) {
            return false;
        }
        if (semantics_ == PortSemantics::Hid) {
            ZoDor::currentClock().sleep(ZoDor::HidPort::kReadWaitMs);
        } else {
            ZoDor::raise<ZoDor::CannotReadFromPortException>(
                {L"CheckedPort::readBuffer -- ", L"gone"});
        }
        return true;
    }

    std::unique_ptr<ZoDor::SerialPort> inner_;
    PortSemantics semantics_;
    std::atomic<int>& concurrent_;
    std::atomic<int>& closed_;
    const std::atomic<bool>& gone_;
    std::atomic<int> inside_{0};
};

class DisplayPorts final : public ZoDor::PortFactory {
public:
    DisplayPorts(SimulatedDisplay& display, PortSemantics semantics)
        : display_(display), semantics_(semantics) {}
    std::unique_ptr<ZoDor::SerialPort> openComPort(int) override { return open(); }
    std::unique_ptr<ZoDor::SerialPort> openHidPort(std::wstring_view) override { return open(); }

    std::atomic<int> opened{0};
    std::atomic<int> closed{0};
    std::atomic<int> concurrentUses{0};
    std::atomic<bool> gone{false};  // the ports opened so far and later fail

private:
    std::unique_ptr<ZoDor::SerialPort> open() {
        auto port = std::make_unique<kxsim::SimulatedPort>(display_, semantics_);
        opened.fetch_add(1);
        return std::make_unique<CheckedPort>(std::move(port), semantics_, concurrentUses, closed,
                                             gone);
    }

    SimulatedDisplay& display_;
    PortSemantics semantics_;
};

struct Family {
    const char* name;
    std::uint8_t code;
    PortSemantics semantics;
    kxsim::PlakonProtocol plakonProtocol = kxsim::PlakonProtocol::New;
};

// A display on a port of its own and the device found on it.
struct Fixture {
    explicit Fixture(const Family& family)
        : display(kxsim::DisplayConfig::forModel(family.code)), ports(display, family.semantics) {
        display.updateState(
            [&](kxsim::DisplayState& s) { s.monitor.plakonProtocol = family.plakonProtocol; });
        if (family.semantics == PortSemantics::Com) {
            device = std::make_unique<KestrixDevice>(3);
        } else {
            device = std::make_unique<KestrixDevice>(ZoDor::fromUtf8(
                "virtual:/sim/" +
                ZoDor::hidPathIdentity(ZoDor::configuredHidVendorId(),
                                       kxsim::ModelTable::defaultProductId(family.code), -1) +
                "#monitor"));
        }
    }
    ~Fixture() {
        if (device) {
            device->stopMonitorMode();
            EXPECT_TRUE(eventually([&] { return device->isMonitorModeIdle(); }));
        }
        device.reset();
        EXPECT_EQ(ports.concurrentUses.load(), 0);
        EXPECT_EQ(ports.opened.load(), ports.closed.load());
    }

    // Waits until the display streams and the PC follows it: past its synchronisation and
    // whatever the handshake left on the line (the PC's first reads end within their
    // time-outs, which the monitor loop spends on the virtual clock).
    void waitUntilFollowing() {
        ASSERT_TRUE(eventually([&] {
            const kxsim::MonitorState m = display.state().monitor;
            return m.stream != kxsim::MonitorStream::Off && !m.awaitingPollAnswer &&
                   device->getPortState() == PortState::Monitor;
        }));
        const std::uint64_t from = clock.elapsed();
        ASSERT_TRUE(eventually([&] { return clock.elapsed() >= from + 6000; }));
    }

    // Shows something until the listener has heard of it. A message that reaches the PC
    // while it purges its input (after a silent read) is lost, as on a real line; on the
    // virtual clock those purges take a good part of the real time, so one try is not enough.
    void showUntilHeard(const std::function<void()>& show) {
        const std::size_t before = heard();
        for (int attempt = 0; attempt < 50 && heard() == before; ++attempt) {
            show();
            const std::uint64_t from = clock.elapsed();
            eventually([&] { return heard() > before || clock.elapsed() >= from + 6000; });
        }
        ASSERT_GT(heard(), before);
    }
    std::size_t heard() const { return listener.contents().size() + listener.events().size(); }

    ZoDor::VirtualClock clock;
    ZoDor::ScopedClockOverride useClock{clock};
    SimulatedDisplay display;
    DisplayPorts ports;
    ZoDor::ScopedPortFactoryOverride usePorts{ports};
    std::unique_ptr<KestrixDevice> device;
    kxtest::FakeAbortTarget abortTarget;
    RecordingMonitorListener listener{&abortTarget};
};

// The contents without the repeats of showUntilHeard (the same bytes at the same position).
std::vector<ShownContent> withoutRepeats(const std::vector<ShownContent>& contents) {
    std::vector<ShownContent> out;
    for (const ShownContent& c : contents) {
        if (out.empty() || out.back().bytes != c.bytes || out.back().position != c.position) {
            out.push_back(c);
        }
    }
    return out;
}

std::string cellsOf(const std::string& text) {
    const std::vector<std::uint8_t> cells = kxsim::cellsForText(text);
    return std::string(cells.begin(), cells.end());
}

struct FollowCase {
    Family family;
    // For "Hello" at 3, then the cursor on 4 (after what the display sent when it started),
    // without repeats.
    std::vector<ShownContent> expected;
};

class MonitorFollowsTheDisplay : public ::testing::TestWithParam<FollowCase> {};

TEST_P(MonitorFollowsTheDisplay, ContentAndCursorReachTheListener) {
    const FollowCase& c = GetParam();
    Fixture f(c.family);
    ASSERT_TRUE(f.device->isServiceSupported(1));
    f.device->startMonitorMode(&f.listener);
    f.waitUntilFollowing();

    f.showUntilHeard([&] { f.display.showText("Hello", 3); });
    f.showUntilHeard([&] { f.display.moveCursor(4); });
    EXPECT_EQ(withoutRepeats(f.listener.contents()), c.expected);

    f.device->stopMonitorMode();
    EXPECT_TRUE(eventually([&] { return f.device->isMonitorModeIdle(); }));
    EXPECT_EQ(f.device->getPortState(), PortState::Idle);
    if (c.family.code != 144) {
        // The display was switched off again (the Vellix protocol has no way to).
        EXPECT_EQ(f.display.state().monitor.stream, kxsim::MonitorStream::Off);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Families, MonitorFollowsTheDisplay,
    ::testing::Values(
        FollowCase{{"DiRevAzCom", 84, PortSemantics::Com},
                   {{cellsOf("Hello"), 3, true}, {cellsOf("Hello"), 4, false}}},
        FollowCase{{"DiRevAzHid", 100, PortSemantics::Hid},
                   {{cellsOf("Hello"), 3, true}, {cellsOf("Hello"), 4, false}}},
        FollowCase{{"PlakonNew", 5, PortSemantics::Com}, {{"Hello", 3, true}, {"Hello", 4, false}}},
        FollowCase{{"PlakonOld", 120, PortSemantics::Com, kxsim::PlakonProtocol::Old},
                   {{"Hello", 3, true}, {"Hello", 4, false}}},
        // The Vellix display starts with the line it shows (empty here); its lines carry no
        // cursor.
        FollowCase{{"Vellix", 144, PortSemantics::Hid}, {{"", 0, true}, {"Hello", 0, true}}}),
    [](const ::testing::TestParamInfo<FollowCase>& p) { return std::string(p.param.family.name); });

// A display that never answers the start: the monitor mode ends by itself, the device is
// idle, and a stop returns.
TEST(MonitorOverSimulator, DisplayThatNeverAnswersTheStartLeavesTheDeviceIdle) {
    Fixture f({"DiRevAz", 84, PortSemantics::Hid});
    kxsim::Misbehaviour silent;
    silent.silent = true;
    silent.onlyFor = {"monitor-start"};
    f.display.setMisbehaviour(silent);

    f.device->startMonitorMode(&f.listener);
    f.device->stopMonitorMode();
    EXPECT_TRUE(eventually([&] { return f.device->isMonitorModeIdle(); }));
    EXPECT_EQ(f.device->getPortState(), PortState::Idle);
    EXPECT_EQ(f.display.state().monitor.stream, kxsim::MonitorStream::Off);
}

// Abort: the listener's target hears of it, the monitor mode ends without the closing
// switch (the device's stop request leaves it out), the port is closed.
TEST(MonitorOverSimulator, AbortEndsWithoutTheClosingSwitch) {
    Fixture f({"DiRevAz", 84, PortSemantics::Com});
    f.device->startMonitorMode(&f.listener);
    f.waitUntilFollowing();
    f.display.clearTranscript();

    f.device->abortMonitorMode();

    EXPECT_EQ(f.abortTarget.aborts.load(), 1);
    EXPECT_FALSE(f.device->hasMonitorListener());
    EXPECT_TRUE(eventually([&] { return f.device->isMonitorModeIdle(); }));
    EXPECT_EQ(f.device->getPortState(), PortState::Idle);
    EXPECT_TRUE(f.display.transcript().bytes(kxsim::Direction::ToDevice).empty());
    EXPECT_EQ(f.display.state().monitor.stream, kxsim::MonitorStream::DiRevAz);
}

class MonitorAfterAnAbort : public ::testing::TestWithParam<bool> {};

// An abort ends one monitor mode; the next one that is started switches the display on and
// off again as usual, whether the abort came while one ran or while none did.
TEST_P(MonitorAfterAnAbort, SwitchesTheDisplayAgain) {
    const bool abortWhileRunning = GetParam();
    Fixture f({"DiRevAz", 84, PortSemantics::Com});
    f.device->startMonitorMode(&f.listener);
    f.waitUntilFollowing();
    if (!abortWhileRunning) {
        f.device->stopMonitorMode();
        ASSERT_TRUE(eventually([&] { return f.device->isMonitorModeIdle(); }));
        ASSERT_EQ(f.display.state().monitor.stream, kxsim::MonitorStream::Off);
    }
    f.device->abortMonitorMode();
    ASSERT_TRUE(eventually([&] { return f.device->isMonitorModeIdle(); }));

    f.device->startMonitorMode(&f.listener);
    f.waitUntilFollowing();
    f.showUntilHeard([&] { f.display.showText("again"); });
    f.device->stopMonitorMode();
    EXPECT_TRUE(eventually([&] { return f.device->isMonitorModeIdle(); }));
    EXPECT_EQ(f.display.state().monitor.stream, kxsim::MonitorStream::Off);
}

INSTANTIATE_TEST_SUITE_P(Aborts, MonitorAfterAnAbort, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return std::string(p.param ? "WhileRunning" : "WhileIdle");
                         });

struct FaultCase {
    const char* name;
    kxsim::Misbehaviour misbehaviour;
};

kxsim::Misbehaviour onContent(const std::function<void(kxsim::Misbehaviour&)>& change) {
    kxsim::Misbehaviour m;
    m.onlyFor = {"monitor-content"};
    change(m);
    return m;
}

class MonitorStreamFault : public ::testing::TestWithParam<FaultCase> {};

// A message that is lost, corrupt or cut short is skipped; the next one arrives.
TEST_P(MonitorStreamFault, IsSkippedAndTheStreamGoesOn) {
    Fixture f({"DiRevAz", 84, PortSemantics::Com});
    f.device->startMonitorMode(&f.listener);
    f.waitUntilFollowing();

    f.display.setMisbehaviour(GetParam().misbehaviour);
    f.display.showText("bad");
    // Until the PC has read past it.
    const std::uint64_t from = f.clock.elapsed();
    ASSERT_TRUE(eventually([&] { return f.clock.elapsed() >= from + 6000; }));
    f.display.setMisbehaviour({});
    f.showUntilHeard([&] { f.display.showText("good"); });

    EXPECT_EQ(withoutRepeats(f.listener.contents()),
              (std::vector<ShownContent>{{cellsOf("good"), 0, true}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorStreamFault,
    ::testing::Values(
        FaultCase{"Lost", onContent([](kxsim::Misbehaviour& m) { m.silent = true; })},
        FaultCase{"CorruptHeader", onContent([](kxsim::Misbehaviour& m) { m.corruptIndex = 1; })},
        FaultCase{"CutShort", onContent([](kxsim::Misbehaviour& m) { m.truncateTo = 9; })},
        FaultCase{"NoiseBefore", onContent([](kxsim::Misbehaviour& m) {
                      m.noise = {0x79, 0x54, 0x30};
                  })}),
    [](const ::testing::TestParamInfo<FaultCase>& p) { return std::string(p.param.name); });

// A display that drops off leaves the monitor mode waiting on a silent line; it follows the
// display again when it comes back, and a stop ends it either way.
TEST(MonitorOverSimulator, DisplayThatDropsOffAndComesBack) {
    Fixture f({"DiRevAz", 84, PortSemantics::Com});
    f.device->startMonitorMode(&f.listener);
    f.waitUntilFollowing();

    f.display.dropOff();
    f.display.showText("lost");
    const std::uint64_t from = f.clock.elapsed();
    ASSERT_TRUE(eventually([&] { return f.clock.elapsed() >= from + 6000; }));
    EXPECT_TRUE(f.device->hasMonitorListener());
    EXPECT_FALSE(f.device->isMonitorModeIdle());

    f.display.comeBack();
    f.showUntilHeard([&] { f.display.showText("back"); });
    EXPECT_EQ(withoutRepeats(f.listener.contents()),
              (std::vector<ShownContent>{{cellsOf("back"), 0, true}}));

    f.display.dropOff();
    f.device->stopMonitorMode();
    EXPECT_TRUE(eventually([&] { return f.device->isMonitorModeIdle(); }));
}

// RDX through the facade: the switch is a transfer that suspends the monitor mode, and the
// reading positions reach the listener once it runs again.
TEST(MonitorOverSimulator, ReadingPositionsAfterStartRdx) {
    Fixture f({"DiRevAz", 84, PortSemantics::Hid});
    f.device->startMonitorMode(&f.listener);
    f.waitUntilFollowing();

    f.device->startRDX();
    EXPECT_TRUE(f.display.state().monitor.rdx);
    f.waitUntilFollowing();
    f.showUntilHeard([&] { f.display.sendReadingPosition(9); });
    const std::vector<std::uint8_t> events = f.listener.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events, std::vector<std::uint8_t>(events.size(), 9));

    f.device->stopRDX();
    EXPECT_FALSE(f.display.state().monitor.rdx);
}

enum class CallBack { Transfer, Stop, Abort };

struct CallBackCase {
    const char* name;
    Family family;
    CallBack call;
};

class ListenerCallingBack : public ::testing::TestWithParam<CallBackCase> {};

// A listener that calls back into the device from its monitor thread neither hangs nor waits
// out a bound: a transfer fails at once with the blocked-port text and the monitor mode goes
// on; a stop or an abort ends the monitor mode once the listener returns.
TEST_P(ListenerCallingBack, DoesNotWaitForItself) {
    const CallBackCase& c = GetParam();
    Fixture f(c.family);
    std::atomic<bool> armed{false};  // not for what the display sends when it starts
    std::atomic<bool> called{false};
    std::atomic<bool> returned{false};
    std::atomic<std::uint64_t> spent{0};
    std::wstring message;  // written by the monitor thread before `returned`
    f.listener.afterEach = [&](std::size_t) {
        if (!armed.load() || called.exchange(true)) {
            return;
        }
        const std::uint64_t before = f.clock.elapsed();
        try {
            switch (c.call) {
                case CallBack::Transfer:
                    f.device->stopRDX();
                    break;
                case CallBack::Stop:
                    f.device->stopMonitorMode();
                    break;
                case CallBack::Abort:
                    f.device->abortMonitorMode();
                    break;
            }
        } catch (const ZoDor::KxException& e) {
            message = e.getMessage();
        }
        spent.store(f.clock.elapsed() - before);
        returned.store(true);
    };
    f.device->startMonitorMode(&f.listener);
    f.waitUntilFollowing();
    armed.store(true);
    f.showUntilHeard([&] { f.display.showText("Hello"); });
    ASSERT_TRUE(eventually([&] { return returned.load(); }));

    // The monitor thread is the only one that moves the clock while the listener runs.
    EXPECT_LT(spent.load(), 20000U);
    if (c.call == CallBack::Transfer) {
        EXPECT_EQ(message,
                  L"KestrixDevice::stopRDX -- " + std::wstring(KestrixDevice::kPortBlockedText));
        EXPECT_TRUE(f.device->hasMonitorListener());
        f.showUntilHeard([&] { f.display.showText("still there"); });
        EXPECT_EQ(f.device->getPortState(), PortState::Monitor);
    } else {
        EXPECT_EQ(message, L"");
        EXPECT_FALSE(f.device->hasMonitorListener());
        EXPECT_TRUE(eventually([&] { return f.device->isMonitorModeIdle(); }));
        EXPECT_EQ(f.device->getPortState(), PortState::Idle);
        EXPECT_EQ(f.abortTarget.aborts.load(), c.call == CallBack::Abort ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ListenerCallingBack,
    ::testing::Values(
        CallBackCase{"DiRevAzTransfer", {"DiRevAz", 84, PortSemantics::Hid}, CallBack::Transfer},
        CallBackCase{"DiRevAzStop", {"DiRevAz", 84, PortSemantics::Hid}, CallBack::Stop},
        CallBackCase{"DiRevAzAbort", {"DiRevAz", 84, PortSemantics::Hid}, CallBack::Abort},
        CallBackCase{"PlakonTransfer", {"Plakon", 116, PortSemantics::Com}, CallBack::Transfer},
        CallBackCase{"PlakonStop", {"Plakon", 116, PortSemantics::Com}, CallBack::Stop},
        CallBackCase{"VellixTransfer", {"Vellix", 144, PortSemantics::Hid}, CallBack::Transfer},
        CallBackCase{"VellixStop", {"Vellix", 144, PortSemantics::Hid}, CallBack::Stop}),
    [](const ::testing::TestParamInfo<CallBackCase>& p) { return std::string(p.param.name); });

struct ThrowCase {
    const char* name;
    Family family;
    bool libraryException;  // a KxException, else a std::runtime_error
    bool goesOn;            // the monitor mode follows the display after it
};

class ListenerThatThrows : public ::testing::TestWithParam<ThrowCase> {};

// Whatever a listener throws stays on the monitor thread. DiRevAz drops that one message and
// goes on; the other families end their monitor mode (Plakon switching the display off), and
// the device is idle, its port closed and its next transfer served.
TEST_P(ListenerThatThrows, CostsAtMostItsMonitorMode) {
    const ThrowCase& c = GetParam();
    Fixture f(c.family);
    std::atomic<bool> armed{false};
    std::atomic<int> thrown{0};
    f.listener.afterEach = [&](std::size_t) {
        if (!armed.load() || thrown.fetch_add(1) != 0) {
            return;
        }
        if (c.libraryException) {
            ZoDor::raise<ZoDor::ErrorInProtocolException>(
                {L"Listener::onDisplayContent -- ", L"no"});
        }
        throw std::runtime_error("listener failed");
    };
    f.device->startMonitorMode(&f.listener);
    f.waitUntilFollowing();
    armed.store(true);
    f.showUntilHeard([&] { f.display.showText("Hello"); });
    ASSERT_TRUE(eventually([&] { return thrown.load() > 0; }));

    if (c.goesOn) {
        f.showUntilHeard([&] { f.display.showText("after"); });
        EXPECT_EQ(f.device->getPortState(), PortState::Monitor);
    } else {
        EXPECT_TRUE(eventually([&] { return f.device->isMonitorModeIdle(); }));
        EXPECT_EQ(f.device->getPortState(), PortState::Idle);
        EXPECT_EQ(f.ports.opened.load(), f.ports.closed.load());
        if (c.family.code != 144) {
            EXPECT_EQ(f.display.state().monitor.stream, kxsim::MonitorStream::Off);
        }
    }
    EXPECT_NO_THROW(f.device->stopRDX());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ListenerThatThrows,
    ::testing::Values(ThrowCase{"DiRevAzStd", {"DiRevAz", 84, PortSemantics::Hid}, false, true},
                      ThrowCase{"DiRevAzKx", {"DiRevAz", 84, PortSemantics::Com}, true, true},
                      ThrowCase{"PlakonStd", {"Plakon", 116, PortSemantics::Com}, false, false},
                      ThrowCase{"PlakonKx", {"Plakon", 116, PortSemantics::Com}, true, false},
                      ThrowCase{"VellixStd", {"Vellix", 144, PortSemantics::Hid}, false, false},
                      ThrowCase{"VellixKx", {"Vellix", 144, PortSemantics::Hid}, true, false}),
    [](const ::testing::TestParamInfo<ThrowCase>& p) { return std::string(p.param.name); });

class MonitorUnderLoad : public ::testing::TestWithParam<Family> {};

// While the display streams, two threads run transfers (a stopRDX: on DiRevAz it sends the
// switch, elsewhere it only takes the port). Each transfer either gets the port from the
// monitor mode or collides with the other thread's; the monitor mode comes back after each
// and follows the display again, and nobody uses the port at the same time.
TEST_P(MonitorUnderLoad, TransfersTakeThePortFromARunningMonitor) {
    Fixture f(GetParam());
    f.device->startMonitorMode(&f.listener);
    f.waitUntilFollowing();

    std::atomic<bool> pushing{true};
    std::thread pusher([&] {
        for (int i = 0; pushing.load(); ++i) {
            f.display.showText("line " + std::to_string(i % 1000));
            std::this_thread::yield();
        }
    });
    std::atomic<int> done{0};
    std::atomic<int> collided{0};
    std::atomic<int> failed{0};
    // Ten transfers each; one that collides with the other thread's is tried again.
    auto transfers = [&] {
        for (int ok = 0, attempt = 0; ok < 10 && attempt < 100000; ++attempt) {
            try {
                f.device->stopRDX();
                done.fetch_add(1);
                ++ok;
            } catch (const ZoDor::MethodCollisionException&) {
                collided.fetch_add(1);
                std::this_thread::yield();
            } catch (const ZoDor::KxException& e) {
                failed.fetch_add(1);
                ADD_FAILURE() << kxtest::narrow(e.getMessage());
            }
        }
    };
    std::thread first(transfers);
    std::thread second(transfers);
    first.join();
    second.join();
    pushing = false;
    pusher.join();

    EXPECT_EQ(done.load(), 20);
    EXPECT_EQ(failed.load(), 0);
    // The monitor mode is back and follows the display.
    f.waitUntilFollowing();
    f.showUntilHeard([&] { f.display.showText("final"); });
    const std::vector<ShownContent> seen = f.listener.contents();
    const std::string last = GetParam().code == 84 ? cellsOf("final") : "final";
    EXPECT_EQ(seen.back().bytes, last);
    EXPECT_EQ(f.ports.concurrentUses.load(), 0);
}

class DeviceDestroyedWhileMonitoring : public ::testing::TestWithParam<Family> {};

// Destroying a device whose monitor mode streams ends the monitor mode the usual way (the
// display switched off where the protocol can) before anything of the device is freed.
TEST_P(DeviceDestroyedWhileMonitoring, EndsTheMonitorModeFirst) {
    Fixture f(GetParam());
    f.device->startMonitorMode(&f.listener);
    f.waitUntilFollowing();

    f.device.reset();

    EXPECT_EQ(f.ports.opened.load(), f.ports.closed.load());
    EXPECT_EQ(f.ports.concurrentUses.load(), 0);
    if (GetParam().code != 144) {
        EXPECT_EQ(f.display.state().monitor.stream, kxsim::MonitorStream::Off);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, DeviceDestroyedWhileMonitoring,
                         ::testing::Values(Family{"DiRevAz", 84, PortSemantics::Com},
                                           Family{"Plakon", 116, PortSemantics::Com},
                                           Family{"Vellix", 144, PortSemantics::Hid}),
                         [](const ::testing::TestParamInfo<Family>& p) {
                             return std::string(p.param.name);
                         });

class PortGoneWhileMonitoring : public ::testing::TestWithParam<Family> {};

// The port's device disappears while the monitor mode streams: the monitor mode keeps
// waiting (a stop would end it), a transfer still gets the port handed over and fails or
// succeeds on its own, and the monitor mode it resumes cannot start on the dead port, so the
// device ends idle with its port closed; nothing hangs.
TEST_P(PortGoneWhileMonitoring, TransferTakesOverAndTheDeviceEndsIdle) {
    Fixture f(GetParam());
    f.device->startMonitorMode(&f.listener);
    f.waitUntilFollowing();

    f.ports.gone = true;
    const std::uint64_t from = f.clock.elapsed();
    ASSERT_TRUE(eventually([&] { return f.clock.elapsed() >= from + 3000; }));
    std::wstring message;
    try {
        f.device->stopRDX();
    } catch (const ZoDor::KxException& e) {
        message = e.getMessage();
    }
    EXPECT_EQ(message.find(KestrixDevice::kMonitorBlocksText), std::wstring::npos);
    EXPECT_EQ(message.find(KestrixDevice::kPortBlockedText), std::wstring::npos);

    EXPECT_TRUE(eventually([&] { return f.device->isMonitorModeIdle(); }));
    EXPECT_EQ(f.device->getPortState(), PortState::Idle);
    EXPECT_EQ(f.ports.opened.load(), f.ports.closed.load());
    EXPECT_EQ(f.ports.concurrentUses.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Families, PortGoneWhileMonitoring,
                         ::testing::Values(Family{"DiRevAzCom", 84, PortSemantics::Com},
                                           Family{"DiRevAzHid", 100, PortSemantics::Hid},
                                           Family{"Plakon", 116, PortSemantics::Com},
                                           Family{"Vellix", 144, PortSemantics::Hid}),
                         [](const ::testing::TestParamInfo<Family>& p) {
                             return std::string(p.param.name);
                         });

class TransferDuringAHalfLine : public ::testing::TestWithParam<Family> {};

// A transfer that takes the port while a text line has only half arrived: the half line is
// dropped with the suspended monitor mode, and the resumed one reports whole lines only
// (nothing of the half line joins the next).
TEST_P(TransferDuringAHalfLine, ResumesWithWholeLines) {
    Fixture f(GetParam());
    f.device->startMonitorMode(&f.listener);
    f.waitUntilFollowing();
    kxsim::Misbehaviour cut = onContent([](kxsim::Misbehaviour& m) { m.truncateTo = 2; });
    f.display.setMisbehaviour(cut);
    f.display.showText("XYZW", 2);
    const std::uint64_t from = f.clock.elapsed();
    ASSERT_TRUE(eventually([&] { return f.clock.elapsed() >= from + 3000; }));
    f.display.setMisbehaviour({});
    const std::size_t before = f.listener.contents().size();

    f.device->stopRDX();
    f.waitUntilFollowing();
    f.showUntilHeard([&] { f.display.showText("Hello", 3); });

    const std::vector<ShownContent> all = f.listener.contents();
    ASSERT_GT(all.size(), before);
    // The resumed monitor mode hears the display's whole line again when it starts.
    for (std::size_t i = before; i < all.size(); ++i) {
        EXPECT_TRUE(all[i].bytes == "XYZW" || all[i].bytes == "Hello") << all[i].bytes;
    }
    EXPECT_EQ(all.back().bytes, "Hello");
}

INSTANTIATE_TEST_SUITE_P(
    Families, TransferDuringAHalfLine,
    ::testing::Values(Family{"PlakonNew", 5, PortSemantics::Com},
                      Family{"PlakonOld", 120, PortSemantics::Com, kxsim::PlakonProtocol::Old},
                      Family{"Vellix", 144, PortSemantics::Hid}),
    [](const ::testing::TestParamInfo<Family>& p) { return std::string(p.param.name); });

class MonitorStartStopCycles : public ::testing::TestWithParam<Family> {};

// Monitor modes started and stopped again and again, at every phase of their start (at once,
// after the thread has had a moment, once the display streams), while another thread keeps
// running transfers: every stop ends in an idle device, no transfer fails but by colliding,
// and nobody uses the port at the same time.
TEST_P(MonitorStartStopCycles, EndIdleWhileTransfersRun) {
    Fixture f(GetParam());
    std::atomic<bool> cycling{true};
    std::atomic<int> failed{0};
    std::thread transfers([&] {
        while (cycling.load()) {
            try {
                f.device->stopRDX();
            } catch (const ZoDor::MethodCollisionException&) {
            } catch (const ZoDor::KxException& e) {
                failed.fetch_add(1);
                ADD_FAILURE() << kxtest::narrow(e.getMessage());
            }
            std::this_thread::yield();
        }
    });
    for (int cycle = 0; cycle < 30; ++cycle) {
        SCOPED_TRACE(cycle);
        f.device->startMonitorMode(&f.listener);
        switch (cycle % 3) {
            case 0:
                break;
            case 1:
                std::this_thread::yield();
                break;
            case 2:
                EXPECT_TRUE(eventually([&] {
                    return f.display.state().monitor.stream != kxsim::MonitorStream::Off ||
                           GetParam().code == 144;
                }));
                break;
        }
        f.device->stopMonitorMode();
        ASSERT_TRUE(eventually([&] { return f.device->isMonitorModeIdle(); }));
        EXPECT_FALSE(f.device->hasMonitorListener());
    }
    cycling = false;
    transfers.join();

    EXPECT_EQ(failed.load(), 0);
    EXPECT_TRUE(f.device->isMonitorModeIdle());
    EXPECT_EQ(f.device->getPortState(), PortState::Idle);
    EXPECT_EQ(f.ports.opened.load(), f.ports.closed.load());
    EXPECT_EQ(f.ports.concurrentUses.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Families, MonitorStartStopCycles,
                         ::testing::Values(Family{"DiRevAz", 84, PortSemantics::Hid},
                                           Family{"Plakon", 116, PortSemantics::Com},
                                           Family{"Vellix", 144, PortSemantics::Hid}),
                         [](const ::testing::TestParamInfo<Family>& p) {
                             return std::string(p.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Families, MonitorUnderLoad,
                         ::testing::Values(Family{"DiRevAz", 84, PortSemantics::Hid},
                                           Family{"Plakon", 116, PortSemantics::Com},
                                           Family{"Vellix", 144, PortSemantics::Hid}),
                         [](const ::testing::TestParamInfo<Family>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
