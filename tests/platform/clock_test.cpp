#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "platform/clock/timeline.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <vector>

using namespace std::chrono_literals;

TEST(ManualClock, RunsTimersInTimeOrderEachAtItsOwnTime) {
    ManualClockScope scope;
    auto& clock = scope.clock;
    std::vector<std::pair<int, qint64>> fired;
    const auto t0 = clock.monotonic();
    auto at = [&](int tag) { return [&, tag] { fired.emplace_back(tag, (clock.monotonic() - t0).count()); }; };
    clock.schedule(300ms, at(3));
    clock.schedule(100ms, at(1));
    clock.schedule(200ms, at(2));
    clock.schedule(100ms, at(11));  // same time: scheduling order
    clock.advance(150ms);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0], std::make_pair(1, qint64(100)));
    EXPECT_EQ(fired[1], std::make_pair(11, qint64(100)));
    EXPECT_EQ((clock.monotonic() - t0).count(), 150);
    clock.advance(1s);
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired[2], std::make_pair(2, qint64(200)));
    EXPECT_EQ(fired[3], std::make_pair(3, qint64(300)));
}

TEST(ManualClock, CallsScheduledWhileAdvancingRunWhenDue) {
    ManualClockScope scope;
    auto& clock = scope.clock;
    std::vector<qint64> fired;
    clock.schedule(100ms, [&] {
        fired.push_back(clock.monotonic().count());
        clock.schedule(50ms, [&] { fired.push_back(clock.monotonic().count()); });
    });
    clock.advance(1s);
    EXPECT_EQ(fired, (std::vector<qint64>{100, 150}));
}

TEST(ManualClock, WallClockMovesWithTimeAndCanBeSetBack) {
    ManualClockScope scope(1'000'000);
    scope.clock.advance(2500ms);
    EXPECT_EQ(scope.clock.nowMs(), 1'002'500);
    scope.clock.setWallMs(10);
    EXPECT_EQ(scope.clock.nowMs(), 10);
    EXPECT_EQ(scope.clock.monotonic(), 2500ms);
    EXPECT_EQ(Clock::current().now().toMSecsSinceEpoch(), 10);
}

TEST(Timer, OneShotPeriodicRestartAndCancel) {
    ManualClockScope scope;
    int once = 0, periodic = 0;
    Timer a, b;
    a.start(100ms, [&] { ++once; });
    b.startPeriodic(30ms, [&] { ++periodic; });
    scope.clock.advance(95ms);
    EXPECT_EQ(once, 0);
    EXPECT_EQ(periodic, 3);
    a.start(100ms, [&] { once += 10; });  // replaces the first
    scope.clock.advance(100ms);
    EXPECT_EQ(once, 10);
    EXPECT_FALSE(a.active());
    EXPECT_TRUE(b.active());
    b.cancel();
    scope.clock.advance(1s);
    EXPECT_EQ(periodic, 6);
    EXPECT_EQ(scope.clock.pending(), 0u);
}

TEST(Timer, CallbackMayDestroyOrRestartItsTimer) {
    ManualClockScope scope;
    auto t = std::make_unique<Timer>();
    int runs = 0;
    t->startPeriodic(10ms, [&] {
        if (++runs == 2) t.reset();
    });
    scope.clock.advance(100ms);
    EXPECT_EQ(runs, 2);

    Timer r;
    int restarts = 0;
    std::function<void()> again = [&] {
        if (++restarts < 3) r.start(10ms, again);
    };
    r.start(10ms, again);
    scope.clock.advance(100ms);
    EXPECT_EQ(restarts, 3);
}

TEST(Timer, DestroyedTimerNeverFires) {
    ManualClockScope scope;
    int fired = 0;
    {
        Timer t;
        t.start(10ms, [&] { ++fired; });
    }
    scope.clock.advance(1s);
    EXPECT_EQ(fired, 0);
}

namespace {
QCoro::Task<void> sleeper(std::vector<int>& out, int tag, std::chrono::milliseconds d) {
    co_await Clock::delay(d);
    out.push_back(tag);
    co_await Clock::delay(d);
    out.push_back(tag * 10);
}
}  // namespace

TEST(ClockDelay, DelayedCoroutinesResumeInTimeOrder) {
    ManualClockScope scope;
    std::vector<int> out;
    async::start(sleeper(out, 1, 300ms));
    async::start(sleeper(out, 2, 100ms));
    EXPECT_TRUE(out.empty());
    scope.clock.advance(250ms);
    EXPECT_EQ(out, (std::vector<int>{2, 20}));
    scope.clock.advance(1s);
    EXPECT_EQ(out, (std::vector<int>{2, 20, 1, 10}));
}

TEST(RealClock, TimerFiresOnTheEventLoop) {
    RealClock clock;
    bool fired = false;
    clock.schedule(5ms, [&] { fired = true; });
    const auto start = clock.monotonic();
    while (!fired && clock.monotonic() - start < 2s) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(fired);
    bool cancelled = false;
    auto id = clock.schedule(5ms, [&] { cancelled = true; });
    clock.cancel(id);
    const auto s2 = clock.monotonic();
    while (clock.monotonic() - s2 < 30ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(cancelled);
}

TEST(Timer, OutlivingItsManualClockIsHarmless) {
    Timer t;
    {
        ManualClockScope scope;
        t.start(1s, [] {});
    }
    t.cancel();  // the clock is gone: nothing to cancel, and no use of the freed clock
    EXPECT_FALSE(t.active());
}

namespace {
QStringList& caughtLines() {
    static QStringList lines;
    return lines;
}
void catchLine(QtMsgType, const QMessageLogContext& context, const QString& msg) {
    caughtLines() << QString::fromUtf8(context.category) + QStringLiteral(": ") + msg;
}
}  // namespace

// The timeline is silent unless its category is switched on, and then writes one line per
// stage in the form bench/start_home.sh reads: milliseconds since start, stage, detail.
TEST(Timeline, SilentByDefaultOneLinePerStageWhenSwitchedOn) {
    caughtLines().clear();
    const QtMessageHandler previous = qInstallMessageHandler(catchLine);
    timeline::mark("window shown");
    EXPECT_FALSE(timeline::enabled());
    EXPECT_TRUE(caughtLines().isEmpty());

    QLoggingCategory::setFilterRules(QStringLiteral("korvane.timeline.debug=true"));
    const double before = timeline::sinceStart();
    timeline::mark("window shown");
    timeline::mark("parsed", QStringLiteral("live 60000"));
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);

    ASSERT_EQ(caughtLines().size(), 2);
    const QRegularExpression line(QStringLiteral("^korvane\\.timeline: ([0-9]+\\.[0-9]) (.*)$"));
    const auto first = line.match(caughtLines()[0]);
    const auto second = line.match(caughtLines()[1]);
    ASSERT_TRUE(first.hasMatch()) << qPrintable(caughtLines()[0]);
    ASSERT_TRUE(second.hasMatch()) << qPrintable(caughtLines()[1]);
    EXPECT_EQ(first.captured(2), QStringLiteral("window shown"));
    EXPECT_EQ(second.captured(2), QStringLiteral("parsed live 60000"));
    EXPECT_GE(first.captured(1).toDouble(), before - 0.1);
    EXPECT_LE(first.captured(1).toDouble(), second.captured(1).toDouble());
    EXPECT_FALSE(timeline::enabled());
}
