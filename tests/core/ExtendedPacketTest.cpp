/*
 * Checks the ExtendedPacket helpers in both directions: bytes built from a device type, command
 * and data, and bytes read back as acknowledgements, frames or parsed views. The frames here share
 * one layout: 0x79, device type, a length byte, command, data, 0x16. Reading tests first queue
 * bytes in a ScriptedPort and then let the helper consume them; its semantics decide whether an
 * empty port yields a short answer or an exception. The last suite sends a real record through a
 * simulated port and checks the reply the display gives.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "devicelib/core/ExtendedPacket.h"
#include "devicelib/core/ServiceInfo.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/VirtualClock.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/SimulatedPort.h"
#include "tests/support/ScriptedPort.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using kxtest::ScriptedPort;
using ZoDor::ExtendedPacket;

TEST(ExtendedPacket, RequestWithoutDataIsFiveBytes) {
    // The length byte is 1 although there is no data, because it counts the command byte 0x41
    // itself.
    EXPECT_EQ(ExtendedPacket::build(0x54, 0x41), (Bytes{0x79, 0x54, 0x01, 0x41, 0x16}));
}

TEST(ExtendedPacket, LengthCountsCommandAndData) {
    const Bytes data{0x01, 0x02, 0x03};
    // Three data bytes plus the command give length 4. Start byte, device type, length byte and
    // end byte are not counted, so the whole frame is 4 + 4 = 8 bytes.
    EXPECT_EQ(ExtendedPacket::build(0x85, 0x0B, data),
              (Bytes{0x79, 0x85, 0x04, 0x0B, 0x01, 0x02, 0x03, 0x16}));
}

TEST(ExtendedPacket, DataMustFitTheLengthByte) {
    const Bytes largest(ExtendedPacket::kMaxDataSize, 0xAA);
    Bytes frame = ExtendedPacket::build(0x54, 0x30, largest);
    // Asserted rather than expected, since the next lines index into the frame. The five extra
    // bytes are start, device type, length, command and end.
    ASSERT_EQ(frame.size(), largest.size() + 5);
    // 0xFF is the highest value the length byte can hold. One of those 255 is the command, which
    // leaves 254 for data.
    EXPECT_EQ(frame[2], 0xFF);
    EXPECT_EQ(frame.back(), 0x16);

    // One byte more would need a length of 256, which does not fit in a byte and would wrap to 0,
    // so build has to refuse it.
    const Bytes tooLarge(ExtendedPacket::kMaxDataSize + 1, 0xAA);
    EXPECT_THROW(ExtendedPacket::build(0x54, 0x30, tooLarge), ZoDor::InvalidArgumentException);
}

TEST(ExtendedPacket, SendWritesTheFrameInOneBuffer) {
    ScriptedPort port;
    ExtendedPacket::send(port, 0x54, 0x47);
    EXPECT_EQ(port.written(), (Bytes{0x79, 0x54, 0x01, 0x47, 0x16}));
}

TEST(ExtendedPacket, AcknowledgementBytes) {
    auto ack = ExtendedPacket::acknowledgement(0x61);
    // Length 2 covers 0x07 and the status 0x7E; the device type passed in lands in the second
    // byte.
    EXPECT_EQ(Bytes(ack.begin(), ack.end()), (Bytes{0x79, 0x61, 0x02, 0x07, 0x7E, 0x16}));
}

// One answer and the verdict of both checks on it. The second check is the stricter one: no row
// passes it without also passing the first.
struct AckCase {
    const char* name;
    Bytes arrived;
    bool acknowledgement;      // bytes 3 and 4 only
    bool acknowledgementFrom;  // also start byte and device type
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name in
// failures instead of the raw bytes of the struct.
void PrintTo(const AckCase& c, std::ostream* out) { *out << c.name; }

class AcknowledgementCheck : public ::testing::TestWithParam<AckCase> {};

// Answers come over a HID port, which returns short counts instead of throwing: a check may
// only look at bytes that arrived.
TEST_P(AcknowledgementCheck, LooksOnlyAtBytesThatArrived) {
    ScriptedPort port(ScriptedPort::Semantics::Hid);
    port.queue(GetParam().arrived);
    ExtendedPacket::Answer answer = ExtendedPacket::read(port, ExtendedPacket::kAckSize);
    EXPECT_EQ(answer.received, GetParam().arrived.size());
    EXPECT_EQ(ExtendedPacket::isAcknowledgement(answer), GetParam().acknowledgement);
    EXPECT_EQ(ExtendedPacket::isAcknowledgementFrom(answer, 0x54), GetParam().acknowledgementFrom);
}

// Five bytes are enough because both checks are decided before the end byte, whereas four stop
// short of the status at index 4. With device type 0x55 the plain check still passes and only the
// one expecting 0x54 refuses.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcknowledgementCheck,
    ::testing::Values(
        AckCase{"complete", {0x79, 0x54, 0x02, 0x07, 0x7E, 0x16}, true, true},
        AckCase{"fiveBytes", {0x79, 0x54, 0x02, 0x07, 0x7E}, true, true},
        AckCase{"fourBytes", {0x79, 0x54, 0x02, 0x07}, false, false},
        AckCase{"nothing", {}, false, false},
        // a stale zero-filled buffer would not pass, but neither may a 0x7E that never came
        AckCase{"statusMissingWithNoise", {0x00, 0x00, 0x00, 0x07}, false, false},
        AckCase{"otherDevice", {0x79, 0x55, 0x02, 0x07, 0x7E, 0x16}, true, false},
        AckCase{"noStartByte", {0x00, 0x54, 0x02, 0x07, 0x7E, 0x16}, true, false},
        AckCase{"nak", {0x79, 0x54, 0x02, 0x07, 0x7F, 0x16}, false, false}),
    [](const ::testing::TestParamInfo<AckCase>& param) { return std::string(param.param.name); });

TEST(ExtendedPacket, ReadNeverClaimsMoreThanWasAskedFor) {
    ScriptedPort port(ScriptedPort::Semantics::Hid);
    port.queue({1, 2, 3, 4, 5, 6, 7, 8});
    ExtendedPacket::Answer answer = ExtendedPacket::read(port, 4);
    EXPECT_TRUE(answer.complete());
    EXPECT_EQ(answer.bytes, (Bytes{1, 2, 3, 4}));
    // The four bytes that were not asked for must stay queued for the next read.
    EXPECT_EQ(port.pending(), 4u);
}

TEST(ExtendedPacket, ComReadWithNothingArrivedThrowsThePortsException) {
    ScriptedPort port(ScriptedPort::Semantics::Com);
    EXPECT_THROW(ExtendedPacket::read(port, 6), ZoDor::CannotReadFromPortException);
}

// An empty Bytes and nullopt are different results: the first is a valid frame without data, the
// second a refused one.
struct FrameCase {
    const char* name;
    Bytes arrived;
    std::size_t chunk;  // bytes per read at most
    std::optional<Bytes> data;
};

void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }

class ReadFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ReadFrame, AcceptsOnlyCompleteFramesOfTheCommand) {
    ScriptedPort port(ScriptedPort::Semantics::Hid);
    port.queue(GetParam().arrived);
    port.setMaxChunk(GetParam().chunk);
    EXPECT_EQ(ExtendedPacket::readFrame(port, 0x54, 0x47), GetParam().data);
}

// In withData, length 5 means the command and four digits, so after the four header bytes another
// five must follow: four of data and the end byte. In trickling, the second read brings only four
// of those five.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFrame,
    ::testing::Values(
        FrameCase{"withData",
                  {0x79, 0x54, 0x05, 0x47, '1', '2', '3', '4', 0x16},
                  64,
                  Bytes{'1', '2', '3', '4'}},
        FrameCase{"withoutData", {0x79, 0x54, 0x01, 0x47, 0x16}, 64, Bytes{}},
        FrameCase{"bodyCutShort", {0x79, 0x54, 0x05, 0x47, '1', '2'}, 64, std::nullopt},
        FrameCase{"headerCutShort", {0x79, 0x54, 0x05}, 64, std::nullopt},
        FrameCase{
            "missingEndByte", {0x79, 0x54, 0x05, 0x47, '1', '2', '3', '4', 0x17}, 64, std::nullopt},
        FrameCase{
            "otherCommand", {0x79, 0x54, 0x05, 0x46, '1', '2', '3', '4', 0x16}, 64, std::nullopt},
        FrameCase{
            "otherDevice", {0x79, 0x53, 0x05, 0x47, '1', '2', '3', '4', 0x16}, 64, std::nullopt},
        FrameCase{"zeroLength", {0x79, 0x54, 0x00, 0x47, 0x16}, 64, std::nullopt},
        // the header arrives in one read, the body trickles: one read per part, as the
        // protocols do, so the rest is missing
        FrameCase{
            "trickling", {0x79, 0x54, 0x05, 0x47, '1', '2', '3', '4', 0x16}, 4, std::nullopt}),
    [](const ::testing::TestParamInfo<FrameCase>& param) { return std::string(param.param.name); });

TEST(ExtendedPacket, ParseAcceptsAFrameOnlyWhenItIsComplete) {
    const Bytes frame{0x79, 0x54, 0x04, 0x31, 0xAA, 0xBB, 0xCC, 0x16, 0x99};
    // Length 4 plus start, device type, length byte and end byte. The trailing 0x99 is not part of
    // the frame.
    const std::size_t frameSize = 8;
    for (std::size_t cut = 0; cut < frameSize; ++cut) {
        EXPECT_FALSE(ExtendedPacket::parse(std::span(frame.data(), cut))) << "cut at " << cut;
    }
    // The second size includes the 0x99, so bytes after a complete frame neither spoil it nor end
    // up in its data.
    for (std::size_t size : {frameSize, frame.size()}) {
        auto parsed = ExtendedPacket::parse(std::span(frame.data(), size));
        ASSERT_TRUE(parsed) << "size " << size;
        EXPECT_EQ(parsed->deviceType, 0x54);
        EXPECT_EQ(parsed->command, 0x31);
        EXPECT_EQ(Bytes(parsed->data.begin(), parsed->data.end()), (Bytes{0xAA, 0xBB, 0xCC}));
    }
}

TEST(ExtendedPacket, ParseRefusesMalformedFrames) {
    // Each of these differs from a valid five-byte frame in a single byte: the start byte, the
    // length, then the end byte.
    EXPECT_FALSE(ExtendedPacket::parse(Bytes{0x78, 0x54, 0x01, 0x41, 0x16}));
    EXPECT_FALSE(ExtendedPacket::parse(Bytes{0x79, 0x54, 0x00, 0x41, 0x16}));
    EXPECT_FALSE(ExtendedPacket::parse(Bytes{0x79, 0x54, 0x01, 0x41, 0x15}));
    // A length byte that points past the input.
    EXPECT_FALSE(ExtendedPacket::parse(Bytes{0x79, 0x54, 0xFF, 0x41, 0x16}));
}

class ExtendedPacketAgainstDisplay : public ::testing::TestWithParam<kxsim::PortSemantics> {};

// The simulated display decodes frames on its own; a record it accepts shows that the frame
// is built as a display expects, and its acknowledgement that the check reads it right.
TEST_P(ExtendedPacketAgainstDisplay, ServiceRecordIsAcknowledged) {
    ZoDor::VirtualClock clock;
    // Declared after the clock and so destroyed before it; the override never outlives the clock
    // it refers to.
    ZoDor::ScopedClockOverride useClock(clock);
    kxsim::DisplayConfig config;
    // 84 is 0x54, the device type used in the frames above.
    config.deviceType = 84;
    kxsim::SimulatedDisplay display(config);
    kxsim::SimulatedPort port(display, GetParam());

    ZoDor::ServiceInfo info;
    info.number = 321;
    ZoDor::ServiceInfo::Stream record = info.writeObject();
    ExtendedPacket::send(port, 84, 0x30, record);
    ExtendedPacket::Answer answer = ExtendedPacket::read(port, ExtendedPacket::kAckSize);
    // Checked separately because the acknowledgement check alone would also accept an answer
    // without its end byte.
    EXPECT_TRUE(answer.complete());
    EXPECT_TRUE(ExtendedPacket::isAcknowledgementFrom(answer, 84));
}

INSTANTIATE_TEST_SUITE_P(Ports, ExtendedPacketAgainstDisplay,
                         ::testing::Values(kxsim::PortSemantics::Com, kxsim::PortSemantics::Hid),
                         [](const ::testing::TestParamInfo<kxsim::PortSemantics>& param) {
                             return param.param == kxsim::PortSemantics::Com ? "Com" : "Hid";
                         });

}  // namespace
