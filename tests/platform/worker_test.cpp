#include "platform/worker/worker.h"

#include "support/test_support.h"

#include <QThread>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using testing_support::await;

TEST(Worker, RunsOffTheUiThreadWithCopiedArgumentAndResult) {
    QThread* ui = QThread::currentThread();
    auto task = [&]() -> QCoro::Task<std::pair<bool, std::vector<int>>> {
        std::vector<int> input{1, 2, 3};
        auto result = co_await Worker::shared().run(input, [ui](std::vector<int> v) {
            for (int& x : v) x *= 2;
            return std::make_pair(QThread::currentThread() != ui, v);
        });
        EXPECT_EQ(QThread::currentThread(), ui);  // resumed on the UI thread
        EXPECT_EQ(input, (std::vector<int>{1, 2, 3}));
        co_return result;
    };
    auto [offThread, doubled] = await(task());
    EXPECT_TRUE(offThread);
    EXPECT_EQ(doubled, (std::vector<int>{2, 4, 6}));
}

TEST(Worker, JobsRunOneAtATimeInOrder) {
    std::vector<int> order;  // only touched on the worker thread, then read after all ends
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    int done = 0;
    for (int i = 0; i < 5; ++i) {
        async::launch([&, i]() -> QCoro::Task<void> {
            co_await Worker::shared().run(i, [&](int n) {
                if (running.fetch_add(1) != 0) overlapped = true;
                QThread::msleep(2);
                order.push_back(n);
                running.fetch_sub(1);
                return n;
            });
            ++done;
        });
    }
    ASSERT_TRUE(testing_support::pumpUntil([&] { return done == 5; }));
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(Worker, AnExceptionReachesTheAwaiter) {
    auto task = []() -> QCoro::Task<QString> {
        try {
            co_await Worker::shared().run(1, [](int) -> int { throw std::runtime_error("parse failed"); });
        } catch (const std::exception& e) {
            co_return QString::fromUtf8(e.what());
        }
        co_return QString();
    };
    EXPECT_EQ(await(task()), QStringLiteral("parse failed"));
}
