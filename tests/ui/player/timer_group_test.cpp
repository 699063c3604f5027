// TimerGroup: one stop() cancels every member, whatever it runs (one shot or periodic), and
// touches no other group; a stopped member starts again.
#include "ui/player/timer_group.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(TimerGroupTest, StopCancelsEveryMemberAndOnlyThem) {
    ManualClockScope time;
    TimerGroup open, run;
    TimerGroup::Member watchdog{open}, grace{open}, poll{open}, cap{run};
    int fired = 0;
    watchdog.start(10s, [&] { ++fired; });
    grace.start(4s, [&] { ++fired; });
    poll.startPeriodic(1s, [&] { ++fired; });
    cap.start(5s, [&] { fired += 100; });
    time.clock.advance(1s);
    ASSERT_EQ(fired, 1);  // the first poll
    EXPECT_TRUE(open.anyActive());

    open.stop();
    EXPECT_FALSE(open.anyActive());
    EXPECT_FALSE(watchdog.active() || grace.active() || poll.active());
    EXPECT_TRUE(cap.active());
    time.clock.advance(20s);
    EXPECT_EQ(fired, 101);  // only the other group's timer ran
}

TEST(TimerGroupTest, StoppedMemberStartsAgain) {
    ManualClockScope time;
    TimerGroup group;
    TimerGroup::Member stall{group};
    int fired = 0;
    stall.start(2s, [&] { ++fired; });
    group.stop();
    group.stop();  // stopping twice is harmless
    stall.start(2s, [&] { ++fired; });
    EXPECT_TRUE(group.anyActive());
    time.clock.advance(2s);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(group.anyActive());
}

TEST(TimerGroupTest, MemberMayStopItsGroupFromItsOwnCallback) {
    ManualClockScope time;
    TimerGroup group;
    TimerGroup::Member first{group}, second{group};
    int fired = 0;
    first.start(1s, [&] {
        ++fired;
        group.stop();
    });
    second.start(2s, [&] { ++fired; });
    time.clock.advance(3s);
    EXPECT_EQ(fired, 1);
}
