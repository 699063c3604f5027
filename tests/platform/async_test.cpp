#include "platform/async/async.h"
#include "platform/clock/clock.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {
struct Tracker {
    bool started = false, finished = false;
};

QCoro::Task<int> slowWork(Tracker& t) {
    t.started = true;
    co_await Clock::delay(1s);
    t.finished = true;
    co_return 7;
}

QCoro::Task<void> failsLater() {
    co_await Clock::delay(10ms);
    throw std::runtime_error("boom");
}

struct HandlerScope {
    std::vector<std::pair<QString, QString>> seen;
    HandlerScope() {
        async::setErrorHandler([this](const QString& text, const QString& where) { seen.emplace_back(text, where); });
    }
    ~HandlerScope() { async::setErrorHandler(nullptr); }
};
}  // namespace

TEST(AsyncStart, TaskStartedWithoutAwaitingLivesUntilItCompletes) {
    ManualClockScope scope;
    Tracker t;
    async::start(slowWork(t));  // the handle is dropped here
    EXPECT_TRUE(t.started);
    EXPECT_FALSE(t.finished);
    scope.clock.advance(1s);
    EXPECT_TRUE(t.finished);
}

TEST(AsyncStart, ExceptionsOfDetachedTasksReachTheHandler) {
    ManualClockScope scope;
    HandlerScope handler;
    async::start(failsLater(), QStringLiteral("unit"));
    EXPECT_TRUE(handler.seen.empty());
    scope.clock.advance(10ms);
    ASSERT_EQ(handler.seen.size(), 1u);
    EXPECT_EQ(handler.seen[0].first, QStringLiteral("boom"));
    EXPECT_EQ(handler.seen[0].second, QStringLiteral("unit"));
}

TEST(AsyncStart, LaunchKeepsTheCallableAlive) {
    ManualClockScope scope;
    int result = 0;
    async::launch([&result, value = 5]() -> QCoro::Task<void> {
        co_await Clock::delay(5ms);
        result = value;  // the lambda's capture must outlive the suspension
    });
    scope.clock.advance(5ms);
    EXPECT_EQ(result, 5);
}

TEST(AsyncPromise, ResumesTheAwaiterWithTheValueOrTheFailure) {
    async::Promise<QString> p;
    QString got;
    async::launch([&]() -> QCoro::Task<void> { got = co_await p; });
    EXPECT_TRUE(got.isEmpty());
    p.set(QStringLiteral("done"));
    p.set(QStringLiteral("ignored"));
    EXPECT_EQ(got, QStringLiteral("done"));

    async::Promise<int> failing;
    QString error;
    async::launch([&]() -> QCoro::Task<void> {
        try {
            co_await failing;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    });
    failing.fail(std::make_exception_ptr(std::runtime_error("nope")));
    EXPECT_EQ(error, QStringLiteral("nope"));

    async::Promise<int> early;
    early.set(3);
    int v = 0;
    async::launch([&]() -> QCoro::Task<void> { v = co_await early; });
    EXPECT_EQ(v, 3);
}

#include "support/test_support.h"

TEST(TestSupportAwait, RethrowsTheTasksException) {
    auto failing = []() -> QCoro::Task<int> {
        co_await Clock::delay(1ms);
        throw std::runtime_error("late");
    };
    EXPECT_THROW(testing_support::await(failing()), std::runtime_error);
    auto ok = []() -> QCoro::Task<int> { co_return 4; };
    EXPECT_EQ(testing_support::await(ok()), 4);
}
