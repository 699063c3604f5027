// The open run's 40 s cap while the provider login runs. Two panel bases that never answer
// the device request use up 30 s, so the login's own 15 s time-out cannot end first: the cap
// gives the open up ("list_timeout", list issue "down") and the late login changes nothing.
// A route ask still running when the cap expires keeps the open alive; the list then opens
// through the route.
#include "app/session_fixture.h"
#include "support/test_support.h"

using namespace session_testing;
using sample_panel::Answer;

namespace {

class OpenCapTest : public SessionFixture {
public:
    void startPanel() override {
        sample_panel::Options o;
        o.provider = qs(provider->baseUrl());
        o.user = QStringLiteral("user");
        o.pass = QStringLiteral("pass");
        o.prefixes = {"/b0", "/b1", "/b2"};
        panel = std::make_unique<sample_panel::SamplePanel>(o);
        ASSERT_TRUE(panel->start());
        // The first two bases hold the device request until the panel stops: each costs the
        // client its 15 s time-out.
        for (const char* p : {"/b0", "/b1"}) {
            Answer never = Answer::ok(Json::object());
            never.delayMs = 600'000;
            panel->setPersistent("/playlist_information", never, p);
        }
        qputenv("KORVANE_PANEL_BASES",
                (panel->base("/b0") + "," + panel->base("/b1") + "," + panel->base("/b2")).toUtf8());
    }
    std::size_t hitsUnder(const QString& path, const QString& prefix) const {
        std::size_t n = 0;
        for (const auto& h : panel->hits(path))
            if (h.prefix == prefix) ++n;
        return n;
    }
};

TEST_F(OpenCapTest, TheCapEndsALoginThatOutlastsIt) {
    provider->setFault("auth", sample_provider::parseFault("hang"));
    startSession();
    // The run begins right before the first device request, with no virtual time between.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return hitsUnder("/playlist_information", "/b0") == 1; }));
    const qint64 started = clock.nowMs();
    ASSERT_TRUE(drive([&] { return session->phase == Phase::listIssue; }, 60s, 100ms));
    // At the cap, not at the login's time-out (30 s of panel plus 15 s of login).
    const qint64 capped = clock.nowMs() - started;
    EXPECT_GE(capped, 40'000);
    EXPECT_LT(capped, 40'500);
    EXPECT_EQ(hitsUnder("/playlist_information", "/b2"), 1u);
    EXPECT_EQ(provider->requests("auth"), 1);
    EXPECT_EQ(session->issueReason, "down");
    EXPECT_TRUE(logged("list_timeout", "list_auth"));
    EXPECT_FALSE(session->openRun);
    EXPECT_FALSE(session->client);

    // The login times out later; the given-up run neither logs it nor asks for a route.
    drive([] { return false; }, 20s, 100ms);
    EXPECT_EQ(session->phase, Phase::listIssue);
    EXPECT_EQ(session->issueReason, "down");
    EXPECT_FALSE(logged("list_down", "list_auth"));
    EXPECT_TRUE(panel->hits("/playlist_route").empty());
    EXPECT_FALSE(session->client);
}

TEST_F(OpenCapTest, ARouteAskRunningAtTheCapKeepsTheOpenAlive) {
    // The list's own server refuses connections; the panel knows a route to the provider.
    const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(testing_support::refusedPort());
    const Json device = answerWithList(dead + "/get.php?username=user&password=pass");
    panel->setDeviceAnswer(device);
    // Both answers take a second of real time, so virtual time can be placed while they wait.
    Answer late = Answer::ok(device);
    late.delayMs = 1000;
    panel->setPersistent("/playlist_information", late, "/b2");
    Answer route = Answer::json(Json::object({{"status", "success"}, {"url", provider->baseUrl()}, {"ttl", "7200"}}));
    route.delayMs = 1000;
    panel->script("/playlist_route", route, "/b0");

    startSession();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return hitsUnder("/playlist_information", "/b0") == 1; }));
    clock.advance(15s);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return hitsUnder("/playlist_information", "/b1") == 1; }));
    clock.advance(15s);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return hitsUnder("/playlist_information", "/b2") == 1; }));
    clock.advance(3s);  // the answer lands at 33 s; the refused login asks for a route at once
    ASSERT_TRUE(testing_support::pumpUntil([&] { return hitsUnder("/playlist_route", "/b0") == 1; }));
    ASSERT_EQ(session->phase, Phase::boot);

    // 40.5 s: the cap has expired while the route ask waits (its own limits end at 41 s and 43 s).
    clock.advance(7500ms);
    EXPECT_EQ(session->phase, Phase::boot);
    EXPECT_TRUE(session->openRun);
    EXPECT_FALSE(logged("list_timeout", "list_auth"));

    // The route answers (virtual time stands still meanwhile); the login through it and the
    // catalogue follow, and home comes inside the 20 s the route ask's end gave.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return session->steps.count("ready") > 0; }));
    EXPECT_TRUE(session->openRun);
    ASSERT_TRUE(drive([&] { return session->phase == Phase::home; }, 20s, 20ms));
    EXPECT_FALSE(logged("list_timeout", "list_auth"));
    EXPECT_FALSE(logged("list_down", "list_auth"));
    EXPECT_EQ(panel->hits("/playlist_route").size(), 1u);
    ASSERT_TRUE(session->client);
    EXPECT_FALSE(session->client->hosts.empty());
    EXPECT_TRUE(session->catalog);
}

}  // namespace
