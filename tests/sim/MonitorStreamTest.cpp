// The displays' side of the monitor protocols: what they send once the PC has switched their
// monitor output on, and what changes it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicelib/platform/VirtualClock.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/SimulatedPort.h"
#include "tests/sim/DisplayExchange.h"

namespace kxsim {
namespace {

using test::answersTo;
using test::Bytes;
using test::bytesOf;
using test::concat;

// Checks what a simulated display sends by itself after the PC has turned its monitor output on,
// in the DiRevAz, Plakon and Vellix dialects. The tests send the switch-on bytes, change text,
// cells or cursor, and compare what the display has queued. This helper empties that queue and
// joins the messages, which loses their delays and their number; tests that need those call
// takeOutput themselves. Further tests apply Misbehaviour to the stream and measure its line time
// through a SimulatedPort.
Bytes sent(SimulatedDisplay& display) {
    Bytes out;
    for (const Delivery& d : display.takeOutput()) {
        out.insert(out.end(), d.bytes.begin(), d.bytes.end());
    }
    return out;
}

const Bytes kAck84 = {0x79, 0x54, 0x02, 0x07, 0x7E, 0x16};

// The display message of a 84 display: position byte, six unused bytes, count, cells.
Bytes display84(std::uint8_t position, const Bytes& cells) {
    // 9 = 0x1B, position, six unused bytes and the count; the closing 0x16 is not counted. Two
    // cells give length 11. The length has to fit in one byte, so at most 246 cells can be
    // described.
    Bytes m = {0x79, 0x54, static_cast<std::uint8_t>(9 + cells.size()), 0x1B, position, 0, 0, 0, 0,
               0,    0,    static_cast<std::uint8_t>(cells.size())};
    m.insert(m.end(), cells.begin(), cells.end());
    m.push_back(0x16);
    return m;
}

TEST(MonitorStream, DiRevAzSendsWhileRequestedAndSwitchedOn) {
    SimulatedDisplay display;  // code 84
    display.showText("ab", 2);
    EXPECT_TRUE(sent(display).empty());

    EXPECT_EQ(answersTo(display, {0x79, 0x54, 0x01, 0x07, 0x16}), kAck84);
    display.showText("ab", 2);
    EXPECT_TRUE(sent(display).empty());
    EXPECT_EQ(answersTo(display, {0x79, 0x54, 0x02, 0x0B, 0x01, 0x16}), kAck84);

    // a = dot 1, b = dots 1 2; position 2 travels as 1.
    display.showText("ab", 2);
    EXPECT_EQ(sent(display), display84(0x01, {0x01, 0x03}));
    // Without a position the message carries 0xFF in its place.
    display.showCells({0xFF, 0x00, 0x24});
    EXPECT_EQ(sent(display), display84(0xFF, {0xFF, 0x00, 0x24}));
    // Moving the cursor sends the full line again, with the cells unchanged and position 1 as
    // 0x00.
    display.moveCursor(1);
    EXPECT_EQ(sent(display), display84(0x00, {0xFF, 0x00, 0x24}));

    // Reading positions only with RDX on.
    display.sendReadingPosition(7);
    EXPECT_TRUE(sent(display).empty());
    EXPECT_EQ(answersTo(display, {0x79, 0x54, 0x02, 0x50, 0x01, 0x16}), kAck84);
    EXPECT_TRUE(display.state().monitor.rdx);
    display.sendReadingPosition(7);
    // Unlike the cursor position, the reading position travels as it is: 7 stays 0x07.
    EXPECT_EQ(sent(display), (Bytes{0x79, 0x54, 0x02, 0x55, 0x07, 0x16}));

    // RDX is still on here; switching the output off is enough to hold back reading positions as
    // well.
    EXPECT_EQ(answersTo(display, {0x79, 0x54, 0x02, 0x0B, 0x00, 0x16}), kAck84);
    display.showText("cd");
    display.sendReadingPosition(8);
    EXPECT_TRUE(sent(display).empty());
}

TEST(MonitorStream, DiRevAzCellsAreCutToWhatOneMessageHolds) {
    SimulatedDisplay display;
    answersTo(display, {0x79, 0x54, 0x01, 0x07, 0x16});
    answersTo(display, {0x79, 0x54, 0x02, 0x0B, 0x01, 0x16});
    display.showCells(Bytes(300, 0x01));
    const Bytes message = sent(display);
    // Four bytes up to 0x1B, eight from position to count, 242 cells and 0x16 make 255 bytes. The
    // ASSERT guards the indexing below.
    ASSERT_EQ(message.size(), 4U + 8 + 242 + 1);
    EXPECT_EQ(message[2], 251);
    EXPECT_EQ(message[4 + 7], 242);
}

// The RDX switch travels to the fixed address 0x54: a display of another code ignores it.
TEST(MonitorStream, RdxSwitchReachesOnlyTheDisplayOfItsAddress) {
    SimulatedDisplay display(DisplayConfig::forModel(85));
    EXPECT_TRUE(answersTo(display, {0x79, 0x54, 0x02, 0x50, 0x01, 0x16}).empty());
    EXPECT_FALSE(display.state().monitor.rdx);
}

TEST(MonitorStream, PlakonNewProtocolPollsThenSendsLines) {
    SimulatedDisplay display(DisplayConfig::forModel(5));
    display.showText("Hi", 3);
    EXPECT_TRUE(answersTo(display, {0x0B, 0x01}).empty());
    display.receive(Bytes{0x79, 0x05, 0x01, 0x07, 0x16});
    // The poll comes after the PC has cleared its input.
    const std::vector<Delivery> opening = display.takeOutput();
    ASSERT_EQ(opening.size(), 1U);
    EXPECT_EQ(opening[0].bytes, (Bytes{0xFE, '7'}));
    EXPECT_EQ(opening[0].delayMs, 100U);

    display.showText("Hi", 3);
    EXPECT_TRUE(sent(display).empty());  // no answer to the poll yet
    // The '4' releases the line as it stands now, with cursor position 3 sent unshifted and
    // followed by a zero byte.
    EXPECT_EQ(answersTo(display, {'4'}), concat({bytesOf("Hi"), {0xFE, 'G', 0x03, 0x00}}));
    display.showText("Yo");
    // No cursor given: the line ends in 0xFE 'K' instead of 0xFE 'G' and a position.
    EXPECT_EQ(sent(display), concat({bytesOf("Yo"), {0xFE, 'K'}}));
    // A "4" nobody asked for is line noise.
    EXPECT_TRUE(answersTo(display, {'4'}).empty());
    EXPECT_EQ(display.ignoredBytes(), 1U);

    EXPECT_TRUE(answersTo(display, {0x0B, 0x00}).empty());
    display.showText("Gone");
    EXPECT_TRUE(sent(display).empty());
    // Switched off, the output must be asked for again.
    display.receive(Bytes{0x0B, 0x01});
    // Switching off also cancelled the earlier output request, so 0x0B 0x01 alone does not bring
    // back the poll.
    EXPECT_TRUE(display.takeOutput().empty());
    EXPECT_EQ(display.state().monitor.stream, MonitorStream::Off);
}

TEST(MonitorStream, PlakonOldProtocolSynchronisesThenSendsLines) {
    SimulatedDisplay display(DisplayConfig::forModel(116));
    display.updateState([](DisplayState& s) { s.monitor.plakonProtocol = PlakonProtocol::Old; });
    display.showText("Hi", 2);
    // Output first, switch second: the order does not matter.
    display.receive(Bytes{0x79, 116, 0x01, 0x07, 0x16});
    EXPECT_TRUE(sent(display).empty());
    display.receive(Bytes{0x0B, 0x01});
    const std::vector<Delivery> opening = display.takeOutput();
    ASSERT_EQ(opening.size(), 1U);
    // The opening carries the line between two cursor messages. Their middle byte follows the
    // position: 0x2A goes with position 2, and the move to 0 below gives 0x28.
    EXPECT_EQ(opening[0].bytes, concat({{0x02, 0x28, 0x0D}, bytesOf("Hi"), {0x02, 0x2A, 0x0D}}));
    display.moveCursor(0);
    EXPECT_EQ(sent(display), concat({bytesOf("Hi"), {0x02, 0x28, 0x0D}}));

    // Output off ends the stream too.
    display.receive(Bytes{0x79, 116, 0x01, 0x0A, 0x16});
    display.showText("Gone");
    EXPECT_TRUE(sent(display).empty());
}

TEST(MonitorStream, VellixSendsLinesUntilAnotherCommand) {
    SimulatedDisplay display(DisplayConfig::forModel(144));
    display.showText("Start");
    EXPECT_EQ(answersTo(display, {0x05, 0x07}), concat({{0x06}, bytesOf("Start\r\n")}));
    display.showText("Next");
    EXPECT_EQ(sent(display), bytesOf("Next\r\n"));

    // The serial number request is answered as usual and ends the stream as a side effect; no
    // separate switch-off is sent.
    EXPECT_EQ(answersTo(display, {0x05, 0x05}), bytesOf("V1440001"));
    display.showText("Gone");
    EXPECT_TRUE(sent(display).empty());
}

struct FaultCase {
    const char* name;
    Misbehaviour misbehaviour;
    Bytes expected;  // what the display sends for "ab"
};

// Limits a fault to one kind of message. change runs last, so it could still overwrite onlyFor.
Misbehaviour only(std::string kind, const std::function<void(Misbehaviour&)>& change) {
    Misbehaviour m;
    m.onlyFor = {std::move(kind)};
    change(m);
    return m;
}

class MonitorStreamFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(MonitorStreamFaults, ShapeWhatTheDisplaySends) {
    SimulatedDisplay display;
    answersTo(display, {0x79, 0x54, 0x01, 0x07, 0x16});
    answersTo(display, {0x79, 0x54, 0x02, 0x0B, 0x01, 0x16});
    // Set after the switch-on, so its two acknowledgements are not touched by the fault.
    display.setMisbehaviour(GetParam().misbehaviour);
    display.showText("ab");
    EXPECT_EQ(sent(display), GetParam().expected);
}

const Bytes kAb = display84(0xFF, {0x01, 0x03});

// Takes b by value so that kAb stays intact. The index is not checked and must lie inside b.
Bytes corrupted(Bytes b, std::size_t index) {
    b[index] ^= 0xFF;
    return b;
}

// Index 12 is the first cell, after four header bytes and eight from position to count: 0x01
// becomes 0xFE. The last case names another kind of message and expects the content untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorStreamFaults,
    ::testing::Values(
        FaultCase{"Silent", only("monitor-content", [](Misbehaviour& m) { m.silent = true; }), {}},
        FaultCase{"Corrupt", only("monitor-content", [](Misbehaviour& m) { m.corruptIndex = 12; }),
                  corrupted(kAb, 12)},
        FaultCase{"Short", only("monitor-content", [](Misbehaviour& m) { m.truncateTo = 6; }),
                  Bytes(kAb.begin(), kAb.begin() + 6)},
        FaultCase{"OtherRequestsOnly",
                  only("monitor-start", [](Misbehaviour& m) { m.silent = true; }), kAb}),
    [](const ::testing::TestParamInfo<FaultCase>& p) { return std::string(p.param.name); });

TEST(MonitorStream, DisplayThatDropsOffSendsNothingMore) {
    SimulatedDisplay display;
    answersTo(display, {0x79, 0x54, 0x01, 0x07, 0x16});
    answersTo(display, {0x79, 0x54, 0x02, 0x0B, 0x01, 0x16});
    Misbehaviour m;
    m.dropOffAfterRequests = 1;
    // The count starts after the two switch-on requests, so the single stream message reaches the
    // limit: it is delivered whole and then the display is gone.
    display.setMisbehaviour(m);
    display.showText("ab");
    EXPECT_EQ(sent(display), kAb);
    EXPECT_FALSE(display.connected());
    display.showText("cd");
    EXPECT_TRUE(sent(display).empty());
}

// With pacing on, a stream message takes its time on the line like any answer.
TEST(MonitorStream, PacedStreamArrivesAtTheLineRate) {
    ZoDor::VirtualClock clock;
    ZoDor::ScopedClockOverride useClock(clock);
    DisplayConfig cfg;
    cfg.pacing = true;
    SimulatedDisplay display(cfg);
    SimulatedPort port(display, PortSemantics::Com);
    const Bytes request = {0x79, 0x54, 0x01, 0x07, 0x16};
    const Bytes on = {0x79, 0x54, 0x02, 0x0B, 0x01, 0x16};
    port.writeBuffer(request.data(), static_cast<std::uint32_t>(request.size()));
    port.writeBuffer(on.data(), static_cast<std::uint32_t>(on.size()));
    Bytes acks(12);
    // Two acknowledgements of 6 bytes are read off first, so that their line time does not count
    // in the measurement.
    ASSERT_EQ(port.readBuffer(acks.data(), 12), 12U);

    display.showCells(Bytes(40, 0x3F));
    // Taken after showCells: the time measured is the time spent while the port reads the message.
    const std::uint64_t before = clock.elapsed();
    Bytes message(53);
    ASSERT_EQ(port.readBuffer(message.data(), 53), 53U);
    EXPECT_EQ(message, display84(0xFF, Bytes(40, 0x3F)));
    // 53 bytes of 11 bits at 19200 baud: about 30 ms.
    EXPECT_GE(clock.elapsed() - before, 30U);
}

}  // namespace
}  // namespace kxsim
