#include "core/catalog/api_backoff.h"
#include "core/catalog/xtream.h"
#include "platform/async/async.h"
#include "support/provider_test_server.h"
#include "support/raw_http_peer.h"
#include "support/sample_panel_tls.h"
#include "support/test_support.h"

#include <QDateTime>
#include <atomic>
#include <functional>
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
    std::mutex mutex;
    std::string body;
    int status = 200;
    std::vector<std::string> targets;  // each request's path and query, as sent
    ProviderTestServer server([&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(mutex);
        targets.push_back(req.target);
        res.status = status;
        res.set_content(body, "application/json");
    });
    const XtreamClient client = clientFor(server.base());
    const auto set = [&](std::string b, int s = 200) {
        std::lock_guard<std::mutex> lock(mutex);
        body = std::move(b);
        status = s;
        targets.clear();
    };
    const auto sent = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return targets;
    };
    using Targets = std::vector<std::string>;
    const std::string api = "/player_api.php?username=u&password=p&action=";

    set(R"({"epg_listings":[{"title":"a"},5,"x",{"title":"b"}]})");
    EXPECT_EQ(await(client.shortEpg("9")).size(), 2u);
    EXPECT_EQ(sent(), Targets{api + "get_short_epg&stream_id=9&limit=10"});
    set(R"({"epg_listings":[{"title":"a"},5,"x",{"title":"b"}]})");
    EXPECT_EQ(await(client.fullEpg("9")).size(), 2u);
    EXPECT_EQ(sent(), Targets{api + "get_simple_data_table&stream_id=9"});
    for (const char* other : {R"({"epg_listings":{}})", "[]", "not json", R"({"epg_listings":null})"}) {
        set(other);
        EXPECT_TRUE(await(client.shortEpg("9")).empty()) << other;
        EXPECT_TRUE(await(client.fullEpg("9")).empty()) << other;
    }
    set(R"({"info":{"plot":"p"}})");
    EXPECT_TRUE(await(client.vodInfo("3")));
    EXPECT_EQ(sent(), Targets{api + "get_vod_info&vod_id=3"});
    set(R"({"seasons":[]})");
    EXPECT_TRUE(await(client.seriesInfo("4")));
    EXPECT_EQ(sent(), Targets{api + "get_series_info&series_id=4"});
    set("[]");
    EXPECT_FALSE(await(client.seriesInfo("3")));
    EXPECT_FALSE(await(client.vodInfo("3")));
    set("{\"a\":\"\xff\"}");  // malformed UTF-8 is replaced, not refused
    EXPECT_TRUE(await(client.vodInfo("3")));
    // An error status fails the request, whatever its body says.
    for (const int code : {400, 403, 404, 500}) {
        set(R"({"info":{}})", code);
        try {
            await(client.vodInfo("3"));
            ADD_FAILURE() << "no failure for " << code;
        } catch (const XtreamHttpError& e) {
            EXPECT_EQ(e.status, code);
            EXPECT_EQ(QString::fromStdString(e.what()), QStringLiteral("HTTP %1").arg(code));
            EXPECT_FALSE(e.connectionFailure());
        }
    }
    EXPECT_EQ(XtreamClient::decodeJsonBytes("{\"a\":1"), std::nullopt);
}

TEST_F(XtreamAuthTest, GuideAndDetailsRequestsRunIntoTheirTimeOuts) {
    ManualClockScope clock;
    ProviderTestServer server([](const httplib::Request&, httplib::Response&) {});
    server.hang(true);
    const XtreamClient client = clientFor(server.base());
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>()> call;
        std::chrono::milliseconds timeout;
    };
    const std::vector<Case> cases = {
        {"shortEpg", [&]() -> QCoro::Task<void> { co_await client.shortEpg("1"); }, std::chrono::seconds(15)},
        {"fullEpg", [&]() -> QCoro::Task<void> { co_await client.fullEpg("1"); }, std::chrono::seconds(20)},
        {"vodInfo", [&]() -> QCoro::Task<void> { co_await client.vodInfo("1"); }, std::chrono::seconds(20)},
        {"seriesInfo", [&]() -> QCoro::Task<void> { co_await client.seriesInfo("1"); }, std::chrono::seconds(20)},
    };
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<http::Failure> failure;
        async::launch([&]() -> QCoro::Task<void> {
            try {
                co_await c.call();
                failure = http::Failure::none;
            } catch (const XtreamRequestError& e) {
                failure = e.failure;
            }
        });
        ++sent;
        ASSERT_TRUE(pumpUntil([&] { return server.requests() == sent; }));
        clock.clock.advance(c.timeout - std::chrono::milliseconds(100));
        QCoreApplication::processEvents();
        EXPECT_FALSE(failure) << "not due yet";
        clock.clock.advance(std::chrono::milliseconds(100));
        ASSERT_TRUE(pumpUntil([&] { return failure.has_value(); }));
        EXPECT_EQ(*failure, http::Failure::timeout);
    }
}

TEST_F(XtreamAuthTest, EachRequestHasAConnectionOfItsOwn) {
    std::mutex mutex;
    std::vector<std::string> connectionHeaders;
    ProviderTestServer server([&](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            connectionHeaders.push_back(req.get_header_value("Connection"));
        }
        res.set_content(R"({"user_info":{"auth":1},"epg_listings":[],"info":{}})", "application/json");
    });
    const XtreamClient client = clientFor(server.base());
    EXPECT_EQ(await(client.authenticate()).status, XtreamAuthStatus::ok);
    await(client.getBytes("get_live_streams", std::chrono::seconds(5)));
    await(client.shortEpg("1"));
    await(client.vodInfo("1"));
    EXPECT_EQ(await(client.authenticate()).status, XtreamAuthStatus::ok);
    EXPECT_EQ(server.requests(), 5);
    EXPECT_EQ(server.connections(), 5);
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(connectionHeaders, std::vector<std::string>(5, "close"));
    }
    // The server would have kept them: other requests of the program share one.
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(await(http::get(QString::fromStdString(server.base()) + "/x")).ok());
    EXPECT_EQ(server.connections(), 6);
}

