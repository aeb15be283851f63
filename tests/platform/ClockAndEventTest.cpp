#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "devicelib/platform/Clock.h"
#include "devicelib/platform/FileDescriptor.h"
#include "devicelib/platform/KxWinEvent.h"
#include "devicelib/platform/KxWinMutex.h"
#include "devicelib/platform/RealClock.h"
#include "devicelib/platform/VirtualClock.h"

namespace ZoDor {
namespace {

TEST(VirtualClock, WaitsAdvanceTimeAtOnce) {
    VirtualClock clock;
    ScopedClockOverride installed(clock);
    const std::uint32_t start = currentClock().tickCount();
    currentClock().sleep(10000);
    currentClock().sleep(6000);
    EXPECT_EQ(currentClock().tickCount() - start, 16000u);
    EXPECT_EQ(clock.sleptMilliseconds(), 16000u);
    clock.advance(250);
    EXPECT_EQ(clock.elapsed(), 16250u);
}

TEST(VirtualClock, OverrideIsRestored) {
    Clock* before = &currentClock();
    {
        VirtualClock clock;
        ScopedClockOverride installed(clock);
        EXPECT_EQ(&currentClock(), &clock);
    }
    EXPECT_EQ(&currentClock(), before);
}

TEST(VirtualClock, CalendarFollowsVirtualTime) {
    VirtualClock clock;
    SystemTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 31;
    t.hour = 23;
    t.minute = 59;
    t.second = 59;
    clock.setSystemTime(t);
    clock.sleep(1500);
    const SystemTime now = clock.systemTime();
    EXPECT_EQ(now.year, 2027);
    EXPECT_EQ(now.month, 1);
    EXPECT_EQ(now.day, 1);
    EXPECT_EQ(now.second, 0);
    EXPECT_EQ(now.milliseconds, 500);
    EXPECT_EQ(now.dayOfWeek, 5);  // 2027-01-01 is a Friday
    clock.setLocalOffsetMinutes(60);
    EXPECT_EQ(clock.localTime().hour, 1);
}

// A port computes what is left of its time-out from the millisecond tick and waits for it.
// Were the last fraction of a millisecond rounded down, that wait would return at once, again
// and again, until the tick moved on: a busy loop at the end of every read time-out.
TEST(RealClock, PollNeverEndsBeforeItsTime) {
    RealClock clock;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const FileDescriptor silent(ends[0]);
    const FileDescriptor writer(ends[1]);
    for (std::uint32_t ms : {1u, 2u, 3u}) {
        for (int round = 0; round < 10; ++round) {
            pollfd fd{silent.get(), POLLIN, 0};
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(clock.poll(&fd, 1, ms), 0);
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms))
                << ms << " ms, round " << round;
        }
    }
}

// A pacer waits for deadlines on the microsecond tick; each wait must reach its deadline.
TEST(RealClock, SleepUntilMicrosReachesItsDeadline) {
    RealClock clock;
    const std::uint64_t start = clock.tickCountMicros();
    for (std::uint64_t step : {1ULL, 250ULL, 573ULL, 1000ULL, 1999ULL}) {
        const std::uint64_t deadline = clock.tickCountMicros() + step;
        clock.sleepUntilMicros(deadline);
        EXPECT_GE(clock.tickCountMicros(), deadline) << step << " us";
    }
    // A deadline that has passed is no wait, and the tick does not go back.
    clock.sleepUntilMicros(start);
    EXPECT_GE(clock.tickCountMicros(), start);
}

// Clocks with only a millisecond tick count it in microseconds and sleep the milliseconds
// left, rounded up, so that a deadline is never reached early.
TEST(VirtualClock, SleepUntilMicrosSleepsTheMillisecondsLeftRoundedUp) {
    VirtualClock clock;
    clock.advance(5);
    EXPECT_EQ(clock.tickCountMicros(), 5000U);
    clock.sleepUntilMicros(7200);
    EXPECT_EQ(clock.elapsed(), 8U);
    clock.sleepUntilMicros(8000);
    clock.sleepUntilMicros(3000);
    EXPECT_EQ(clock.elapsed(), 8U);
    EXPECT_EQ(clock.sleptMilliseconds(), 3U);
}

TEST(KxWinEvent, TimedWaitReportsTimeOutUnderTheVirtualClock) {
    VirtualClock clock;
    ScopedClockOverride installed(clock);
    KxWinEvent event;
    EXPECT_EQ(event.waitFor(2000), KxWaitResult::TimedOut);
    EXPECT_GE(clock.elapsed(), 2000u);
}

TEST(KxWinEvent, ManualResetStaysSignalledUntilReset) {
    KxWinEvent event;
    event.set();
    EXPECT_EQ(event.waitFor(0), KxWaitResult::Signalled);
    EXPECT_EQ(event.waitFor(0), KxWaitResult::Signalled);
    event.wait();
    event.reset();
    EXPECT_EQ(event.waitFor(0), KxWaitResult::TimedOut);
}

TEST(KxWinEvent, ReleasesAWaiterOnAnotherThread) {
    KxWinEvent event;
    std::thread setter([&] { event.set(); });
    event.wait();
    setter.join();
    EXPECT_TRUE(event.isSet());
}

TEST(KxWinMutex, OwnerMayLockAgainAndOthersGetItAfterTheLastUnlock) {
    KxWinMutex mutex;
    mutex.lock();
    mutex.lock();  // would deadlock on a plain mutex
    mutex.unlock();
    mutex.unlock();
    bool otherLocked = false;
    std::thread other([&] {
        mutex.lock();
        otherLocked = true;
        mutex.unlock();
    });
    other.join();
    EXPECT_TRUE(otherLocked);
}

}  // namespace
}  // namespace ZoDor
