// The BrailleSystem (Plakon) monitor protocols byte by byte, against a scripted display.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/monitor/PlakonMonitorModeStrategy.h"
#include "tests/support/FakeStrategies.h"
#include "tests/support/RecordingMonitorListener.h"
#include "tests/support/ScriptedPort.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using kxtest::RecordingMonitorListener;
using kxtest::ScriptedPort;
using kxtest::ShownContent;
using ZoDor::PlakonMonitorModeStrategy;

constexpr std::uint8_t kCode = 116;
const Bytes kSwitchOn = {0x0B, 0x01};
const Bytes kOutputOn = {0x79, kCode, 0x01, 0x07, 0x16};
const Bytes kSwitchOff = {0x0B, 0x00};

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

struct Fixture {
    Fixture() { fakes.build(); }
    void stream(std::initializer_list<Bytes> chunks) {
        for (const Bytes& c : chunks) {
            port.queueLater(c);
        }
    }
    void abortWhenExhausted() {
        port.setExhaustedHook([this] { strategy.abortMonitorMode(); });
    }
    void run() { strategy.startMonitorMode(port, &listener, *fakes.device); }

    kxtest::FakeDevice fakes{kCode};
    ScriptedPort port;
    PlakonMonitorModeStrategy strategy;
    RecordingMonitorListener listener;
};

struct StreamCase {
    const char* name;
    std::vector<Bytes> chunks;
    std::vector<ShownContent> shown;
    Bytes answers;  // what the PC sends between switching on and off
};

class PlakonMonitorStream : public ::testing::TestWithParam<StreamCase> {};

// The PC switches on, follows the stream and switches off; a line goes to the listener when
// it differs from the previous one, and as unchanged when only the cursor moved.
TEST_P(PlakonMonitorStream, FollowsTheDisplay) {
    const StreamCase& c = GetParam();
    Fixture f;
    for (const Bytes& chunk : c.chunks) {
        f.port.queueLater(chunk);
    }
    f.abortWhenExhausted();

    f.run();

    EXPECT_EQ(f.port.written(), concat({kSwitchOn, kOutputOn, c.answers, kSwitchOff}));
    EXPECT_EQ(f.listener.contents(), c.shown);
    EXPECT_FALSE(f.strategy.isMonitorModeActive());
}

const std::string kLong(100, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, PlakonMonitorStream,
    ::testing::Values(
        StreamCase{"NewProtocol",
                   {{0xFE, '7'},
                    concat({text("Hello"), {0xFE, 'G', 0x03, 0x00}}),
                    concat({text("Hello"), {0xFE, 'G', 0x05, 0x00}}),
                    concat({text("Hello"), {0xFE, 'G', 0x05, 0x00}}),
                    {0xFE, '7'},
                    concat({text("By"), {0x01, 0x0A}, text("e"), {0xFE, 'K'}}),
                    concat({text("By\ne"), {0xFE, 'K'}})},
                   {{"Hello", 3, true}, {"Hello", 5, false}, {"By\ne", 0, true}},
                   {'4', '4'}},
        // An empty line is no line; 0xFE followed by anything else is skipped.
        StreamCase{"NewProtocolSkips",
                   {{0x00, 0xFE, 'X', 0xFE, '7'},
                    {0xFE, 'G', 0x04, 0x00, 0xFE, 'K', 0xFE, 'Q'},
                    concat({text("A"), {0xFE, 'G', 0x02, 0x00}})},
                   {{"A", 2, true}},
                   {'4'}},
        StreamCase{
            "OldProtocol",
            {concat({text("junk"), {0x02, 0x00, 0x0D}}), concat({text("Hi"), {0x02, 0x2A, 0x0D}}),
             concat({text("Hi"), {0x02, 0x2B, 0x0D}}), concat({text("Hi"), {0x02, 0x2B, 0x0D}}),
             concat({text("Ho"), {0x0D}})},
            {{"Hi", 2, true}, {"Hi", 3, false}, {"Ho", 3, true}},
            {}},
        // 0x02, a byte and anything but a line end does not synchronise.
        StreamCase{"OldProtocolNeedsALineEndToSynchronise",
                   {{0x02, 0x00, 'A', 'B', 0x0D}, {0x02, 0x30, 0x0A}, concat({text("Z"), {0x0D}})},
                   {{"Z", 0, true}},
                   {}},
        // Lines are compared beyond the 88 bytes of the display's widest model.
        StreamCase{"LongLinesComparedWhole",
                   {{0x02, 0x00, 0x0D},
                    concat({text(kLong + "a"), {0x0D}}),
                    concat({text(kLong + "b"), {0x0D}})},
                   {{kLong + "a", 0, true}, {kLong + "b", 0, true}},
                   {}}),
    [](const ::testing::TestParamInfo<StreamCase>& p) { return std::string(p.param.name); });

// A read time-out pauses 200 ms and the stream goes on.
TEST(PlakonMonitor, ReadTimeOutPausesAndGoesOn) {
    Fixture f;
    int silences = 0;
    f.port.setExhaustedHook([&] {
        if (++silences == 2) {
            f.port.queueLater(concat({{0x02, 0x00, 0x0D}, text("Late"), {0x0D}}));
        } else if (silences > 2) {
            f.strategy.abortMonitorMode();
        }
    });
    const std::uint64_t before = f.fakes.clock.sleptMilliseconds();

    f.run();

    EXPECT_GE(f.fakes.clock.sleptMilliseconds() - before, PlakonMonitorModeStrategy::kReadPauseMs);
    EXPECT_EQ(f.listener.contents(), (std::vector<ShownContent>{{"Late", 0, true}}));
}

// Another port failure ends the monitor mode; the switch still goes off and the start
// returns normally.
TEST(PlakonMonitor, PortFailureEndsTheMonitorMode) {
    Fixture f;
    f.stream({{0xFE, '7'}});
    f.port.setExhaustedHook([] {
        ZoDor::raise<ZoDor::LostConnectionException>({L"ScriptedPort -- ", L"gone"});
    });

    EXPECT_NO_THROW(f.run());

    EXPECT_EQ(f.port.written(), concat({kSwitchOn, kOutputOn, {'4'}, kSwitchOff}));
    EXPECT_FALSE(f.strategy.isMonitorModeActive());
    f.strategy.stopMonitorMode();
}

// A listener's own failure ends the monitor mode too, after the switch went off.
TEST(PlakonMonitor, ListenerFailureSwitchesOffAndLeaves) {
    Fixture f;
    f.stream({{0x02, 0x00, 0x0D}, concat({text("x"), {0x0D}})});
    f.listener.afterEach = [](std::size_t) { throw std::runtime_error("listener failed"); };

    EXPECT_THROW(f.run(), std::runtime_error);

    EXPECT_EQ(f.port.written(), concat({kSwitchOn, kOutputOn, kSwitchOff}));
    EXPECT_FALSE(f.strategy.isMonitorModeActive());
}

TEST(PlakonMonitor, OutputAndSwitchOnTheWire) {
    Fixture f;
    f.strategy.setMonitorOutput(f.port, true, 5);
    f.strategy.setMonitorOutput(f.port, false, 120);
    f.strategy.setMonitorSwitch(f.port, true);
    f.strategy.setMonitorSwitch(f.port, false);
    EXPECT_EQ(f.port.written(), (Bytes{0x79, 5, 0x01, 0x07, 0x16, 0x79, 120, 0x01, 0x0A, 0x16, 0x0B,
                                       0x01, 0x0B, 0x00}));
    EXPECT_EQ(f.port.clears(), 4);
}

}  // namespace
