// Misbehaviour on request: what the display sends instead of its right answers.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "DisplayExchange.h"
#include "devicelib/platform/VirtualClock.h"
#include "sim/SimulatedDisplay.h"
#include "sim/model/Misbehaviour.h"
#include "sim/model/RequestKind.h"

namespace kxsim {
namespace {

using test::Bytes;

// Checks how a simulated display withholds, alters or delays its answers, and how it vanishes from
// the line and returns. A table of cases fills in a Misbehaviour, feeds a list of requests to one
// display in order and compares the bytes that come back. The presence tests after it deal with
// delay, dropping off, coming back and restarted counts. The fixtures install a virtual clock, so
// time passes by advancing it.
const Bytes kIdentify = {0xFF};
// 0x79, the display's code (0x54 = 84), a length, the payload, 0x16. The length counts the payload
// alone, here the single 0x41.
const Bytes kSerial = {0x79, 0x54, 0x01, 0x41, 0x16};

struct MisbehaviourCase {
    const char* name;
    std::function<void(Misbehaviour&)> set;
    std::vector<Bytes> requests;
    std::vector<Bytes> answers;  // one per request, empty = none
};

class MisbehaviourTest : public ::testing::TestWithParam<MisbehaviourCase> {
protected:
    ZoDor::VirtualClock clock_;
    // Must stay below clock_: members are destroyed in reverse order, so the override ends while
    // the clock it was given still exists.
    ZoDor::ScopedClockOverride override_{clock_};
};

TEST_P(MisbehaviourTest, AnswersAreShapedAsRequested) {
    const MisbehaviourCase& c = GetParam();
    DisplayConfig cfg;
    cfg.serialNumber = "S1";
    c.set(cfg.misbehaviour);
    SimulatedDisplay display(cfg);
    // Stops here on a lopsided case, since the loop indexes answers by the position in requests.
    ASSERT_EQ(c.requests.size(), c.answers.size());
    for (std::size_t i = 0; i < c.requests.size(); ++i) {
        EXPECT_EQ(test::answersTo(display, c.requests[i]), c.answers[i]) << "request " << i;
    }
}

const Bytes kSerialAnswer = {0x79, 0x54, 0x03, 0x41, 'S', '1', 0x16};

// Must stay below the byte constants it copies: these objects at namespace scope are initialised
// from top to bottom.
const MisbehaviourCase kCases[] = {
    {"Silent", [](Misbehaviour& m) { m.silent = true; }, {kIdentify, kSerial}, {{}, {}}},
    {"SilentOnlyForOneRequest",
     [](Misbehaviour& m) {
         m.silent = true;
         m.onlyFor = {std::string(request::kSerialNumber)};
     },
     {kIdentify, kSerial},
     {{0xFE, 0x54}, {}}},
    {"AnswersOnlyAfterTwoAttempts",
     [](Misbehaviour& m) { m.unansweredAttempts = 2; },
     {kIdentify, kIdentify, kIdentify, kIdentify},
     {{}, {}, {0xFE, 0x54}, {0xFE, 0x54}}},
    {"AttemptsCountOnlyMatchingRequests",
     [](Misbehaviour& m) {
         // The identification in front does not use up the attempt: it is answered, the first
         // serial request is swallowed and the second gets its answer.
         m.unansweredAttempts = 1;
         m.onlyFor = {std::string(request::kSerialNumber)};
     },
     {kIdentify, kSerial, kSerial},
     {{0xFE, 0x54}, {}, kSerialAnswer}},
    {"WrongBytes",
     [](Misbehaviour& m) {
         m.replacement = Bytes{0xFE, 0x00};
     },
     {kIdentify},
     {{0xFE, 0x00}}},
    {"Truncated", [](Misbehaviour& m) { m.truncateTo = 4; }, {kSerial}, {{0x79, 0x54, 0x03, 0x41}}},
    {"CorruptedByte", [](Misbehaviour& m) { m.corruptIndex = 1; }, {kIdentify}, {{0xFE, 0xAB}}},
    {"CorruptionPastTheEndChangesNothing",
     [](Misbehaviour& m) { m.corruptIndex = 2; },
     {kIdentify},
     {{0xFE, 0x54}}},
    {"NoiseBeforeTheUncorruptedAnswer",
     [](Misbehaviour& m) {
         m.noise = {0x00, 0x13};
         m.corruptIndex = 0;
         // 0xFE ^ 0x01 = 0xFF. Index 0 counts from the start of the answer, so the noise bytes put
         // before it stay as they are.
         m.corruptXor = 0x01;
     },
     {kIdentify},
     {{0x00, 0x13, 0xFF, 0x54}}},
};

INSTANTIATE_TEST_SUITE_P(Kinds, MisbehaviourTest, ::testing::ValuesIn(kCases), test::CaseName());

class DisplayPresenceTest : public ::testing::Test {
protected:
    ZoDor::VirtualClock clock_;
    ZoDor::ScopedClockOverride override_{clock_};
};

TEST_F(DisplayPresenceTest, DelayTravelsWithTheAnswer) {
    DisplayConfig cfg;
    cfg.misbehaviour.delayMs = 1500;
    SimulatedDisplay display(cfg);
    display.receive(kIdentify);
    const std::vector<Delivery> out = display.takeOutput();
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(out[0].delayMs, 1500U);
}

TEST_F(DisplayPresenceTest, DropsOffAfterAnsweringAndComesBackLater) {
    DisplayConfig cfg;
    cfg.misbehaviour.dropOffAfterRequests = 2;
    cfg.misbehaviour.comeBackAfterMs = 3000;
    SimulatedDisplay display(cfg);
    // Both requests of one write: the second answer is given, then the display is gone and
    // the rest of the write is lost.
    EXPECT_EQ(test::answersTo(display, {0xFF, 0xFF, 0xFF}), (Bytes{0xFE, 0x54, 0xFE, 0x54}));
    EXPECT_FALSE(display.connected());
    EXPECT_TRUE(test::answersTo(display, kIdentify).empty());

    // 2999 + 1 ms: the display is back as soon as comeBackAfterMs is reached, and not a
    // millisecond earlier.
    clock_.advance(2999);
    EXPECT_FALSE(display.connected());
    clock_.advance(1);
    EXPECT_TRUE(display.connected());
    EXPECT_EQ(display.reconnections(), 1U);
    // It drops once per setting: back for good.
    for (int i = 0; i < 3; ++i) {
        // Three requests exceed the limit of 2, so a count that had started again would show here.
        EXPECT_EQ(test::answersTo(display, kIdentify), (Bytes{0xFE, 0x54}));
    }
}

TEST_F(DisplayPresenceTest, WithoutComeBackTimeItStaysAway) {
    DisplayConfig cfg;
    cfg.misbehaviour.dropOffAfterRequests = 1;
    SimulatedDisplay display(cfg);
    test::answersTo(display, kIdentify);
    clock_.advance(3600U * 1000U);
    EXPECT_FALSE(display.connected());
    display.comeBack();
    EXPECT_EQ(test::answersTo(display, kIdentify), (Bytes{0xFE, 0x54}));
}

TEST_F(DisplayPresenceTest, DroppingOffLosesHalfDoneExchangesAndUnsentAnswers) {
    SimulatedDisplay display;
    // Length 1 leaves the packet waiting for a payload byte and the closing 0x16, so the 0xFF that
    // follows is taken as data.
    display.receive(Bytes{0x79, 0x54, 0x01});
    display.receive(kIdentify);  // inside the packet: data, no answer yet
    display.dropOff();
    display.comeBack();
    EXPECT_TRUE(display.takeOutput().empty());
    // Had the open packet survived the drop, this 0xFF would be read inside it instead of as an
    // identification.
    EXPECT_EQ(test::answersTo(display, kIdentify), (Bytes{0xFE, 0x54}));
}

TEST_F(DisplayPresenceTest, NewMisbehaviourStartsItsCountsAgain) {
    DisplayConfig cfg;
    cfg.misbehaviour.unansweredAttempts = 1;
    SimulatedDisplay display(cfg);
    EXPECT_TRUE(test::answersTo(display, kIdentify).empty());
    EXPECT_FALSE(test::answersTo(display, kIdentify).empty());
    // Setting the same values again still resets the count, so the next request goes unanswered as
    // the first one did.
    display.setMisbehaviour(cfg.misbehaviour);
    EXPECT_TRUE(test::answersTo(display, kIdentify).empty());
}

}  // namespace
}  // namespace kxsim
