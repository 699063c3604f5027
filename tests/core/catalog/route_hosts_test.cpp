#include "core/catalog/api_backoff.h"
#include "core/catalog/route_hosts.h"
#include "platform/clock/clock.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

RouteHosts map(std::initializer_list<std::pair<const char*, const char*>> entries) {
    std::map<QString, QString> m;
    for (const auto& [k, v] : entries) m[k] = v;
    return RouteHosts(m);
}

TEST(RouteHosts, Apply) {
    struct Case {
        RouteHosts hosts;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {RouteHosts(), "not a url", "not a url"},
        {map({{"a:8080", "b:9090"}}), "http://a:8080/p/x?q=1#f", "http://b:9090/p/x?q=1#f"},
        {map({{"a:80", "b"}}), "http://a/live", "http://b/live"},
        {map({{"a:80", "b"}}), "https://a/live", "https://a/live"},
        {map({{"a", "b"}}), "http://a:8080/x", "http://b:8080/x"},
        {map({{"a", "b"}}), "http://a:80/x", "http://b/x"},
        {map({{"a", "b"}}), "http://u:p@a/x", "http://u:p@a/x"},
        {map({{"a", "b:81"}}), "http://a:8080/x", "http://b:81/x"},
        {map({{"a:8080", "b"}}), "HTTP://A:8080/Path?Q", "HTTP://b/Path?Q"},
        {map({{"a", "b"}}), "ftp://a/x", "ftp://a/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.hosts.apply(c.in), QString(c.out)) << c.in;
}

TEST(RouteHosts, FromAnswer) {
    auto answer = [](const char* text) { return *json::parse(std::string_view(text)); };
    const QString server = "http://a:8080";
    auto one = [](const std::optional<RouteHosts>& r) { return r ? r->hosts : std::map<QString, QString>{}; };
    const Json j1 = answer(R"({"status":"success","host":"B"})");
    EXPECT_EQ(one(RouteHosts::fromAnswer(&j1, server)), (std::map<QString, QString>{{"a:8080", "b:8080"}}));
    const Json j2 = answer(R"({"status":"success","host":"b:81"})");
    EXPECT_EQ(one(RouteHosts::fromAnswer(&j2, server)), (std::map<QString, QString>{{"a:8080", "b:81"}}));
    const Json j3 = answer(R"({"status":"success","host":"http://x/y","url":"http://c:82/path"})");
    EXPECT_EQ(one(RouteHosts::fromAnswer(&j3, server)), (std::map<QString, QString>{{"a:8080", "c:82"}}));
    const Json j4 = answer(R"({"status":"ok","host":"b"})");
    EXPECT_FALSE(RouteHosts::fromAnswer(&j4, server));
    const Json j5 = answer(R"({"status":"success"})");
    EXPECT_FALSE(RouteHosts::fromAnswer(&j5, server));
    EXPECT_FALSE(RouteHosts::fromAnswer(nullptr, server));
    const Json j6 = answer(R"({"status":"success","host":"b","hosts":{"IMG.A":"img.b:90","x":5,"a:8080":"d"}})");
    EXPECT_EQ(one(RouteHosts::fromAnswer(&j6, server)),
              (std::map<QString, QString>{{"a:8080", "d"}, {"img.a", "img.b:90"}}));
}

TEST(RouteHosts, CleanHostAndAuthority) {
    EXPECT_EQ(RouteHosts::cleanHost(" Host.Example:8080 "), "host.example:8080");
    EXPECT_EQ(RouteHosts::cleanHost("[::1]:80"), "[::1]:80");
    EXPECT_EQ(RouteHosts::cleanHost("a:123456"), "");
    EXPECT_EQ(RouteHosts::cleanHost("a/b"), "");
    EXPECT_EQ(RouteHosts::authority("HTTPS://User@X/y"), "user");  // stops at the user information
    EXPECT_EQ(RouteHosts::authority("https://X:1/y"), "x:1");
    route_hosts::setActiveRoute(map({{"a", "b"}}));
    EXPECT_EQ(route_hosts::routeUrl("http://a/i.png"), "http://b/i.png");
    route_hosts::setActiveRoute(RouteHosts());
}

TEST(ApiBackoff, SecondsFor) {
    const QDateTime now = QDateTime(QDate(2026, 1, 2), QTime(10, 0, 0), QTimeZone::utc());
    EXPECT_EQ(ApiBackoff::secondsFor(QString("120"), now), 120);
    for (const char* t : {"0", "-5", "soon", ""}) EXPECT_EQ(ApiBackoff::secondsFor(QString(t), now), 60) << t;
    EXPECT_EQ(ApiBackoff::secondsFor(std::nullopt, now), 60);
    EXPECT_EQ(ApiBackoff::secondsFor(QString("5000"), now), 900);
    EXPECT_EQ(ApiBackoff::secondsFor(QString("99999999999999999999"), now), 900);
    const QDateTime almost = now.addMSecs(-200);  // the date is 30.2 s ahead of this
    EXPECT_EQ(ApiBackoff::secondsFor(QString("Fri, 02 Jan 2026 10:00:30 GMT"), almost), 31);
    EXPECT_EQ(ApiBackoff::secondsFor(QString("Friday, 02-Jan-26 10:00:30 GMT"), almost), 31);
    EXPECT_EQ(ApiBackoff::secondsFor(QString("Fri Jan  2 10:00:30 2026"), almost), 31);
    EXPECT_EQ(ApiBackoff::secondsFor(QString("Fri, 02 Jan 2026 09:00:00 GMT"), now), 60);
}

TEST(ApiBackoff, HoldsByHostKey) {
    ManualClockScope clock;
    ApiBackoff::clearForTests();
    EXPECT_EQ(ApiBackoff::hostOf("http://A:8080/x"), "a:8080");
    EXPECT_EQ(ApiBackoff::hostOf("http://a:80/x"), "a");
    EXPECT_EQ(ApiBackoff::hostOf("https://a:443/x"), "a");
    EXPECT_EQ(ApiBackoff::hostOf("nohost"), "");

    ApiBackoff::note("http://a:8080/player_api.php", QString("120"));
    EXPECT_TRUE(ApiBackoff::held("http://a:8080/other"));
    EXPECT_FALSE(ApiBackoff::held("http://a/other"));
    ApiBackoff::note("http://b/x", std::nullopt);
    EXPECT_TRUE(ApiBackoff::held("http://B:80/y"));
    clock.clock.advance(std::chrono::seconds(60));
    EXPECT_FALSE(ApiBackoff::held("http://b/y"));
    EXPECT_EQ(ApiBackoff::left("http://a:8080/"), std::chrono::seconds(60));
    clock.clock.advance(std::chrono::seconds(60));
    EXPECT_FALSE(ApiBackoff::held("http://a:8080/"));
    ApiBackoff::clearForTests();
}

}  // namespace
