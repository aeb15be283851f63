// The in-process port's COM and USB-HID semantics, on the virtual clock.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devicelib/core/error/PortException.h"
#include "devicelib/platform/VirtualClock.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/SimulatedPort.h"

namespace kxsim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ZoDor::PortType;

// Names parameterised cases after their `name` member.
struct CaseName {
    // The name becomes part of the test's name, so googletest needs it to be unique within the
    // suite and made of letters and digits only.
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& p) const {
        return p.param.name;
    }
};

class SimulatedPortTest : public ::testing::Test {
protected:
    std::uint64_t elapsedSince(std::uint64_t start) const { return clock_.elapsed() - start; }

    // clock_ has to stand before override_: members are built in this order and destroyed in
    // reverse, so the clock outlives the override that was given it.
    ZoDor::VirtualClock clock_;
    ZoDor::ScopedClockOverride override_{clock_};
};

DisplayConfig silentConfig() {
    DisplayConfig cfg;
    cfg.misbehaviour.silent = true;
    return cfg;
}

// Sends two requests and checks the answers, then the transcript, then the plain list of written
// bytes.
TEST_F(SimulatedPortTest, ComExchangeIsAnsweredAndRecorded) {
    SimulatedDisplay display;
    SimulatedPort port(display, PortSemantics::Com);
    port.writeByte(0xFF);
    EXPECT_EQ(port.readByte(), 0xFE);
    EXPECT_EQ(port.readByte(), 84);
    const Bytes version = {0x0C};
    port.writeBuffer(version.data(), 1);
    Bytes answer(5);
    EXPECT_EQ(port.readBuffer(answer.data(), 5), 5U);
    EXPECT_EQ(answer, (Bytes{0x06, 0x0C, 0x01, 0x03, 0x16}));

    // The two bytes that were read one at a time stand in a single FromDevice entry, so entries do
    // not mirror the single read calls.
    const std::vector<TranscriptEntry> expected = {
        {Direction::ToDevice, {0xFF}},
        {Direction::FromDevice, {0xFE, 84}},
        {Direction::ToDevice, {0x0C}},
        {Direction::FromDevice, {0x06, 0x0C, 0x01, 0x03, 0x16}},
    };
    EXPECT_EQ(port.transcript().entries(), expected) << port.transcript().toString();
    // written() joins the bytes of all writes and keeps no boundary between them.
    EXPECT_EQ(port.written(), (Bytes{0xFF, 0x0C}));
}

struct ComTimeoutCase {
    const char* name;
    PortType type;
    // Milliseconds added to a read's time-out for each byte asked for, on top of the constant
    // 1000.
    std::uint32_t multiplierMs;
};

class ComTimeoutTest : public SimulatedPortTest,
                       public ::testing::WithParamInterface<ComTimeoutCase> {};

// One read of n bytes waits 1000 + n * k ms, and a silent line costs two such reads before the
// exception. With k = 100 readByte takes 2 * 1100 = 2200 ms and a 4-byte readBuffer 2 * 1400 =
// 2800 ms; with k = 300 it is 2600 and 4400 ms.
TEST_P(ComTimeoutTest, SilentLineThrowsAfterBothReadsOfTheTimeOutFormula) {
    SimulatedDisplay display(silentConfig());
    SimulatedPortOptions options;
    options.portType = GetParam().type;
    SimulatedPort port(display, PortSemantics::Com, options);
    const std::uint32_t k = GetParam().multiplierMs;

    port.writeByte(0xFF);
    std::uint64_t start = clock_.elapsed();
    EXPECT_THROW(port.readByte(), ZoDor::CannotReadFromPortException);
    EXPECT_EQ(elapsedSince(start), 2 * (1000 + k));

    // Four bytes rather than one show that the multiplier scales with the requested length.
    Bytes buffer(4);
    start = clock_.elapsed();
    EXPECT_THROW(port.readBuffer(buffer.data(), 4), ZoDor::CannotReadFromPortException);
    EXPECT_EQ(elapsedSince(start), 2 * (1000 + 4 * k));
    EXPECT_TRUE(port.read().empty());
}

INSTANTIATE_TEST_SUITE_P(
    PortTypes, ComTimeoutTest,
    ::testing::Values(ComTimeoutCase{"Standard", PortType::StandardSerial, 100},
                      ComTimeoutCase{"UsbAdapter", PortType::UsbSerialAdapter, 300},
                      ComTimeoutCase{"Bluetooth", PortType::BluetoothSerial, 300},
                      ComTimeoutCase{"Other", PortType::OtherSerial, 300}),
    CaseName());

