#include "core/catalog/api_backoff.h"
#include "core/catalog/xtream.h"
#include "platform/async/async.h"
#include "support/provider_test_server.h"
#include "support/test_support.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

using testing_support::await;
using testing_support::ProviderTestServer;
using testing_support::pumpUntil;

namespace {

TEST(XtreamLogin, FromUrl) {
    const auto a = XtreamLogin::fromUrl("http://h:8080/get.php?username=us%20er&password=p%26w&type=m3u_plus");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->server, "http://h:8080");
    EXPECT_EQ(a->username, "us%20er");
    EXPECT_EQ(a->password, "p%26w");
    const XtreamClient client(*a);
    EXPECT_EQ(client.apiUrl(""), "http://h:8080/player_api.php?username=us%20er&password=p%26w");
    EXPECT_EQ(client.apiUrl("get_series"), "http://h:8080/player_api.php?username=us%20er&password=p%26w&action=get_series");

    const auto caps = XtreamLogin::fromUrl("http://h///?USERNAME=a&PassWord=b&username=c&x");
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps->server, "http://h");
    EXPECT_EQ(caps->username, "c");
    EXPECT_EQ(caps->password, "b");
    for (const char* bad : {"http://h/get.php", "http://h/?username=a", "http://h/?username=&password=b",
                            "http://h/?username=a&password="})
        EXPECT_FALSE(XtreamLogin::fromUrl(bad)) << bad;
    EXPECT_EQ(XtreamLogin::fromUrl("http://h/GET.PHP?username=a&password=b")->server, "http://h/GET.PHP");
    EXPECT_EQ(XtreamLogin::fromUrl("?username=a&password=b")->server, "");
}

TEST(XtreamClient, UrlsThroughRouteHosts) {
    const XtreamLogin login{"http://a:8080/", "u", "p"};
    const XtreamClient plain(login);
    EXPECT_EQ(plain.movieUrl("42", ""), "http://a:8080/movie/u/p/42.mp4");
    EXPECT_EQ(plain.episodeUrl("7", "mkv"), "http://a:8080/series/u/p/7.mkv");
    const XtreamClient routed = plain.withHosts(RouteHosts(std::map<QString, QString>{{"a:8080", "b:9090"}}));
    EXPECT_EQ(routed.base, "http://b:9090");
    EXPECT_EQ(routed.apiUrl("x"), "http://b:9090/player_api.php?username=u&password=p&action=x");
    EXPECT_EQ(routed.movieUrl("1", "ts"), "http://b:9090/movie/u/p/1.ts");
    EXPECT_EQ(routed.login, login);
}

class XtreamAuthTest : public ::testing::Test {
protected:
    void SetUp() override { ApiBackoff::clearForTests(); }
    void TearDown() override { ApiBackoff::clearForTests(); }
    static XtreamClient clientFor(const std::string& base) {
        return XtreamClient(*XtreamLogin::fromUrl(QString::fromStdString(base) + "/get.php?username=u&password=p"));
    }
};

TEST_F(XtreamAuthTest, Outcomes) {
    struct Case {
        const char* body;
        XtreamAuthStatus status;
    };
    const Case cases[] = {
        {R"({"user_info":{"auth":0}})", XtreamAuthStatus::refused},
        {R"({"user_info":{"auth":"0","status":"Active"}})", XtreamAuthStatus::refused},
        {R"({"user_info":{"auth":1,"status":"Banned"}})", XtreamAuthStatus::expired},
        {R"({"user_info":{"status":"Disabled"}})", XtreamAuthStatus::expired},
        {R"({"user_info":{"auth":1,"status":"expired"}})", XtreamAuthStatus::ok},
        {R"({"user_info":{}})", XtreamAuthStatus::ok},
        {R"({"user_info":[]})", XtreamAuthStatus::invalid},
        {"[]", XtreamAuthStatus::invalid},
        {"<html>hello</html>", XtreamAuthStatus::invalid},
        {"", XtreamAuthStatus::invalid},
    };
    std::string body;
    ProviderTestServer server([&body](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/json");
    });
    for (const auto& c : cases) {
        body = c.body;
        const XtreamAuth auth = await(clientFor(server.base()).authenticate());
        EXPECT_EQ(auth.status, c.status) << c.body;
        EXPECT_FALSE(auth.connectionFailure);
        EXPECT_EQ(auth.clockSkew, 0);
    }
}

