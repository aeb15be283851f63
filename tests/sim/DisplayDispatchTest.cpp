// How the display reads a byte stream that is not a clean sequence of requests: noise,
// broken and stalled packets, requests the PC gave up on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "DisplayExchange.h"
#include "devicelib/platform/VirtualClock.h"
#include "sim/SimulatedDisplay.h"

namespace kxsim {
namespace {

using test::Bytes;
using test::bytesOf;
using test::concat;

const Bytes kIdentified = {0xFE, 0x54};

struct StreamCase {
    const char* name;
    Bytes stream;
    Bytes answer;
    unsigned ignored;  // bytes no responder took
};

class DisplayDispatchTest : public ::testing::TestWithParam<StreamCase> {
protected:
    ZoDor::VirtualClock clock_;
    ZoDor::ScopedClockOverride override_{clock_};
};

TEST_P(DisplayDispatchTest, StreamIsReadLikeTheDeviceReadsIt) {
    const StreamCase& c = GetParam();
    SimulatedDisplay display;  // code 84
    EXPECT_EQ(test::answersTo(display, c.stream), c.answer);
    EXPECT_EQ(display.ignoredBytes(), c.ignored);
}

const StreamCase kStreams[] = {
    {"NoiseIsIgnored", {0x00, 0x13, 0xAB, 0xFF}, kIdentified, 3},
    {"VersionAckIsNotNoise",
     {0x0C, 0x06, 0x16, 0xFF},
     concat({{0x06, 0x0C, 0x01, 0x03, 0x16}, kIdentified}),
     0},
    {"VersionWithoutAckThenIdentify",
     {0x0C, 0xFF},
     concat({{0x06, 0x0C, 0x01, 0x03, 0x16}, kIdentified}),
     0},
    {"PacketForAnotherCodeIsDropped", {0x79, 0x55, 0x01, 0x41, 0x16, 0xFF}, kIdentified, 4},
    {"PacketWithoutEndByteIsDroppedAndTheByteCounts",
     {0x79, 0x54, 0x01, 0x41, 0xFF},
     kIdentified,
     0},
    {"PacketWithLengthZeroIsDropped", {0x79, 0x54, 0x00, 0xFF}, kIdentified, 1},
    {"UnknownCommandIsIgnored", {0x79, 0x54, 0x01, 0x99, 0x16, 0xFF}, kIdentified, 0},
    {"RequestBytesInsidePacketDataAreData",
     concat({{0x79, 0x54, 0x15, 0x30, 0x01, 0xFF, 0x0C, 0x79, 0xAE, 0x05}, Bytes(14, 0), {0x16}}),
     {0x79, 0x54, 0x02, 0x07, 0x7E, 0x16},
     0},
    {"SeveralRequestsInOneWrite",
     {0xFF, 0x79, 0x54, 0x01, 0xC2, 0x16},
     concat({kIdentified, {0x79, 0x54, 0x04, 0xC2, 0x03, 0x0C, 0x01, 0x16}}),
     0},
};

INSTANTIATE_TEST_SUITE_P(Streams, DisplayDispatchTest, ::testing::ValuesIn(kStreams),
                         test::CaseName());

class StalledExchangeTest : public ::testing::Test {
protected:
    ZoDor::VirtualClock clock_;
    ZoDor::ScopedClockOverride override_{clock_};
};

TEST_F(StalledExchangeTest, StalledPacketIsGivenUpSoTheNextRequestIsNotEaten) {
    SimulatedDisplay display;
    EXPECT_TRUE(test::answersTo(display, {0x79, 0x54}).empty());
    clock_.advance(501);
    // Without the gap rule 0xFF would be read as a length of 255.
    EXPECT_EQ(test::answersTo(display, {0xFF}), kIdentified);
}

TEST_F(StalledExchangeTest, PacketSentInPiecesWithinTheGapIsAnswered) {
    SimulatedDisplay display;
    test::answersTo(display, {0x79, 0x54});
    clock_.advance(500);
    EXPECT_EQ(test::answersTo(display, {0x01, 0xC2, 0x16}),
              (Bytes{0x79, 0x54, 0x04, 0xC2, 0x03, 0x0C, 0x01, 0x16}));
}

TEST_F(StalledExchangeTest, InfoModeLeftHalfWayStillAnswersIdentification) {
    SimulatedDisplay display(DisplayConfig::forModel(5));
    EXPECT_EQ(test::answersTo(display, concat({{0xAE}, bytesOf("IN"), {0xFF}})),
              (Bytes{0x4F, 0xFE, 0x05}));
    // The INFO mode is left; a new query starts from 0xAE again. (The blank of the query is
    // the file-list command of this display's file protocol, which it does answer.)
    const Bytes answer = test::answersTo(display, bytesOf("INFO N"));
    const Bytes infoReply = bytesOf("INFOI");
    EXPECT_EQ(std::search(answer.begin(), answer.end(), infoReply.begin(), infoReply.end()),
              answer.end());
}

TEST_F(StalledExchangeTest, InfoModeWaitsForADelayedPc) {
    SimulatedDisplay display(DisplayConfig::forModel(5));
    test::answersTo(display, {0xAE});
    clock_.advance(5000);
    EXPECT_EQ(test::answersTo(display, bytesOf("INFO N")).size(), 45U);
}

}  // namespace
}  // namespace kxsim