TEST_F(XtreamAuthTest, HttpsServerRedirectingToPlainHttpLogsIn) {
    // The provider's https address sends the login on to plain http, as some servers do.
    std::atomic<int> redirected{0};
    ProviderTestServer server([&](const httplib::Request& req, httplib::Response& res) {
        if (!req.has_param("plain")) {
            ++redirected;
            res.set_redirect("http://127.0.0.1:" + std::to_string(req.local_port) + req.target + "&plain=1", 302);
            return;
        }
        res.set_content(R"({"user_info":{"auth":1,"status":"Active"}})", "application/json");
    });
    testing_support::TlsRelay relay(quint16(server.port()));
    if (!relay.ok()) GTEST_SKIP() << "no TLS relay (openssl command line missing?)";
    const XtreamClient client = clientFor(relay.base().toStdString());
    EXPECT_EQ(await(client.authenticate()), (XtreamAuth{XtreamAuthStatus::ok, false, 0}));
    EXPECT_EQ(redirected.load(), 1);
    EXPECT_EQ(server.requests(), 2);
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

// The provider's answers are bounded in size as well as in time: a body that never ends, or a
// length that announces more than the request takes, fails it in transport (not as a
// connection failure) without filling the memory; a trickle still runs into the time-out.
TEST_F(XtreamAuthTest, AnswersAreBoundedInSize) {
    using testing_support::RawPeer;
    const auto head = [](long long length) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
    };
    std::atomic<long long> announce{0};  // 0: a body without a length that never ends
    RawPeer peer([&](RawPeer::Connection& c) {
        if (announce == 0) {
            if (c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n[")) c.sendForever(std::string(64 << 10, ' '));
        } else if (c.send(head(announce) + "[")) {
            c.hold();
        }
    });
    const XtreamClient client = clientFor(peer.url("").toStdString());
    const auto failureOf = [](auto task) -> std::optional<http::Failure> {
        try {
            testing_support::await(std::move(task));
        } catch (const XtreamRequestError& e) {
            EXPECT_FALSE(e.connectionFailure());
            return e.failure;
        }
        return std::nullopt;
    };
    // Details and guides stop past a few MiB; an endless body is cut off there.
    const long long before = peer.sent();
    EXPECT_EQ(failureOf(client.vodInfo("1")), http::Failure::tooLarge);
    EXPECT_EQ(failureOf(client.shortEpg("1")), http::Failure::tooLarge);
    EXPECT_TRUE(pumpUntil([&] { return peer.ended() == peer.requests(); }));
    EXPECT_LT(peer.sent() - before, 2 * (2 * XtreamClient::answerLimit + (64 << 20))) << "read well short of forever";
    const XtreamAuth endless = await(client.authenticate());
    EXPECT_EQ(endless, (XtreamAuth{XtreamAuthStatus::down, false, 0}));

    // Announced lengths above the limits are refused before any body is read.
    announce = 2ll << 30;  // 2 GiB
    EXPECT_EQ(failureOf(client.getBytes("get_live_streams", std::chrono::seconds(60))), http::Failure::tooLarge);
    EXPECT_EQ(await(client.authenticate()), (XtreamAuth{XtreamAuthStatus::down, false, 0}));
    announce = XtreamClient::answerLimit + 1;
    EXPECT_EQ(failureOf(client.seriesInfo("1")), http::Failure::tooLarge);
    EXPECT_EQ(failureOf(client.fullEpg("1")), http::Failure::tooLarge);
    EXPECT_TRUE(pumpUntil([&] { return peer.ended() == peer.requests(); })) << "each refused answer is hung up on";
    // A catalogue part may be far larger than a detail answer.
    EXPECT_LT(XtreamClient::answerLimit, 17ll << 20);
    EXPECT_GE(XtreamClient::partLimit, 256ll << 20);
}

TEST_F(XtreamAuthTest, ATrickleRunsIntoTheTimeOut) {
    using testing_support::RawPeer;
    RawPeer peer([](RawPeer::Connection& c) {
        if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n")) return;
        while (c.nextStep() && c.send("[")) {
        }
    });
    ManualClockScope clock;
    const XtreamClient client = clientFor(peer.url("").toStdString());
    std::optional<http::Failure> failure;
    async::launch([&]() -> QCoro::Task<void> {
        try {
            co_await client.getBytes("get_vod_streams", std::chrono::seconds(90));
            failure = http::Failure::none;
        } catch (const XtreamRequestError& e) {
            failure = e.failure;
        }
    });
    ASSERT_TRUE(pumpUntil([&] { return peer.requests() == 1; }));
    // A byte every five seconds is no answer: the part's 90 s end it, as a connection failure.
    for (int step = 1; step <= 18; ++step) {
        const long long sent = peer.sent();
        peer.allow();
        ASSERT_TRUE(pumpUntil([&] { return peer.sent() > sent; }));
        pumpUntil([] { return false; }, std::chrono::milliseconds(10));
        clock.clock.advance(std::chrono::seconds(5));
        pumpUntil([&] { return failure.has_value(); }, std::chrono::milliseconds(20));
        EXPECT_EQ(failure.has_value(), step == 18) << step;
    }
    ASSERT_TRUE(pumpUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(*failure, http::Failure::timeout);
}

}  // namespace