TEST_F(XtreamAuthTest, ClockSkewFromDateThenTimestamp) {
    ManualClockScope clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0), Qt::UTC).toMSecsSinceEpoch());
    std::string date;
    ProviderTestServer server([&date](const httplib::Request&, httplib::Response& res) {
        if (!date.empty()) res.set_header("Date", date);
        res.set_content(R"({"user_info":{"auth":1},"server_info":{"timestamp_now":"1772366500"}})", "application/json");
    });
    date = "Sun, 01 Mar 2026 12:01:00 GMT";
    EXPECT_EQ(await(clientFor(server.base()).authenticate()), (XtreamAuth{XtreamAuthStatus::ok, false, 60}));
    date = "";
    // 1772366500 is 12:01:40 on that day.
    EXPECT_EQ(await(clientFor(server.base()).authenticate()).clockSkew, 100);
    date = "garbage";
    EXPECT_EQ(await(clientFor(server.base()).authenticate()).clockSkew, 100);
}

TEST_F(XtreamAuthTest, DownWithAndWithoutConnectionFailure) {
    ProviderTestServer notFound([](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    EXPECT_EQ(await(clientFor(notFound.base()).authenticate()), (XtreamAuth{XtreamAuthStatus::down, false, 0}));

    const std::string refused = "http://127.0.0.1:" + std::to_string(testing_support::refusedPort());
    EXPECT_EQ(await(clientFor(refused).authenticate()), (XtreamAuth{XtreamAuthStatus::down, true, 0}));

    // Only http and https URLs with a host are requested.
    for (const char* server : {"ftp://127.0.0.1:1", "file:///etc", ""}) {
        const XtreamClient c(XtreamLogin{server, "u", "p"});
        EXPECT_EQ(await(c.authenticate()), (XtreamAuth{XtreamAuthStatus::down, false, 0})) << server;
        try {
            await(c.getBytes("get_live_streams", std::chrono::seconds(5)));
            ADD_FAILURE() << "no failure for " << server;
        } catch (const XtreamRequestError& e) {
            EXPECT_EQ(e.failure, http::Failure::badUrl);
            EXPECT_FALSE(e.connectionFailure());
        }
    }
}

TEST_F(XtreamAuthTest, SilenceRunsIntoTheTimeOut) {
    ManualClockScope clock;
    ProviderTestServer server([](const httplib::Request&, httplib::Response&) {});
    server.hang(true);
    std::optional<XtreamAuth> result;
    async::launch([&]() -> QCoro::Task<void> { result = co_await clientFor(server.base()).authenticate(); });
    ASSERT_TRUE(pumpUntil([&] { return server.requests() == 1; }));
    clock.clock.advance(std::chrono::milliseconds(14900));
    QCoreApplication::processEvents();
    EXPECT_FALSE(result);
    clock.clock.advance(std::chrono::milliseconds(200));
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, (XtreamAuth{XtreamAuthStatus::down, true, 0}));
}

TEST_F(XtreamAuthTest, TooManyRequestsHoldsTheHost) {
    ManualClockScope clock;
    bool limit = true;
    ProviderTestServer server([&limit](const httplib::Request&, httplib::Response& res) {
        if (limit) {
            res.status = 429;
            res.set_header("Retry-After", "120");
            return;
        }
        res.set_content(R"({"user_info":{"auth":1}})", "application/json");
    });
    const XtreamClient client = clientFor(server.base());
    auto failure = [&](QCoro::Task<QByteArray> task) -> QString {
        try {
            testing_support::await(std::move(task));
        } catch (const XtreamHttpError& e) {
            return QString::fromStdString(e.what());
        }
        return "none";
    };
    EXPECT_EQ(failure(client.getBytes("get_live_streams", std::chrono::seconds(5))), "HTTP 429");
    EXPECT_EQ(server.requests(), 1);
    limit = false;
    // Held: every request of this host and port fails at once, without touching the network,
    // also from another client of another list.
    EXPECT_EQ(failure(client.getBytes("get_vod_streams", std::chrono::seconds(5))), "HTTP 429");
    const XtreamClient other(XtreamLogin{QString::fromStdString(server.base()), "x", "y"});
    EXPECT_EQ(await(other.authenticate()), (XtreamAuth{XtreamAuthStatus::down, false, 0}));
    EXPECT_EQ(server.requests(), 1);
    clock.clock.advance(std::chrono::seconds(119));
    EXPECT_EQ(failure(client.getBytes("get_vod_streams", std::chrono::seconds(5))), "HTTP 429");
    clock.clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(await(client.authenticate()).status, XtreamAuthStatus::ok);
    EXPECT_EQ(server.requests(), 2);
}

TEST_F(XtreamAuthTest, JsonRequestsReadLeniently) {
    std::string body;
    int status = 200;
    ProviderTestServer server([&](const httplib::Request& req, httplib::Response& res) {
        res.status = status;
        res.set_content(body + "", "application/json");
        res.set_header("X-Query", req.get_param_value("stream_id") + "/" + req.get_param_value("limit"));
    });
    const XtreamClient client = clientFor(server.base());
    body = R"({"epg_listings":[{"title":"a"},5,"x",{"title":"b"}]})";
    EXPECT_EQ(await(client.shortEpg("9")).size(), 2u);
    EXPECT_EQ(await(client.fullEpg("9")).size(), 2u);
    for (const char* other : {R"({"epg_listings":{}})", "[]", "not json", R"({"epg_listings":null})"}) {
        body = other;
        EXPECT_TRUE(await(client.shortEpg("9")).empty()) << other;
    }
    body = R"({"info":{"plot":"p"}})";
    EXPECT_TRUE(await(client.vodInfo("3")));
    body = "[]";
    EXPECT_FALSE(await(client.seriesInfo("3")));
    body = "{\"a\":\"\xff\"}";  // malformed UTF-8 is replaced, not refused
    EXPECT_TRUE(await(client.vodInfo("3")));
    status = 500;
    EXPECT_THROW(testing_support::await(client.vodInfo("3")), XtreamHttpError);
    EXPECT_EQ(XtreamClient::decodeJsonBytes("{\"a\":1"), std::nullopt);
}

TEST_F(XtreamAuthTest, RequestsKeepNoCookie) {
    std::mutex mutex;
    std::vector<std::string> cookies;  // the Cookie header of each request, in order
    ProviderTestServer server([&](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            cookies.push_back(req.has_header("Cookie") ? req.get_header_value("Cookie") : std::string("-"));
        }
        res.set_header("Set-Cookie", "session=" + std::to_string(cookies.size()) + "; Path=/");
        // The catalogue request is sent on once, with another cookie set by the redirect.
        if (req.get_param_value("action") == "get_vod_streams" && !req.has_param("hop")) {
            res.status = 302;
            res.set_header("Location", "/player_api.php?username=u&password=p&action=get_vod_streams&hop=1");
            return;
        }
        res.set_content(R"({"user_info":{"auth":1},"epg_listings":[]})", "application/json");
    });
    const XtreamClient client = clientFor(server.base());
    EXPECT_EQ(await(client.authenticate()).status, XtreamAuthStatus::ok);
    EXPECT_FALSE(await(client.getBytes("get_live_streams", std::chrono::seconds(5))).isEmpty());
    await(client.getBytes("get_vod_streams", std::chrono::seconds(5)));
    await(client.shortEpg("1"));
    await(client.authenticate());
    // Another client of the same server and list shares nothing either.
    await(clientFor(server.base()).getBytes("get_series", std::chrono::seconds(5)));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(cookies, std::vector<std::string>(7, "-"));
}

}  // namespace