// An answer that is too short is reported through the count. The exception is left for the case
// where no byte arrives at all, as in the silent line test.
TEST_F(SimulatedPortTest, ComShortAnswerReturnsTheCountAfterTheRetry) {
    DisplayConfig cfg;
    cfg.misbehaviour.truncateTo = 3;
    SimulatedDisplay display(cfg);
    SimulatedPort port(display, PortSemantics::Com);
    port.writeByte(0x0C);
    // The 0xAA filling shows that the places behind the received bytes stay untouched.
    Bytes buffer(5, 0xAA);
    const std::uint64_t start = clock_.elapsed();
    EXPECT_EQ(port.readBuffer(buffer.data(), 5), 3U);
    EXPECT_EQ(buffer, (Bytes{0x06, 0x0C, 0x01, 0xAA, 0xAA}));
    // First read waits its whole 1500 ms, the retry for 2 bytes 1200 ms.
    EXPECT_EQ(elapsedSince(start), 1500U + 1200U);
}

TEST_F(SimulatedPortTest, ComReadByteTakesALateByteInTheSecondRead) {
    DisplayConfig cfg;
    // The first one-byte read gives up after 1100 ms and the second would last until 2200 ms, so a
    // byte due at 1500 ms falls into the second.
    cfg.misbehaviour.delayMs = 1500;
    SimulatedDisplay display(cfg);
    SimulatedPort port(display, PortSemantics::Com);
    port.writeByte(0xFF);
    const std::uint64_t start = clock_.elapsed();
    EXPECT_EQ(port.readByte(), 0xFE);
    EXPECT_EQ(elapsedSince(start), 1500U);
}

// A short HID buffer read returns its count after two waits of 2000 ms, while readByte waits 2000
// ms once and gives 0 when nothing came.
TEST_F(SimulatedPortTest, HidReadsNeverThrowAndWaitTwiceForBuffers) {
    DisplayConfig cfg;
    cfg.misbehaviour.truncateTo = 4;
    SimulatedDisplay display(cfg);
    SimulatedPort port(display, PortSemantics::Hid);
    EXPECT_EQ(port.getPortType(), PortType::UsbHid);

    port.writeByte(0x0C);
    Bytes buffer(10);
    std::uint64_t start = clock_.elapsed();
    EXPECT_EQ(port.readBuffer(buffer.data(), 10), 4U);
    EXPECT_EQ(elapsedSince(start), 4000U);

    start = clock_.elapsed();
    EXPECT_EQ(port.readByte(), 0);
    EXPECT_EQ(elapsedSince(start), 2000U);
    EXPECT_EQ(port.readBuffer(buffer.data(), 3), 0U);
    // The 0 that readByte returned on its time-out is not among the read bytes; only the four real
    // ones are.
    EXPECT_EQ(port.read(), (Bytes{0x06, 0x0C, 0x01, 0x03}));
}

TEST_F(SimulatedPortTest, ClearBuffersDropsWhatArrivedAndKeepsWhatIsStillOnTheLine) {
    DisplayConfig cfg;
    SimulatedDisplay display(cfg);
    SimulatedPort port(display, PortSemantics::Com);
    port.writeByte(0xFF);
    port.clearBuffers();
    EXPECT_EQ(port.pendingBytes(), 0U);

    Misbehaviour late;
    late.delayMs = 1000;
    // The new misbehaviour applies to a display that already has an open port, from the next
    // request on.
    display.setMisbehaviour(late);
    port.writeByte(0xFF);
    port.clearBuffers();  // 50 ms: the answer is not there yet
    // pendingBytes also counts bytes that are still under way: 0xFE and 84, both due 1000 ms after
    // the write.
    EXPECT_EQ(port.pendingBytes(), 2U);
    EXPECT_EQ(port.readByte(), 0xFE);
}

struct PacingCase {
    const char* name;
    PortSemantics semantics;
    std::uint32_t baud;
    std::uint16_t inputReportLength;
    bool bridge;
    std::uint64_t expectedMs;  // for the 5-byte version answer
};

class PacingTest : public SimulatedPortTest, public ::testing::WithParamInterface<PacingCase> {};

