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
