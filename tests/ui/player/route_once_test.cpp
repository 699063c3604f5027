// RouteOnce: the request is spent once per play, its answer tells whether it still belongs to
// the open that asked, a late empty answer gives the request back, and a failed request
// counts as no route.
#include "ui/player/route_once.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <stdexcept>

using testing_support::await;

namespace {

QCoro::Task<std::optional<QString>> answer(std::optional<QString> route) { co_return route; }
QCoro::Task<std::optional<QString>> failing() {
    throw std::runtime_error("panel unreachable");
    co_return std::nullopt;
}

}  // namespace

TEST(RouteOnceTest, SpentOncePerPlay) {
    RouteOnce route;
    EXPECT_TRUE(route.spend(3));
    EXPECT_TRUE(route.spent());
    EXPECT_FALSE(route.spend(4));  // the same play asks no second time
    EXPECT_TRUE(route.waitsFor(3));
    EXPECT_FALSE(route.waitsFor(4));
    route.reset();  // a new play
    EXPECT_FALSE(route.spent());
    EXPECT_FALSE(route.waitsFor(3));
    route.skip();
    EXPECT_FALSE(route.spend(5));
}

TEST(RouteOnceTest, AnswerBelongsToTheOpenThatAskedUntilAnotherTakesItsPlace) {
    struct Case {
        const char* name;
        bool replaced;  // a new play asked again before the answer came
        bool own;
    };
    for (const Case& c : {Case{"same play", false, true}, Case{"asked again meanwhile", true, false}}) {
        SCOPED_TRACE(c.name);
        RouteOnce route;
        ASSERT_TRUE(route.spend(1));
        if (c.replaced) {
            route.reset();
            ASSERT_TRUE(route.spend(2));
        }
        EXPECT_EQ(route.answered(1), c.own);
        EXPECT_FALSE(route.waitsFor(1));
        EXPECT_EQ(route.waitsFor(2), c.replaced);
    }
}

TEST(RouteOnceTest, LateEmptyAnswerGivesTheRequestBack) {
    RouteOnce route;
    ASSERT_TRUE(route.spend(1));
    ASSERT_TRUE(route.answered(1));
    route.refund();
    EXPECT_TRUE(route.spend(2));
}

TEST(RouteOnceTest, FailedRequestCountsAsNoRoute) {
    EXPECT_EQ(await(RouteOnce::ask(answer(QStringLiteral("http://other:8080/live/a")))), QStringLiteral("http://other:8080/live/a"));
    EXPECT_EQ(await(RouteOnce::ask(answer(std::nullopt))), std::nullopt);
    EXPECT_EQ(await(RouteOnce::ask(failing())), std::nullopt);
}