// Com at 115200 baud needs a sixth of the 19200 time, about 5 x 96 us = 480 us, which counts as 1
// ms. Native HID ignores the baud rate and takes 1 ms per report: one report of length 65 holds
// the whole answer, length 5 needs two. A serial bridge is HID too, but is paced by its baud rate
// like Com.
TEST_P(PacingTest, AnswerArrivesAtTheLineRate) {
    const PacingCase& c = GetParam();
    DisplayConfig cfg;
    cfg.pacing = true;
    SimulatedDisplay display(cfg);
    SimulatedPortOptions options;
    options.inputReportLength = c.inputReportLength;
    options.serialBridge = c.bridge;
    SimulatedPort port(display, c.semantics, options);
    port.setBaudRate(c.baud);
    port.writeByte(0x0C);  // the write itself takes line time too
    const std::uint64_t start = clock_.elapsed();
    Bytes answer(5);
    EXPECT_EQ(port.readBuffer(answer.data(), 5), 5U);
    EXPECT_EQ(elapsedSince(start), c.expectedMs) << c.name;
}

// 5 bytes at 19200 baud: 5 x 573 us = 2865 us, counted from the end of the 1-byte write.
INSTANTIATE_TEST_SUITE_P(
    Lines, PacingTest,
    ::testing::Values(PacingCase{"Com19200", PortSemantics::Com, 19200, 65, false, 3},
                      PacingCase{"Com115200", PortSemantics::Com, 115200, 65, false, 1},
                      PacingCase{"HidOneReport", PortSemantics::Hid, 19200, 65, false, 1},
                      PacingCase{"HidThreeByteReports", PortSemantics::Hid, 19200, 5, false, 2},
                      PacingCase{"Bridge19200", PortSemantics::Hid, 19200, 65, true, 3}),
    CaseName());

// The constructor opens the port, so it is what throws. A busy display gives the same exception
// for both kinds, an absent one does not: Com reports an initialization error, Hid a failed
// opening.
TEST_F(SimulatedPortTest, OpeningFailsOnABusyOrAbsentDisplay) {
    DisplayConfig busy;
    busy.misbehaviour.busyPort = true;
    SimulatedDisplay busyDisplay(busy);
    EXPECT_THROW(SimulatedPort(busyDisplay, PortSemantics::Com), ZoDor::UnableToOpenPortException);
    EXPECT_THROW(SimulatedPort(busyDisplay, PortSemantics::Hid), ZoDor::UnableToOpenPortException);

    SimulatedDisplay gone;
    gone.dropOff();
    EXPECT_THROW(SimulatedPort(gone, PortSemantics::Com), ZoDor::ErrorOnInitializationException);
    EXPECT_THROW(SimulatedPort(gone, PortSemantics::Hid), ZoDor::UnableToOpenPortException);
}

TEST_F(SimulatedPortTest, WritesFailOnceTheDisplayDroppedOff) {
    for (PortSemantics semantics : {PortSemantics::Com, PortSemantics::Hid}) {
        // Dropping off lasts for the display's life, so each kind of port gets a display of its
        // own.
        DisplayConfig cfg;
        // The first request is still answered in full; the display is gone for the second one.
        cfg.misbehaviour.dropOffAfterRequests = 1;
        SimulatedDisplay display(cfg);
        SimulatedPort port(display, semantics);
        port.writeByte(0xFF);
        EXPECT_EQ(port.readByte(), 0xFE);  // the last answer still arrives
        EXPECT_EQ(port.readByte(), 84);
        EXPECT_THROW(port.writeByte(0xFF), ZoDor::CannotWriteToPortException);
    }
}

TEST_F(SimulatedPortTest, BaudRateAndSwitchingFollowTheKindOfPort) {
    SimulatedDisplay display;
    SimulatedPort com(display, PortSemantics::Com);
    EXPECT_EQ(com.getBaudRate(), 19200U);
    com.setBaudRate(57600);
    EXPECT_EQ(com.getBaudRate(), 57600U);
    // canSwitchBaudRate is not about setBaudRate, which has just worked on this port.
    EXPECT_FALSE(com.canSwitchBaudRate());

    // Several ports can be open on one display at once; only the busyPort misbehaviour makes
    // opening fail as busy.
    SimulatedPort native(display, PortSemantics::Hid);
    EXPECT_FALSE(native.canSwitchBaudRate());
    SimulatedPortOptions bridge;
    bridge.serialBridge = true;
    SimulatedPort bridged(display, PortSemantics::Hid, bridge);
    EXPECT_TRUE(bridged.canSwitchBaudRate());
}

}  // namespace
}  // namespace kxsim
