/*
 * Checks when a stalling live stream yields a log line and what it says: a stream needs an id and
 * at least three rebuffers, and is then silent for five minutes. That interval is kept per stream
 * id, measured by the default clock or by one passed in.
 */
#include "core/catalog/live_stall.h"

#include "platform/clock/clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(LiveStallReport, OneLinePerStreamEveryFiveMinutes) {
    ManualClockScope scope;
    LiveStallReport report;
    const QDateTime started = scope.clock.now().addSecs(-(7 * 60 + 59));

    // Rejected calls do not start the interval, so the third call can report at the same instant.
    EXPECT_FALSE(report.check(true, VideoMode::auto_, started, 2, 9000, "1"));  // two rebuffers are normal
    EXPECT_FALSE(report.check(true, VideoMode::auto_, started, 5, 9000, ""));
    EXPECT_EQ(report.check(true, VideoMode::auto_, started, 3, 12999, "1"),
              "live_stall id=1 min=7 rebuffers=3 stalled=12s fmt=hls mode=auto");
    scope.clock.advance(299s);
    EXPECT_FALSE(report.check(true, VideoMode::auto_, started, 50, 90000, "1"));
    // Times are cut, not rounded: 12 min 58 s gives 12, and 999 ms gives 0s.
    EXPECT_EQ(report.check(false, VideoMode::compat, started, 4, 999, "2"),
              "live_stall id=2 min=12 rebuffers=4 stalled=0s fmt=ts mode=compat");
    scope.clock.advance(1s);
    EXPECT_TRUE(report.check(true, VideoMode::auto_, started, 3, 0, "1"));
    EXPECT_EQ(report.lastReport.size(), 2u);
}

TEST(LiveStallReport, UsesTheGivenTimeSource) {
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'000'000);
    LiveStallReport report([&] { return now; });
    EXPECT_TRUE(report.check(true, VideoMode::auto_, now, 3, 0, "x"));
    now = now.addSecs(300);
    EXPECT_EQ(report.check(true, VideoMode::auto_, now.addSecs(-60), 3, 0, "x"),
              "live_stall id=x min=1 rebuffers=3 stalled=0s fmt=hls mode=auto");
}
