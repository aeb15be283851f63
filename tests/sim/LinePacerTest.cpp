// The line pacer's timeline under the virtual clock: what it owes and when it waits until.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "devicelib/platform/Clock.h"
#include "devicelib/platform/VirtualClock.h"
#include "sim/frontends/LinePacer.h"

namespace kxsim {
namespace {

class LinePacerTest : public ::testing::Test {
protected:
    LinePacerTest() { clock_.advance(10); }

    ZoDor::VirtualClock clock_;
    ZoDor::ScopedClockOverride useClock_{clock_};
    bool stopped_ = false;
    std::vector<std::uint32_t> pauses_;
    LinePacer pacer_{[this](std::uint32_t ms) {
        if (ms > 0) {
            pauses_.push_back(ms);
            clock_.sleep(ms);
        }
        return !stopped_;
    }};
};

// Reports that the PC wrote at once queue up on the line; an answer follows them.
TEST_F(LinePacerTest, WhatArrivesAtOnceQueuesUpAndTheAnswerFollows) {
    EXPECT_EQ(pacer_.received(1000), 11000U);
    EXPECT_EQ(pacer_.received(1000), 12000U);
    EXPECT_EQ(pacer_.reserve(573, LinePacer::now()), 12573U);
    EXPECT_EQ(pacer_.lineFreeAt(), 12573U);
}

// A line that stood idle owes nothing for that time; an answer delayed on purpose starts at
// its delay, not earlier.
TEST_F(LinePacerTest, IdleTimeIsNotOwedAndADelayedAnswerStartsAtItsDelay) {
    pacer_.received(1000);
    clock_.advance(10);
    EXPECT_EQ(pacer_.received(573), 20573U);
    EXPECT_EQ(pacer_.reserve(100, 30000), 30100U);
}

// The deadlines of one answer come from the line, not from when the last wait ended: a wait
// that ended late is not added to the next report's.
TEST_F(LinePacerTest, AWaitThatEndedLateDoesNotMoveTheNextDeadline) {
    const std::uint64_t made = LinePacer::now();
    const std::uint64_t first = pacer_.reserve(1000, made);
    ASSERT_TRUE(pacer_.waitUntil(first));
    clock_.advance(3);  // the thread woke 3 ms late
    EXPECT_EQ(pacer_.reserve(1000, made), first + 1000);
    // Its time has passed already: no wait.
    pauses_.clear();
    const std::uint64_t before = clock_.elapsed();
    EXPECT_TRUE(pacer_.waitUntil(first + 1000));
    EXPECT_EQ(clock_.elapsed(), before);
}

// A long wait goes through the front end's pause, which stopping ends, up to about the last
// millisecond; the rest ends on the deadline, never before it.
TEST_F(LinePacerTest, LongWaitsPauseInMillisecondsAndEndOnTheDeadline) {
    const std::uint64_t deadline = LinePacer::now() + 10100;
    EXPECT_TRUE(pacer_.waitUntil(deadline));
    EXPECT_EQ(pauses_, std::vector<std::uint32_t>{9});
    EXPECT_GE(LinePacer::now(), deadline);
    EXPECT_LT(LinePacer::now(), deadline + 1000);
}

TEST_F(LinePacerTest, StoppingEndsAWait) {
    stopped_ = true;
    EXPECT_FALSE(pacer_.waitUntil(LinePacer::now() + 50000));
    EXPECT_EQ(pauses_.size(), 1U);
    EXPECT_FALSE(pacer_.waitUntil(0));
}

}  // namespace
}  // namespace kxsim
