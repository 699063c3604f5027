// The session's services against the sample panel and provider on the manual clock: account
// operations (a panel without the removal path included), the timers (panel refresh after
// 6 h, error upload), messages and the notice, person search with its cache and its
// eviction, the live-build memo, and a failed preference write during an open.
#include "app/session_fixture.h"
#include "core/panel/person_search.h"
#include "support/sample_panel_tls.h"

#include <QDir>
#include <sqlite3.h>

using namespace session_testing;
using sample_panel::Answer;

namespace {

class SessionServicesTest : public SessionFixture {
public:
    template <typename T>
    T run(QCoro::Task<T>&& task) {
        std::optional<T> out;
        async::launch([&, t = std::move(task)]() mutable -> QCoro::Task<void> { out = co_await std::move(t); });
        EXPECT_TRUE(drive([&] { return out.has_value(); }));
        return std::move(*out);
    }
    void runVoid(QCoro::Task<void>&& task) {
        bool done = false;
        async::launch([&, t = std::move(task)]() mutable -> QCoro::Task<void> {
            co_await std::move(t);
            done = true;
        });
        EXPECT_TRUE(drive([&] { return done; }));
    }
};

TEST_F(SessionServicesTest, PartnerSignInChecksItsFormBeforeAnyRequest) {
    struct Case {
        QString code, user, pass, key;
    };
    const std::vector<Case> cases = {
        {"AB-1", "u", "p", "login_err_code_format"},
        {QString(21, QLatin1Char('a')), "u", "p", "login_err_code_format"},
        {"", "u", "p", "login_err_empty"},
        {"DEMO", "  ", "p", "login_err_empty"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(session->partnerLogin(c.code, c.user, c.pass)), c.key) << c.code.toStdString();
    EXPECT_TRUE(panel->hits("/partner_login").empty());
    EXPECT_TRUE(logged("form_code_format", "partner_login"));
    EXPECT_TRUE(logged("form_empty", "partner_login"));

    // Trimmed code accepted; a password of blanks counts as filled; wrong credentials.
    EXPECT_EQ(run(session->partnerLogin("  DEMO ", "user", "   ")), "login_err_invalid_credentials");
    ASSERT_EQ(panel->hits("/partner_login").size(), 1u);
    EXPECT_EQ(json::text(panel->hits("/partner_login")[0].payload, "partner_code"), "DEMO");
    EXPECT_EQ(prefs->loginMode(), "partner");

    panel->script("/partner_login", Answer::error("login_disabled", 403));
    EXPECT_EQ(run(session->partnerLogin("DEMO", "user", "pass")), "login_err_login_disabled");
    EXPECT_FALSE(session->loginOptions.partner);
    EXPECT_EQ(session->entryMode, "mac");

    // The right account opens its list.
    EXPECT_EQ(run(session->partnerLogin("DEMO", "user", "pass")), std::nullopt);
    ASSERT_TRUE(drive([&] { return session->phase == Phase::home; }));
    EXPECT_EQ(session->loginSource, LoginSource::partner);
}

TEST_F(SessionServicesTest, SignOutAndRemovalLeaveTheListAndItsCache) {
    ASSERT_TRUE(reachHome());
    ASSERT_TRUE(drive([&] {
        const QStringList l = QDir(dir.filePath("lists")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return !l.isEmpty() && QDir(dir.filePath("lists/" + l.first())).entryList(QDir::Files).size() == 6;
    }));
    EXPECT_TRUE(session->canRemoveList());
    EXPECT_EQ(run(session->removeList()), std::nullopt);
    EXPECT_TRUE(QDir(dir.filePath("lists")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(session->client);
    EXPECT_TRUE(route_hosts::activeRoute().empty());
    EXPECT_EQ(session->phase, Phase::entry);  // the device has no list left
    EXPECT_FALSE(session->canRemoveList());

    EXPECT_EQ(run(session->logoutPartner()), std::nullopt);
    EXPECT_EQ(session->phase, Phase::entry);
    panel->script("/partner_logout", Answer::error("failed"));
    EXPECT_EQ(run(session->logoutPartner()), "logout_err");

    // The entry screen's way back.
    EXPECT_FALSE(session->entryGoBack());
    session->openEntry(QStringLiteral("mac"), Phase::listIssue);
    EXPECT_EQ(session->phase, Phase::entry);
    EXPECT_TRUE(session->entryGoBack());
    EXPECT_EQ(session->phase, Phase::listIssue);
}

TEST_F(SessionServicesTest, MacRetryReportsTheStillMissingList) {
    Json d = panel->deviceAnswer();
    d["has_own_playlist"] = false;
    d["urls"] = Json::array();
    panel->setDeviceAnswer(d);
    startSession();
    ASSERT_TRUE(drive([&] { return session->phase == Phase::entry; }));
    EXPECT_EQ(run(session->macRetry()), "login_mac_not_found");
    EXPECT_EQ(session->entryMode, "mac");
    panel->script("/playlist_information", Answer::error("device_blocked"));
    EXPECT_EQ(run(session->macRetry()), "login_err_device_blocked");
}

TEST_F(SessionServicesTest, TimersRefreshTheAnswerAndUploadTheLog) {
    ASSERT_TRUE(reachHome());
    EXPECT_TRUE(session->refreshTimer);
    EXPECT_TRUE(session->pingTimer);
    const std::size_t asked = panel->hits("/playlist_information").size();
    // The panel changes its quality tags; the 6 h refresh applies them and nothing else.
    Json d = panel->deviceAnswer();
    d["quality_tags"] = "HD,SD";
    d["device_key"] = "OTHER";
    panel->setDeviceAnswer(d);
    log.add(AppLog::loadError, "something", std::nullopt, "here");
    // Up to just before the 6 h mark in large steps while nothing is in flight, then finely.
    for (int i = 0; i < 359; ++i) {
        clock.advance(std::chrono::minutes(1));
        pump(2);
    }
    ASSERT_TRUE(drive([&] { return panel->hits("/playlist_information").size() > asked; }, std::chrono::minutes(3)));
    ASSERT_TRUE(drive([&] { return prefs->qualityTags() == QStringList({"HD", "SD"}); }));
    EXPECT_EQ(session->deviceKey, "K7Q2M9");
    EXPECT_EQ(session->qualityTags(), QStringList({"HD", "SD"}));
    EXPECT_TRUE(session->refreshTimer);  // armed again at home
    // The log was uploaded on its timer (first after 90 s, then every 15 min).
    log.add(AppLog::loadError, "later", std::nullopt, "here");
    auto uploaded = [&](const char* msg) {
        for (const Json& e : panel->uploadedEvents())
            if (json::text(e, "msg") == msg) return true;
        return false;
    };
    EXPECT_TRUE(drive([&] { return uploaded("later"); }, std::chrono::minutes(20), 500ms));
    EXPECT_GE(panel->hits("/ping").size(), 1u);

    // Background: ping and upload timers stop; back in the foreground at home after 7 h the
    // answer is read again.
    session->onBackground();
    EXPECT_FALSE(session->pingTimer);
    EXPECT_FALSE(session->errorsTimer);
    const std::size_t before = panel->hits("/playlist_information").size();
    clock.setWallMs(clock.nowMs() + 7 * 3600'000LL);
    session->onForeground();
    EXPECT_TRUE(session->pingTimer);
    ASSERT_TRUE(drive([&] { return panel->hits("/playlist_information").size() > before; }));
}

TEST_F(SessionServicesTest, LoggedTextsLoseTheDeviceKeyTheMacAndTheListCredentials) {
    ASSERT_TRUE(reachHome());
    ASSERT_EQ(session->deviceKey, "K7Q2M9");
    ASSERT_TRUE(session->login);
    ASSERT_EQ(session->login->username, "user");
    ASSERT_EQ(session->login->password, "pass");
    const QString mac = session->macAddress;
    ASSERT_FALSE(mac.isEmpty());
    struct Case {
        QString text;
        QString stored;
    };
    const Case cases[] = {
        {"device_key K7Q2M9 refused", "device_key * refused"},
        {"key k7q2m9 in another case", "key * in another case"},
        {"mac " + mac + " blocked", "mac <mac> blocked"},
        {"list user / pass failed", "list * / * failed"},
    };
    for (const Case& c : cases) {
        log.add(AppLog::loadError, c.text, std::nullopt, "here");
        EXPECT_EQ(log.events().back().msg, c.stored) << c.text.toStdString();
    }
    // The key the session holds now is the one scrubbed.
    session->deviceKey = "N3WK3Y";
    log.add(AppLog::loadError, "new key N3WK3Y", std::nullopt, "here");
    EXPECT_EQ(log.events().back().msg, "new key *");
    for (const AppLogEvent& e : log.events()) {
        EXPECT_FALSE(e.msg.contains("K7Q2M9", Qt::CaseInsensitive)) << e.msg.toStdString();
        EXPECT_FALSE(e.msg.contains("N3WK3Y")) << e.msg.toStdString();
    }
    EXPECT_FALSE(prefs->errorQueue().contains("K7Q2M9", Qt::CaseInsensitive));
}

TEST_F(SessionServicesTest, NoUploadWithoutMacOrAnsweringBase) {
    log.add(AppLog::loadError, "early", std::nullopt, "x");
    runVoid(session->sendErrors(std::chrono::milliseconds(0)));
    EXPECT_TRUE(panel->hits("/app_log").empty());
    EXPECT_EQ(log.events().size(), 1u);
}

TEST_F(SessionServicesTest, MessagesAndNotice) {
    ASSERT_TRUE(reachHome());
    auto first = session->nextMessage();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, "welcome");
    session->closeMessage(*first);
    auto second = session->nextMessage();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, "maintenance");
    session->closeMessage(*second);
    EXPECT_FALSE(session->nextMessage());
    // After a restart the once-message stays closed, the other shows again.
    session.reset();
    makeSession();
    session->messages = PanelData::fromJson(panel->deviceAnswer()).messages;
    ASSERT_TRUE(session->nextMessage());
    EXPECT_EQ(session->nextMessage()->id, "maintenance");
    EXPECT_EQ(session->takeNotice(), std::nullopt);
}

TEST_F(SessionServicesTest, FeaturedTitlesAreAskedByLanguageAndAge) {
    ASSERT_TRUE(reachHome());
    ASSERT_TRUE(drive([&] { return !session->featured().isEmpty(); }));
    EXPECT_EQ(panel->hits("/home_featured").size(), 1u);
    runVoid(session->refreshFeatured());
    EXPECT_EQ(panel->hits("/home_featured").size(), 1u);  // fresh, same language
    prefs->setLang("en");
    runVoid(session->refreshFeatured());
    EXPECT_EQ(panel->hits("/home_featured").size(), 1u);  // asked less than 30 min ago
    clock.advance(std::chrono::minutes(31));
    runVoid(session->refreshFeatured());
    EXPECT_EQ(panel->hits("/home_featured").size(), 2u);
    EXPECT_EQ(prefs->homeFeaturedLang(), "en");
}

TEST_F(SessionServicesTest, LiveBuildFollowsTheLiveListNotOnlyItsLength) {
    ASSERT_TRUE(reachHome());
    const std::shared_ptr<const LiveBuild> first = session->liveBuild();
    EXPECT_EQ(session->liveBuild(), first);
    const std::size_t groups = first->byStreamId.size();
    ASSERT_GT(groups, 0u);
    // Same number of channels under new ids: a refresh of this kind must regroup.
    std::vector<LiveStream> renamed = session->catalog->live;
    for (LiveStream& s : renamed) s.streamId = s.streamId.toString() + "x";
    session->catalog->set("live", renamed);
    session->catalog->notifyListeners();
    const std::shared_ptr<const LiveBuild> after = session->liveBuild();
    EXPECT_NE(after, first);
    EXPECT_TRUE(after->group(renamed.front().streamId));
    // Tags change the key too.
    prefs->setQualityTags({"HD"});
    const std::shared_ptr<const LiveBuild> tagged = session->liveBuild();
    EXPECT_NE(tagged, after);
    EXPECT_TRUE(tagged->group(renamed.front().streamId));
    // The built-in tags when none are stored, longest first.
    prefs->setQualityTags({});
    const QStringList tags = session->qualityTags();
    EXPECT_EQ(tags.size(), 24);
    EXPECT_EQ(tags.first().size(), 9);
    EXPECT_EQ(tags.last().size(), 2);
}

// A screen keeps the build it took its channels from: rebuilds after catalogue and tag changes
// replace the memo (and the live list the old build was made from) but leave that build whole.
TEST_F(SessionServicesTest, ABuildTakenBeforeACatalogueChangeStaysValid) {
    ASSERT_TRUE(reachHome());
    const std::shared_ptr<const LiveBuild> held = session->liveBuild();
    ASSERT_FALSE(held->byStreamId.isEmpty());
    // What a screen would show, copied now to compare with what it reads later.
    struct Seen {
        QString streamId, channelKey, name, firstStream, bestStream;
        std::size_t variants;
    };
    std::vector<Seen> seen;
    for (const LiveStream& s : session->catalog->live) {
        const LiveGroup* g = held->group(s.streamId);
        ASSERT_TRUE(g) << s.streamId.toString().toStdString();
        seen.push_back({s.streamId, g->key, g->name, g->first().name, g->best().name, g->variants.size()});
    }
    const LiveGroup* heldChannel = held->group(seen.front().streamId);

    // The live list is replaced by another one (the old records are freed) and regrouped
    // twice: once for the list, once for new tags.
    std::vector<LiveStream> other;
    for (const LiveStream& s : session->catalog->live) {
        LiveStream copy = s;
        copy.streamId = "n" + s.streamId;
        copy.name = "Other " + s.name;
        other.push_back(std::move(copy));
    }
    session->catalog->set("live", std::move(other));
    session->catalog->notifyListeners();
    const std::shared_ptr<const LiveBuild> rebuilt = session->liveBuild();
    EXPECT_NE(rebuilt, held);
    EXPECT_FALSE(rebuilt->group(seen.front().streamId));
    prefs->setQualityTags({"FHD", "HD"});
    EXPECT_NE(session->liveBuild(), rebuilt);

    // The held build still reads as it did, through its maps and through the channel kept.
    EXPECT_EQ(held->group(seen.front().streamId), heldChannel);
    for (const Seen& s : seen) {
        const LiveGroup* g = held->group(s.streamId);
        ASSERT_TRUE(g) << s.streamId.toStdString();
        EXPECT_EQ(g->key, s.channelKey);
        EXPECT_EQ(g->name, s.name);
        EXPECT_EQ(g->first().name, s.firstStream);
        EXPECT_EQ(g->best().name, s.bestStream);
        EXPECT_EQ(g->variants.size(), s.variants);
        EXPECT_EQ(held->setOf(*g).variants.empty(), false);
    }
}

TEST_F(SessionServicesTest, AFailedPreferenceWriteDuringAnOpenIsLoggedAndTheOpenGoesOn) {
    // Every write of "playlist_id" fails inside SQLite, as on a full disk.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.filePath("prefs.sqlite").toUtf8().constData(), &db), SQLITE_OK);
    const char* sql =
        "CREATE TRIGGER f1 BEFORE INSERT ON prefs WHEN NEW.key = 'playlist_id' BEGIN SELECT RAISE(ABORT, 'full'); END;"
        "CREATE TRIGGER f2 BEFORE UPDATE ON prefs WHEN NEW.key = 'playlist_id' BEGIN SELECT RAISE(ABORT, 'full'); END;";
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_TRUE(reachHome());
    EXPECT_TRUE(logged("pref_write_failed: playlist_id", "list_open"));
    EXPECT_EQ(session->activePlaylistId(), "1");
}

TEST_F(SessionServicesTest, TheScreensAskTheProviderThroughTheOpenList) {
    // A server three days behind: its guide has a programme on now only when read on the
    // login's clock skew, else every programme has ended and the guide is asked once more.
    provider->setClockSkew(clock.nowMs() / 1000 - QDateTime::currentSecsSinceEpoch() - 3 * 86400);
    ASSERT_TRUE(reachHome());
    ASSERT_TRUE(session->auth);
    const QString liveId = session->catalog->live.front().streamId;
    const GuideFetch guide = run(session->guide(liveId, EpgRequest::shortEpg));
    EXPECT_FALSE(guide.failed);
    EXPECT_TRUE(epg::nowAndNext(guide.items, clock.now()).now);
    EXPECT_EQ(provider->requests("get_short_epg"), 1);
    const Fetched<MovieInfo> film = run(session->movieInfo(session->catalog->vod.front().streamId));
    EXPECT_TRUE(film.info) << film.error.toStdString();
    const Fetched<SeriesInfo> series = run(session->seriesInfo(session->catalog->series.front().seriesId));
    ASSERT_TRUE(series.info) << series.error.toStdString();
    EXPECT_FALSE(series.info->seasons.empty());

    // Without an open list nothing is asked and each request fails.
    session->client.reset();
    const int asked = provider->totalApiRequests();
    EXPECT_TRUE(run(session->guide(liveId, EpgRequest::fullEpg)).failed);
    EXPECT_FALSE(run(session->movieInfo(session->catalog->vod.front().streamId)).info);
    EXPECT_FALSE(run(session->seriesInfo(session->catalog->series.front().seriesId)).info);
    EXPECT_EQ(provider->totalApiRequests(), asked);
}

TEST_F(SessionServicesTest, PersonSearchCachesAvailableAnswers) {
    session->macAddress = "02:00:00:00:00:01";
    PersonSearch& people = session->people();
    EXPECT_TRUE(run(people.search("ab", "pt")).empty());
    EXPECT_TRUE(panel->hits("/person_search").empty());
    const PersonCredits keanu = run(people.search("Keanu", "pt"));
    ASSERT_EQ(panel->hits("/person_search").size(), 1u);
    EXPECT_EQ(json::text(panel->hits("/person_search")[0].payload, "query"), "keanu reeves");
    EXPECT_TRUE(keanu.matches(u"movie", u"603", u"", 0, u""));
    EXPECT_FALSE(keanu.matches(u"movie", u"604", u"Matrix", 1999, u""));
    EXPECT_TRUE(keanu.matches(u"movie", u"", u"The Matrix", 2000, u""));
    EXPECT_FALSE(keanu.matches(u"movie", u"", u"The Matrix", 2001, u""));
    EXPECT_FALSE(keanu.matches(u"movie", u"", u"The Matrix", 0, u""));
    EXPECT_FALSE(keanu.matches(u"series", u"603", u"", 0, u""));
    run(people.search("keanu reeves", "pt"));
    EXPECT_EQ(panel->hits("/person_search").size(), 1u);  // cached
    run(people.search("keanu reeves", "en"));
    EXPECT_EQ(panel->hits("/person_search").size(), 2u);  // another language
    run(people.search("nobody here", "pt"));
    run(people.search("nobody here", "pt"));
    EXPECT_EQ(panel->hits("/person_search").size(), 4u);  // "available" false is not cached
    clock.advance(std::chrono::minutes(11));
    run(people.search("keanu", "pt"));
    EXPECT_EQ(panel->hits("/person_search").size(), 5u);  // older than 600 s

    EXPECT_TRUE(person_search::matchesCatalogText("matr", "The Matrix", "", ""));
    EXPECT_TRUE(person_search::matchesCatalogText("Keanu", "X", "Keanu Reeves, Carrie", ""));
    EXPECT_FALSE(person_search::matchesCatalogText("ab", "X", "Abby", "ab"));
}

TEST_F(SessionServicesTest, PersonSearchKeepsSixteenAnswersAndDropsTheFirstStored) {
    session->macAddress = "02:00:00:00:00:01";
    Json data = Json::object({{"available", true},
                              {"movies", Json::array({Json::object({{"id", 603}, {"title", "The Matrix"}, {"year", 1999}})})},
                              {"series", Json::array()}});
    panel->setPersistent("/person_search", Answer::ok(data));
    PersonSearch& people = session->people();
    auto name = [](int i) { return QStringLiteral("person ") + QChar(u'a' + i); };
    auto key = [&](int i) { return QStringLiteral("pt:") + person_search::personQuery(name(i)); };
    auto asked = [&] { return panel->hits("/person_search").size(); };
    auto search = [&](int i) { return run(people.search(name(i), QStringLiteral("pt"))); };

    ASSERT_TRUE(search(0).matches(u"movie", u"603", u"", 0, u""));
    clock.advance(std::chrono::minutes(11));
    search(0);  // stale: asked again and replaced in its first place
    for (int i = 1; i < 16; ++i) search(i);
    ASSERT_EQ(asked(), 17u);
    ASSERT_EQ(people.cache.size(), 16u);
    search(0);
    EXPECT_EQ(asked(), 17u);  // fresh

    // The seventeenth evicts the entry stored first, though it was replaced most recently.
    search(16);
    EXPECT_EQ(asked(), 18u);
    EXPECT_EQ(people.cache.size(), 16u);
    EXPECT_FALSE(people.cache.count(key(0)));
    search(1);
    EXPECT_EQ(asked(), 18u);
    search(0);  // asked again; now the second one stored goes
    EXPECT_EQ(asked(), 19u);
    EXPECT_FALSE(people.cache.count(key(1)));
    EXPECT_TRUE(people.cache.count(key(2)));
    search(1);
    EXPECT_EQ(asked(), 20u);
    EXPECT_FALSE(people.cache.count(key(2)));

    // A full cache drops its first entry before a replacement too.
    clock.advance(std::chrono::minutes(11));
    search(5);
    EXPECT_EQ(asked(), 21u);
    EXPECT_EQ(people.cache.size(), 15u);
    EXPECT_FALSE(people.cache.count(key(3)));
    EXPECT_TRUE(people.cache.count(key(5)));
}

// A panel without the removal path. Over https the client falls back to the plain form,
// which is missing too: "remove_soon", and removal is not offered again in this run. Over
// plain http the client never sends the plain form, so the same panel reads as unreachable
// ("remove_err") and removal stays offered.
class RemovalTest : public SessionServicesTest, public ::testing::WithParamInterface<bool> {
public:
    std::unique_ptr<testing_support::TlsRelay> tls;
    void startPanel() override {
        SessionServicesTest::startPanel();
        if (!GetParam()) return;
        tls = std::make_unique<testing_support::TlsRelay>(panel->port());
        ASSERT_TRUE(tls->ok());
        qputenv("KORVANE_PANEL_BASES", tls->base().toUtf8());
    }
};

TEST_P(RemovalTest, APanelWithoutThePathKeepsTheList) {
    const bool https = GetParam();
    ASSERT_TRUE(reachHome());
    ASSERT_TRUE(session->canRemoveList());
    const std::shared_ptr<Catalog> cat = session->catalog;
    panel->setPersistent("/playlist_remove", Answer::notFound());
    EXPECT_EQ(run(session->removeList()), https ? "remove_soon" : "remove_err");
    EXPECT_EQ(session->canRemoveList(), !https);
    // Nothing was left: the list, its client and its cache stay.
    EXPECT_EQ(session->phase, Phase::home);
    EXPECT_EQ(session->catalog, cat);
    EXPECT_TRUE(session->client);
    EXPECT_FALSE(QDir(dir.filePath("lists")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    if (!https) return;
    // For the rest of this run, even once the panel has the path; the next run offers it again.
    panel->clearScripts();
    EXPECT_FALSE(session->canRemoveList());
    session.reset();
    makeSession();
    ASSERT_TRUE(reachHome());
    EXPECT_TRUE(session->canRemoveList());
    EXPECT_EQ(run(session->removeList()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Bases, RemovalTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "https" : "http"; });

}  // namespace

TEST_F(SessionServicesTest, PanelBasesNamedByTheDeploymentAreUsedAsGiven) {
    // The fixture names the sample panel's plain http base.
    EXPECT_EQ(session->panel->bases(), QStringList{panel->base()});
    EXPECT_EQ(session->panel->basesOrigin(), PanelBasesOrigin::given);
    ASSERT_TRUE(reachHome());

    // Without a deployment's bases the built-in ones are used, and are known as such.
    dropSession();
    qunsetenv("KORVANE_PANEL_BASES");
    makeSession();
    EXPECT_EQ(session->panel->bases(), panel_client::defaultPanelBases());
    EXPECT_EQ(session->panel->bases().size(), 8);
    EXPECT_EQ(session->panel->basesOrigin(), PanelBasesOrigin::builtIn);
}

TEST_F(SessionServicesTest, APanelOnAnotherClockIsReachedAfterItsNotice) {
    // The panel runs two hours behind and says so; its answers carry its own time, which
    // the device then expects.
    panel->setClockOffset(-7200, true);
    ASSERT_TRUE(reachHome());
    EXPECT_NEAR(double(session->panel->envelope().offset), -7200.0, 2.0);
    EXPECT_EQ(panel->hits("/playlist_information").front().status, 400);
}
