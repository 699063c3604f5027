// The session at home when the sample panel goes away at its 6 h refresh, on the manual clock:
// the refresh, the pings, the log uploads and the update checks of the hours without a panel
// fail without a word, and the session keeps its phase, its catalogue, its provider and the
// panel's last answer. When the panel comes back on its port, the next refresh reads it again.
#include "app/session_fixture.h"

using namespace session_testing;
using sample_panel::Answer;

namespace {

class SessionPanelAway : public SessionFixture {
public:
    std::vector<Phase> phases;  // every phase but home that a notice showed

    // Moves virtual time in minute steps, letting the work of each step run.
    void idle(int minutes) {
        for (int i = 0; i < minutes; ++i) {
            clock.advance(std::chrono::minutes(1));
            pump(2);
        }
    }

    // What the session holds of the panel's answer and the list.
    struct Held {
        std::shared_ptr<Catalog> catalog;
        std::shared_ptr<const XtreamClient> client;
        QStringList tags, homeChannels;
        bool mac = false, partner = false;
        QString deviceKey, playlist;
        std::size_t films = 0;
    };
    Held held() const {
        return {session->catalog, session->client, session->qualityTags(), session->homeLiveChannels(),
                session->loginOptions.mac, session->loginOptions.partner, session->deviceKey,
                session->activePlaylistId(), session->catalog ? session->catalog->vod.size() : 0};
    }
    void expectHeld(const Held& was) const {
        const Held now = held();
        EXPECT_EQ(session->phase, Phase::home) << phaseName(session->phase).toStdString();
        EXPECT_EQ(now.catalog, was.catalog) << "the catalogue was replaced";
        EXPECT_EQ(now.client, was.client) << "the provider client was replaced";
        EXPECT_EQ(now.films, was.films);
        EXPECT_EQ(now.tags, was.tags);
        EXPECT_EQ(now.homeChannels, was.homeChannels);
        EXPECT_EQ(now.mac, was.mac);
        EXPECT_EQ(now.partner, was.partner);
        EXPECT_EQ(now.deviceKey, was.deviceKey);
        EXPECT_EQ(now.playlist, was.playlist);
    }
};

TEST_F(SessionPanelAway, GoneAtTheSixHourRefreshTheSessionKeepsWhatItHasAndReadsThePanelWhenItIsBack) {
    ASSERT_TRUE(reachHome());
    ASSERT_TRUE(drive([&] { return session->catalog->pending.empty(); }));
    listen([this] {
        if (session->phase != Phase::home) phases.push_back(session->phase);
    });
    const Held before = held();
    ASSERT_GT(before.films, 0u);
    // The panel's next answer would change the tags and the ways in; while it is gone none of
    // it may arrive, and nothing else may change either.
    Json changed = panel->deviceAnswer();
    changed["quality_tags"] = "HD,SD";
    changed["login_options"] = Json::object({{"mac", true}, {"partner", false}});
    panel->setDeviceAnswer(changed);
    ASSERT_NE(before.tags, QStringList({"HD", "SD"}));
    ASSERT_TRUE(before.partner);

    // Up to a few minutes before the refresh, then the panel goes away.
    const qint64 armedAt = session->lastRefresh;
    idle(356);
    ASSERT_EQ(session->lastRefresh, armedAt) << "refreshed before 6 h";
    const int port = panel->port();
    const std::size_t asked = panel->hits("/playlist_information").size();
    panel->stop();
    ASSERT_TRUE(drive([&] { return session->lastRefresh > armedAt; }, std::chrono::minutes(10), 200ms)) << "the refresh never ran";
    // Two hours without a panel: its pings, uploads and update checks fail too.
    idle(120);
    expectHeld(before);
    EXPECT_TRUE(session->refreshTimer) << "the refresh was not armed again";
    EXPECT_TRUE(session->pingTimer);
    EXPECT_EQ(panel->hits("/playlist_information").size(), asked);

    // The panel comes back on its port: the next refresh, 6 h after the failed one, reads it.
    ASSERT_TRUE(panel->start());
    ASSERT_EQ(panel->port(), port);
    // The featured titles asked with that refresh answer only when the panel stops at the
    // end: the session, let go with that request under way, notifies after the test.
    Answer lateFeatured = Answer::ok(Json::object(
        {{"movies", Json::array({Json::object({{"id", 603}, {"title", "Matrix"}, {"year", 1999}})})}}));
    lateFeatured.delayMs = 60'000;
    panel->script("/home_featured", lateFeatured);
    const qint64 failedAt = session->lastRefresh;
    idle(6 * 60 - 120 - 3);
    EXPECT_EQ(session->lastRefresh, failedAt);
    ASSERT_TRUE(drive([&] { return panel->hits("/playlist_information").size() > asked; }, std::chrono::minutes(10), 200ms))
        << "the panel was not asked again";
    ASSERT_TRUE(drive([&] { return session->qualityTags() == QStringList({"HD", "SD"}); }));
    EXPECT_FALSE(session->loginOptions.partner);
    EXPECT_EQ(session->phase, Phase::home);
    EXPECT_EQ(session->catalog, before.catalog);
    EXPECT_EQ(session->deviceKey, before.deviceKey);
    EXPECT_EQ(phases, std::vector<Phase>{}) << "the phase changed";
}

}  // namespace
