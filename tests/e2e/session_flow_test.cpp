// The session end to end against the sample panel and the sample provider on 127.0.0.1, on
// the manual clock: every phase for its reason, the open cap, a cached list with its refresh
// succeeding, failing and running over 60 s, the route asked once for a provider that cannot
// be reached, and the fencing of an open run that its cap gave up.
#include "app/session_fixture.h"
#include "support/provider_test_server.h"

#include <QDir>

using namespace session_testing;
using sample_panel::Answer;

namespace {

class SessionFlowTest : public SessionFixture {
public:
    std::vector<Phase> phases;
    void record() {
        listen([this] {
            if (phases.empty() || phases.back() != session->phase) phases.push_back(session->phase);
        });
    }
    // The cache of the list is written once both background parts have landed.
    bool cacheWritten() {
        return drive([&] {
            const QStringList lists = QDir(dir.filePath("lists")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            return !lists.isEmpty() &&
                   QDir(dir.filePath("lists/" + lists.first())).entryList(QDir::Files).size() == 6;
        });
    }
    // A second run of the program over the same preferences and cache.
    void restart() {
        dropSession();
        makeSession();
    }
};

TEST_F(SessionFlowTest, ReachesHomeTickingEveryStep) {
    record();
    ASSERT_TRUE(reachHome());
    EXPECT_EQ(phases.front(), Phase::boot);
    EXPECT_EQ(phases.back(), Phase::home);
    const auto& s = session->steps;
    EXPECT_EQ(s.at("server"), "connected");
    ASSERT_TRUE(session->catalog);
    EXPECT_EQ(s.at("live"), QString::number(session->catalog->live.size()));
    EXPECT_EQ(s.at("ready"), "1");
    EXPECT_EQ(s.at("cats"), QString::number(session->catalog->liveCats.size() + session->catalog->vodCats.size() +
                                            session->catalog->seriesCats.size()));
    EXPECT_EQ(session->deviceKey, "K7Q2M9");
    EXPECT_EQ(prefs->deviceKey(), "K7Q2M9");
    EXPECT_EQ(prefs->playlistId(), "1");
    EXPECT_EQ(session->activePlaylistId(), "1");
    EXPECT_TRUE(session->auth && session->auth->status == XtreamAuthStatus::ok);
    // The background parts land after home and are counted there too.
    ASSERT_TRUE(drive([&] { return session->catalog->pending.empty(); }));
    EXPECT_EQ(session->steps.at("movies"), QString::number(session->catalog->vod.size()));
    EXPECT_GT(session->catalog->vod.size(), 0u);
    EXPECT_EQ(panel->hits("/playlist_information").size(), 1u);
}

TEST_F(SessionFlowTest, ASecondRetryWhileTheFirstWaitsSendsNothing) {
    panel->script("/playlist_information", [] {
        Answer a = Answer::ok(Json::object());
        a.delayMs = 300;
        return a;
    }());
    startSession();
    pump(30);
    testing_support::await(session->retry());
    ASSERT_TRUE(drive([&] { return session->phase != Phase::boot; }));
    EXPECT_EQ(panel->hits("/playlist_information").size(), 1u);
}

struct PhaseCase {
    const char* name;
    std::function<void(SessionFlowTest&)> arrange;
    Phase phase;
    QString reason;
    QString logText;
    QString logWhere;
};

class SessionPhaseTest : public SessionFlowTest, public ::testing::WithParamInterface<int> {};

const std::vector<PhaseCase>& phaseCases() {
    static const std::vector<PhaseCase> cases = {
        {"panel_unreachable",
         [](SessionFlowTest&) {
             qputenv("KORVANE_PANEL_BASES",
                      QStringLiteral("http://127.0.0.1:%1").arg(testing_support::refusedPort()).toUtf8());
         },
         Phase::network, "", "transport", "mac_initial"},
        {"answer_with_error_code",
         [](SessionFlowTest& t) { t.panel->script("/playlist_information", Answer::error("device_blocked")); },
         Phase::network, "", "", ""},
        {"not_a_device_answer",
         [](SessionFlowTest& t) {
             t.panel->script("/playlist_information", Answer::ok(Json::object({{"hello", 1}})));
         },
         Phase::listIssue, "invalid", "invalid_response", "mac_initial"},
        {"no_list_yet",
         [](SessionFlowTest& t) {
             Json d = t.panel->deviceAnswer();
             d["has_own_playlist"] = false;
             d["urls"] = Json::array();
             t.panel->setDeviceAnswer(d);
         },
         Phase::entry, "", "", ""},
        {"own_list_without_entries",
         [](SessionFlowTest& t) {
             Json d = t.panel->deviceAnswer();
             d["urls"] = Json::array();
             t.panel->setDeviceAnswer(d);
         },
         Phase::listIssue, "expired", "", ""},
        {"provider_refuses",
         [](SessionFlowTest& t) { t.provider->setAccount("refused"); },
         Phase::listIssue, "refused", "list_refused", "list_auth"},
        {"provider_expired",
         [](SessionFlowTest& t) { t.provider->setAccount("expired"); },
         Phase::listIssue, "expired", "list_expired", "list_auth"},
        {"list_url_without_password",
         [](SessionFlowTest& t) {
             t.panel->setDeviceAnswer(t.answerWithList(qs(t.provider->baseUrl()) + "/get.php?username=user"));
         },
         Phase::listIssue, "invalid", "list_invalid", "list_auth"},
        {"provider_down_and_no_route",
         [](SessionFlowTest& t) {
             t.panel->setDeviceAnswer(t.answerWithList(
                 QStringLiteral("http://127.0.0.1:%1/get.php?username=user&password=pass")
                     .arg(testing_support::refusedPort())));
             t.panel->setRouteAnswer(Json::object({{"status", "error"}}));
         },
         Phase::listIssue, "down", "list_down", "list_auth"},
        {"catalogue_fails",
         [](SessionFlowTest& t) { t.provider->setFault("get_live_categories", sample_provider::parseFault("500")); },
         Phase::listIssue, "down", "ListLoadError(down)", "list_open"},
    };
    return cases;
}

TEST_P(SessionPhaseTest, ReachesItsPhaseForItsReason) {
    const PhaseCase& c = phaseCases().at(GetParam());
    SCOPED_TRACE(c.name);
    c.arrange(*this);
    makeSession();
    startSession();
    ASSERT_TRUE(drive([&] { return session->phase != Phase::boot && !session->openRun; }));
    EXPECT_EQ(session->phase, c.phase) << phaseName(session->phase).toStdString();
    EXPECT_EQ(session->issueReason, c.reason);
    if (!c.logText.isEmpty()) {
        EXPECT_TRUE(logged(c.logText, c.logWhere)) << c.logText.toStdString();
    }
    if (c.phase == Phase::entry) {
        // Both ways offered and no stored choice: the partner tab.
        EXPECT_EQ(session->entryMode, "partner");
    }
    if (c.phase == Phase::listIssue) {
        EXPECT_FALSE(session->catalog);
    }
}

INSTANTIATE_TEST_SUITE_P(Reasons, SessionPhaseTest, ::testing::Range(0, int(phaseCases().size())),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(phaseCases()[info.param].name); });

TEST_F(SessionFlowTest, CapInThePanelStageShowsTheNetworkScreen) {
    sample_panel::Options o;
    o.provider = qs(provider->baseUrl());
    o.prefixes = {"/b0", "/b1", "/b2"};
    panel = std::make_unique<sample_panel::SamplePanel>(o);
    ASSERT_TRUE(panel->start());
    for (const char* p : {"/b0", "/b1", "/b2"}) {
        Answer slow = Answer::ok(Json::object());
        slow.delayMs = 60000;
        panel->setPersistent("/playlist_information", slow, p);
    }
    qputenv("KORVANE_PANEL_BASES",
            (panel->base("/b0") + "," + panel->base("/b1") + "," + panel->base("/b2")).toUtf8());
    makeSession();
    startSession();
    ASSERT_TRUE(drive([&] { return session->phase == Phase::network; }, 60s, 250ms));
    EXPECT_TRUE(logged("timeout", "mac_initial"));
    EXPECT_FALSE(logged("transport", "mac_initial"));
    EXPECT_FALSE(session->openRun);
    panel->stop();
}

TEST_F(SessionFlowTest, CappedOpenIsFencedFromTheNextRun) {
    // No part of the catalogue arrives: the cap gives the run up at 40 s.
    for (const char* a : {"get_live_streams", "get_live_categories", "get_vod_categories", "get_series_categories"})
        provider->setFault(a, sample_provider::parseFault("hang"));
    startSession();
    ASSERT_TRUE(drive([&] { return session->phase == Phase::listIssue; }, 60s, 100ms));
    EXPECT_EQ(session->issueReason, "down");
    EXPECT_TRUE(logged("open_timeout", "list_open"));

    provider->clearFaults();
    async::start(session->retry(), QStringLiteral("test"));
    ASSERT_TRUE(drive([&] { return session->phase == Phase::home; }));
    const std::shared_ptr<Catalog> cat = session->catalog;
    const std::vector<AppLogEvent> before = log.events();
    const std::size_t uploadedBefore = panel->uploadedEvents().size();
    // The first run's hanging part times out now; nothing of that run may land.
    clock.advance(70s);
    pump(100);
    clock.advance(30s);
    pump(100);
    EXPECT_EQ(session->phase, Phase::home);
    EXPECT_EQ(session->catalog, cat);
    EXPECT_FALSE(logged("ListLoadError(down)", "list_open"));
    // Not even a log line: every event now held or uploaded was there before, as often.
    const auto wasThere = [&](const AppLogEvent& e) {
        for (const AppLogEvent& b : before)
            if (b.sameAs(e) && b.count == e.count) return true;
        return false;
    };
    for (const AppLogEvent& e : log.events()) EXPECT_TRUE(wasThere(e)) << e.msg.toStdString() << " @ " << e.where.toStdString();
    const std::vector<Json> uploaded = panel->uploadedEvents();
    for (std::size_t i = uploadedBefore; i < uploaded.size(); ++i) {
        const std::optional<AppLogEvent> e = AppLogEvent::_fromJson(uploaded[i]);
        ASSERT_TRUE(e) << json::dump(uploaded[i]).toStdString();
        EXPECT_TRUE(wasThere(*e)) << e->msg.toStdString() << " @ " << e->where.toStdString();
    }
}

TEST_F(SessionFlowTest, CachedListRefreshSucceeds) {
    ASSERT_TRUE(reachHome());
    ASSERT_TRUE(cacheWritten());
    const std::size_t before = session->catalog->live.size();
    auto shape = providerOptions().shape;
    shape.live = 90;
    provider->setShape(shape);
    restart();
    ASSERT_TRUE(reachHome());
    EXPECT_FALSE(session->sync->stale);
    EXPECT_NE(session->catalog->live.size(), before);
    EXPECT_EQ(session->steps.at("live"), QString::number(session->catalog->live.size()));
    EXPECT_FALSE(logged("refresh on open failed: cache", "list_open"));
}

TEST_F(SessionFlowTest, CachedListRefreshFailingKeepsTheCache) {
    ASSERT_TRUE(reachHome());
    ASSERT_TRUE(cacheWritten());
    const std::size_t before = session->catalog->live.size();
    provider->setFault("get_live_streams", sample_provider::parseFault("500"));
    restart();
    ASSERT_TRUE(reachHome());
    EXPECT_EQ(session->catalog->live.size(), before);
    EXPECT_EQ(session->steps.at("live"), QString::number(before));
    EXPECT_TRUE(logged("refresh on open failed: cache", "list_open"));
}

TEST_F(SessionFlowTest, CachedListRefreshOverSixtySecondsReachesHomeAndLaterRefreshWorks) {
    ASSERT_TRUE(reachHome());
    ASSERT_TRUE(cacheWritten());
    const std::size_t before = session->catalog->live.size();
    provider->setFault("get_vod_streams", sample_provider::parseFault("hang"));
    auto shape = providerOptions().shape;
    shape.live = 90;
    provider->setShape(shape);
    restart();
    startSession();
    ASSERT_TRUE(drive([&] { return session->phase == Phase::home; }, 120s, 100ms));
    EXPECT_TRUE(logged("refresh on open failed: cache", "list_open"));
    EXPECT_EQ(session->catalog->live.size(), before);
    EXPECT_EQ(session->steps.at("live"), QString::number(before));
    // A user refresh right away must not join the refresh given up at 60 s.
    provider->clearFaults();
    bool done = false, ok = false;
    async::launch([&]() -> QCoro::Task<void> {
        ok = co_await session->refreshList();
        done = true;
    });
    ASSERT_TRUE(drive([&] { return done; }, 60s, 50ms));
    EXPECT_TRUE(ok);
    // The catalogue the provider serves now: every channel of the new shape.
    EXPECT_EQ(session->catalog->live.size(), static_cast<std::size_t>(shape.live));
    EXPECT_NE(session->catalog->live.size(), before);
    EXPECT_EQ(session->takeNotice(), std::optional<QString>("list_updated"));
    EXPECT_EQ(session->takeNotice(), std::nullopt);
    EXPECT_EQ(session->phase, Phase::home);
}

TEST_F(SessionFlowTest, PartnerSignInShowsThePanelsRefusalWhateverItsStatus) {
    struct Case {
        const char* name;
        std::optional<Answer> scripted;  // none: the sample panel's own answer
        QString code;
        QString key;
    };
    const std::vector<Case> cases = {
        {"unknown partner (400)", std::nullopt, "NOPE", "login_err_partner_not_found"},
        {"wrong password (401)", std::nullopt, "DEMO", "login_err_invalid_credentials"},
        {"403", Answer::error("partner_not_found", 403), "DEMO", "login_err_partner_not_found"},
        {"409", Answer::error("partner_not_found", 409), "DEMO", "login_err_partner_not_found"},
        {"422", Answer::error("invalid_credentials", 422), "DEMO", "login_err_invalid_credentials"},
        {"200", Answer::error("partner_not_found", 200), "DEMO", "login_err_partner_not_found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.scripted) panel->script("/partner_login", *c.scripted);
        std::optional<std::optional<QString>> result;
        async::launch([&]() -> QCoro::Task<void> { result = co_await session->partnerLogin(c.code, "user", "wrong"); });
        ASSERT_TRUE(drive([&] { return result.has_value(); }));
        EXPECT_EQ(*result, std::optional<QString>(c.key));
        EXPECT_FALSE(logged("transport", "partner_login"));
    }
    EXPECT_EQ(panel->hits("/partner_login").size(), cases.size());
}

TEST_F(SessionFlowTest, UnreachableProviderGetsItsRouteOnce) {
    const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(testing_support::refusedPort());
    panel->setDeviceAnswer(answerWithList(dead + "/get.php?username=user&password=pass"));
    panel->setRouteAnswer(Json::object({{"status", "success"}, {"url", provider->baseUrl()}, {"ttl", "7200"}}));
    ASSERT_TRUE(reachHome());
    EXPECT_EQ(panel->hits("/playlist_route").size(), 1u);
    ASSERT_TRUE(session->client);
    EXPECT_FALSE(session->client->hosts.empty());
    EXPECT_EQ(route_hosts::activeRoute(), session->client->hosts);
    const auto& entry = session->routeCache.begin()->second;
    EXPECT_EQ(entry.expires - clock.nowMs() > 7100 * 1000, true);

    // Opening the same list again uses the cached route without asking.
    const PanelList list = *session->currentList;
    bool done = false;
    async::launch([&]() -> QCoro::Task<void> {
        co_await session->changeList(list);
        done = true;
    });
    ASSERT_TRUE(drive([&] { return done && session->phase == Phase::home; }));
    EXPECT_EQ(panel->hits("/playlist_route").size(), 1u);
    // A stream failure asks no more: the route of this list was asked in this run.
    std::optional<QString> routed = QStringLiteral("x");
    done = false;
    async::launch([&]() -> QCoro::Task<void> {
        routed = co_await session->streamRoute(dead + "/live/user/pass/1.ts");
        done = true;
    });
    ASSERT_TRUE(drive([&] { return done; }));
    EXPECT_EQ(routed, std::nullopt);
    EXPECT_EQ(panel->hits("/playlist_route").size(), 1u);
}

}  // namespace

namespace {

// The sample servers answer uncompressed unless asked to: brotli on a big catalogue part takes
// seconds, which every refresh of a test or a benchmark would pay.
TEST(SampleServers, AnswerUncompressedUnlessAsked) {
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compress" : "default");
        sample_provider::Options po;
        po.compress = compress;
        sample_provider::Server provider(po);
        ASSERT_TRUE(provider.start());
        sample_panel::Options o;
        o.compress = compress;
        sample_panel::SamplePanel panel(o);
        ASSERT_TRUE(panel.start());
        // The encoding of an answer to a client that offers what Qt's client offers.
        auto encoding = [](int port, const char* method, const std::string& path) {
            httplib::Client client("127.0.0.1", port);
            client.set_decompress(false);
            const httplib::Headers offer{{"Accept-Encoding", "gzip, deflate, br"}};
            const httplib::Result res = std::string(method) == "POST"
                                            ? client.Post(path.c_str(), offer, "{}", "application/json")
                                            : client.Get(path.c_str(), offer);
            if (!res) return std::string("no answer");
            return res->get_header_value("Content-Encoding") + "/" + std::to_string(res->body.size() > 0);
        };
        const std::string expected = compress ? "br/1" : "/1";
        EXPECT_EQ(encoding(provider.port(), "GET", "/player_api.php?username=user&password=pass&action=get_vod_streams"),
                  expected);
        EXPECT_EQ(encoding(provider.port(), "GET", "/player_api.php?username=user&password=pass"), expected);
        EXPECT_EQ(encoding(panel.port(), "POST", "/v1/ping"), expected);

        // The provider client reads compressed and plain answers alike.
        const std::string films = "/player_api.php?username=user&password=pass&action=get_vod_streams";
        const httplib::Result plain = httplib::Client("127.0.0.1", provider.port()).Get(films.c_str());
        ASSERT_TRUE(plain);
        const XtreamClient client(*XtreamLogin::fromUrl(QString::fromStdString(provider.listUrl())));
        const QByteArray bytes = testing_support::await(client.getBytes("get_vod_streams", 10s));
        EXPECT_GT(bytes.size(), 1000);
        EXPECT_EQ(bytes.toStdString(), plain->body);
    }
}

}  // namespace
