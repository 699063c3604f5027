// The preferences on a real SQLite store: every reading rule, the list scope, the serial
// history queue, the hashed parental PIN, a restart of the program and a write that fails.
#include "app/prefs.h"
#include "platform/config/config.h"
#include "support/store_faults.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using testing_support::await;

namespace {

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("prefs.sqlite");
        open();
    }
    void open() {
        prefs.reset();
        prefs = await(AppPrefs::load(path));
        ASSERT_TRUE(prefs->store().isOpen());
    }
    std::optional<QString> raw(const QString& key) { return prefs->store().getText(key); }

    // Makes every write of one key fail inside SQLite, the way a full disk would.
    void failWritesOf(const QString& key) { testing_support::failStoreWritesOf(path, key); }

    static WatchEntry entry(const char* kind, const char* id, const char* series, qint64 pos, qint64 dur) {
        WatchEntry e;
        e.kind = kind;
        e.id = id;
        e.seriesId = series;
        e.title = QStringLiteral("T ") + id;
        e.posMs = pos;
        e.durMs = dur;
        return e;
    }

    QTemporaryDir dir;
    QString path;
    std::shared_ptr<AppPrefs> prefs;
};

QStringList ids(const std::vector<WatchEntry>& h) {
    QStringList out;
    for (const auto& e : h) out << e.id;
    return out;
}

}  // namespace

TEST_F(PrefsTest, DefaultsAndReadingRules) {
    EXPECT_EQ(prefs->lang(), "pt");
    EXPECT_TRUE(prefs->grouping());
    EXPECT_EQ(prefs->videoMode(), VideoMode::auto_);
    EXPECT_EQ(prefs->videoFit(), VideoFit::original);
    EXPECT_EQ(prefs->streamFormat(), StreamFormat::auto_);
    EXPECT_EQ(prefs->catalogOrder("movie"), CatalogOrder::newest);
    EXPECT_EQ(prefs->homeFeaturedAt().toMSecsSinceEpoch(), 0);
    EXPECT_FALSE(prefs->homeFeatured());
    EXPECT_TRUE(prefs->qualityTags().isEmpty());
    EXPECT_TRUE(prefs->qualityChoices().isEmpty());
    EXPECT_EQ(prefs->deviceKey(), "");

    Store& s = prefs->store();
    s.setText("lang", "EN");
    EXPECT_EQ(prefs->lang(), "pt");
    prefs->setLang("de");
    EXPECT_EQ(raw("lang"), "pt");
    prefs->setLang("en");
    EXPECT_EQ(prefs->lang(), "en");

    s.setText("quality_tags", R"(["HD", 4, true, null, {"a":1}])");
    EXPECT_EQ(prefs->qualityTags(), (QStringList{"HD", "4", "true", "", ""}));
    s.setText("quality_tags", "{not json");
    EXPECT_TRUE(prefs->qualityTags().isEmpty());
    s.setText("quality_tags", R"({"a": 1})");
    EXPECT_TRUE(prefs->qualityTags().isEmpty());

    s.setText("video_fit", "Zoom");
    EXPECT_EQ(prefs->videoFit(), VideoFit::original);
    s.setText("video_decoder", "COMPAT");
    EXPECT_EQ(prefs->videoMode(), VideoMode::auto_);
    s.setText("stream_format", "HLS");
    EXPECT_EQ(prefs->streamFormat(), StreamFormat::hls);
    s.setText("catalog_order_series", "oldest");
    EXPECT_EQ(prefs->catalogOrder("series"), CatalogOrder::oldest);
    s.setText("quality_choices", R"({"news": "fhd", "sport": 2})");
    EXPECT_EQ(prefs->qualityChoices().value("sport"), "2");
    prefs->rememberQuality("film", "hd");
    EXPECT_EQ(prefs->qualityChoices().size(), 3);

    // Setters that remove their key for an empty value.
    prefs->setDeviceKey("K1");
    prefs->setDeviceKey("");
    EXPECT_FALSE(prefs->store().contains("device_key"));
    prefs->setQualityTags({"A"});
    prefs->setQualityTags({});
    EXPECT_FALSE(prefs->store().contains("quality_tags"));
    prefs->setErrorQueue("[]");
    prefs->setErrorQueue("");
    EXPECT_FALSE(prefs->store().contains("app_log_queue"));
}

TEST_F(PrefsTest, ScopedKeys) {
    prefs->addRecentLive("11");
    EXPECT_EQ(raw("recent_live@"), R"(["11"])");
    prefs->listScope = "abc123";
    EXPECT_TRUE(prefs->recentsLive().isEmpty());
    prefs->addRecentLive("22");
    EXPECT_EQ(raw("recent_live@abc123"), R"(["22"])");
    EXPECT_TRUE(prefs->toggleFavorite("live", "5"));
    EXPECT_EQ(raw("fav_live@abc123"), R"(["5"])");
    EXPECT_FALSE(prefs->toggleFavorite("live", "5"));
    EXPECT_EQ(raw("fav_live@abc123"), "[]");  // the last favourite removed: "[]" stays
    prefs->setHiddenCategories("movie", {"3", "4"});
    EXPECT_EQ(prefs->hiddenCategories("movie"), (QStringList{"3", "4"}));
    prefs->setHiddenCategories("movie", {});
    EXPECT_FALSE(prefs->store().contains("hidden_movie@abc123"));
    prefs->setCatalogOrder("movie", CatalogOrder::alphabetical);
    EXPECT_EQ(raw("catalog_order_movie"), "alphabetical");  // device-wide
}

TEST_F(PrefsTest, RecentChannelsAndSeenMessages) {
    for (int i = 0; i < 31; ++i) prefs->addRecentLive(QString::number(i));
    QStringList r = prefs->recentsLive();
    EXPECT_EQ(r.size(), 30);
    EXPECT_EQ(r.first(), "30");
    EXPECT_FALSE(r.contains("0"));
    prefs->addRecentLive("15");
    r = prefs->recentsLive();
    EXPECT_EQ(r.first(), "15");
    EXPECT_EQ(r.count("15"), 1);
    prefs->removeRecentLive("15");
    EXPECT_FALSE(prefs->recentsLive().contains("15"));

    for (int i = 0; i < 51; ++i) prefs->markSeen(QStringLiteral("m%1").arg(i));
    QStringList seen = prefs->msgSeen();
    EXPECT_EQ(seen.size(), 50);
    EXPECT_EQ(seen.first(), "m1");
    EXPECT_EQ(seen.last(), "m50");
    failWritesOf("msg_seen");
    EXPECT_TRUE(prefs->markSeen("m20"));  // known: nothing is written
    EXPECT_FALSE(prefs->markSeen("new"));
}

TEST_F(PrefsTest, HistoryRules) {
    prefs->listScope = "L";
    EXPECT_TRUE(await(prefs->saveHistory(entry("episode", "e1", "s1", 1000, 100000))));
    EXPECT_TRUE(await(prefs->saveHistory(entry("movie", "m1", "", 5000, 100000))));
    EXPECT_TRUE(await(prefs->saveHistory(entry("episode", "e2", "s1", 2000, 100000))));
    EXPECT_EQ(ids(prefs->history()), (QStringList{"e2", "m1"}));
    EXPECT_EQ(prefs->findSeries("s1")->id, "e2");
    EXPECT_GT(prefs->findHistory("movie", "m1")->ts, 0);

    // 95 % watched leaves the history; a zero duration always stays.
    EXPECT_TRUE(await(prefs->saveHistory(entry("episode", "e3", "s1", 95000, 100000))));
    EXPECT_EQ(ids(prefs->history()), QStringList{"m1"});
    EXPECT_TRUE(await(prefs->saveHistory(entry("movie", "m2", "", 5000, 0))));
    EXPECT_EQ(ids(prefs->history()), (QStringList{"m2", "m1"}));

    for (int i = 0; i < 20; ++i) await(prefs->saveHistory(entry("movie", qPrintable(QString("x%1").arg(i)), "", 1, 100)));
    EXPECT_EQ(prefs->history().size(), 20u);
    EXPECT_FALSE(prefs->findHistory("movie", "m1"));

    WatchEntry x5 = *prefs->findHistory("movie", "x5");
    EXPECT_TRUE(await(prefs->removeHistory(x5)));
    EXPECT_FALSE(prefs->findHistory("movie", "x5"));
    EXPECT_TRUE(await(prefs->saveHistory(entry("movie", "", "", 1, 100))));  // empty id: nothing
    EXPECT_EQ(prefs->history().size(), 19u);

    prefs->store().setText("watch_history@L", R"([1, "x", {"kind":"movie","id":7,"pos_ms":1.9}])");
    ASSERT_EQ(prefs->history().size(), 1u);
    EXPECT_EQ(prefs->history()[0].id, "7");
    EXPECT_EQ(prefs->history()[0].posMs, 1);
}

TEST_F(PrefsTest, EpisodeMarks) {
    prefs->listScope = "L";
    EXPECT_FALSE(prefs->episodeMark("s", "e"));
    EXPECT_TRUE(await(prefs->saveEpisodeMark("s", "e", true, 1000, 1000)));
    EXPECT_EQ(prefs->episodeMark("s", "e"), (EpisodeMark{0, 1000, true}));
    EXPECT_TRUE(await(prefs->saveEpisodeMark("s", "e", false, 1000, 100)));
    EXPECT_EQ(prefs->episodeMark("s", "e"), (EpisodeMark{100, 1000, true}));
    EXPECT_FALSE(prefs->episodeMark("", "e"));

    // Another list sees its own marks: the cache follows the stored text.
    prefs->listScope = "M";
    EXPECT_FALSE(prefs->episodeMark("s", "e"));
    prefs->listScope = "L";
    EXPECT_TRUE(prefs->episodeMark("s", "e"));

    for (int i = 0; i < 201; ++i) await(prefs->saveEpisodeMark(QStringLiteral("series%1").arg(i), "e", false, 100, 10));
    EXPECT_FALSE(prefs->episodeMark("s", "e"));  // the least recently saved series went
    EXPECT_TRUE(prefs->episodeMark("series200", "e"));
    const auto stored = json::parse(raw("episode_marks@L")->toUtf8());
    EXPECT_EQ(stored->size(), 200u);
}

TEST_F(PrefsTest, HistoryWritesAndClearingRunInOneQueue) {
    prefs->listScope = "L";
    async::Promise<bool> release;
    bool heldRan = false;
    std::function<QCoro::Task<bool>()> job = [&]() -> QCoro::Task<bool> {
        heldRan = true;
        co_return co_await release;
    };
    auto held = prefs->_inHistoryQueue(std::move(job));
    EXPECT_TRUE(heldRan);
    EXPECT_FALSE(prefs->historyQueueIdle());

    std::vector<int> done;
    async::launch([&]() -> QCoro::Task<void> {
        auto t = prefs->saveHistory(entry("movie", "a", "", 1, 100));
        co_await std::move(t);
        done.push_back(1);
    });
    async::launch([&]() -> QCoro::Task<void> {
        auto t = prefs->clearPlaybackHistory();
        co_await std::move(t);
        done.push_back(2);
    });
    async::launch([&]() -> QCoro::Task<void> {
        auto t = prefs->saveEpisodeMark("s", "e", false, 100, 10);
        co_await std::move(t);
        done.push_back(3);
    });
    async::launch([&]() -> QCoro::Task<void> {
        auto t = prefs->saveHistory(entry("movie", "b", "", 1, 100));
        co_await std::move(t);
        done.push_back(4);
    });
    QCoreApplication::processEvents();
    EXPECT_TRUE(done.empty());
    EXPECT_FALSE(prefs->store().contains("watch_history@L"));  // nothing written while held

    release.set(true);
    EXPECT_TRUE(await(std::move(held)));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return done.size() == 4; }));
    EXPECT_EQ(done, (std::vector<int>{1, 2, 3, 4}));
    // The clear ran after "a" and before the mark and "b".
    EXPECT_EQ(ids(prefs->history()), QStringList{"b"});
    EXPECT_TRUE(prefs->episodeMark("s", "e"));
    EXPECT_TRUE(prefs->historyQueueIdle());
}

TEST_F(PrefsTest, AFailedTaskDoesNotStopTheQueue) {
    prefs->listScope = "L";
    bool threw = false;
    async::launch([&]() -> QCoro::Task<void> {
        try {
            std::function<QCoro::Task<bool>()> job = []() -> QCoro::Task<bool> {
                co_await Clock::delay(std::chrono::milliseconds(1));
                throw std::runtime_error("broken");
            };
            auto t = prefs->_inHistoryQueue(std::move(job));
            co_await std::move(t);
        } catch (const std::runtime_error&) {
            threw = true;
        }
    });
    EXPECT_TRUE(await(prefs->saveHistory(entry("movie", "a", "", 1, 100))));
    EXPECT_TRUE(threw);
    EXPECT_EQ(ids(prefs->history()), QStringList{"a"});
}

TEST_F(PrefsTest, SurvivesARestart) {
    prefs->setDeviceKey("K9");
    prefs->setPlaylistId("p2");
    prefs->setLoginMode("partner");
    prefs->setLang("en");
    prefs->setGrouping(false);
    prefs->setVideoFit(VideoFit::stretch);
    prefs->setVideoMode(VideoMode::compat);
    prefs->setStreamFormat(StreamFormat::ts);
    LiveUrlMemory mem = prefs->liveForm();
    ASSERT_TRUE(mem.remember("http://srv", LiveUrl::allowedForms(StreamFormat::ts).front()));
    prefs->saveLiveForm(mem);
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'765'000'000'000);
    prefs->setHomeFeatured(Json::object({{"movies", Json::array()}}), "en", at);
    prefs->setUpdateSnooze("2.1.0", at);
    prefs->setParentalPin("2468");
    prefs->listScope = "L";
    prefs->toggleFavorite("movie", "m1");
    await(prefs->saveHistory(entry("movie", "m1", "", 10, 100)));
    await(prefs->saveEpisodeMark("s", "e", false, 1000, 300));

    open();  // a new run of the program
    EXPECT_EQ(prefs->deviceKey(), "K9");
    EXPECT_EQ(prefs->playlistId(), "p2");
    EXPECT_EQ(prefs->loginMode(), "partner");
    EXPECT_EQ(prefs->lang(), "en");
    EXPECT_FALSE(prefs->grouping());
    EXPECT_EQ(prefs->videoFit(), VideoFit::stretch);
    EXPECT_EQ(prefs->videoMode(), VideoMode::compat);
    EXPECT_EQ(prefs->streamFormat(), StreamFormat::ts);
    EXPECT_EQ(prefs->liveForm().remembered("http://srv"), mem.remembered("http://srv"));
    EXPECT_EQ(prefs->homeFeatured(), Json::object({{"movies", Json::array()}}));
    EXPECT_EQ(prefs->homeFeaturedLang(), "en");
    EXPECT_EQ(prefs->homeFeaturedAt(), at);
    EXPECT_EQ(prefs->updateSnoozedVersion(), "2.1.0");
    EXPECT_EQ(prefs->updateSnoozedAt(), at);
    EXPECT_TRUE(prefs->checkParentalPin("2468"));
    EXPECT_EQ(prefs->listScope, "");
    EXPECT_TRUE(prefs->favorites("movie").isEmpty());
    prefs->listScope = "L";
    EXPECT_EQ(prefs->favorites("movie"), QStringList{"m1"});
    EXPECT_EQ(ids(prefs->history()), QStringList{"m1"});
    EXPECT_EQ(prefs->episodeMark("s", "e"), (EpisodeMark{300, 1000, false}));
}

TEST_F(PrefsTest, AFailedWriteKeepsThePreviousValue) {
    prefs->setDeviceKey("old");
    prefs->listScope = "L";
    await(prefs->saveHistory(entry("movie", "m1", "", 10, 100)));
    failWritesOf("device_key");
    EXPECT_FALSE(prefs->setDeviceKey("new"));
    EXPECT_FALSE(prefs->setDeviceKey(""));  // a failed removal too
    EXPECT_EQ(prefs->deviceKey(), "old");

    // A history write that fails reports it, and the queue goes on.
    failWritesOf("watch_history@L");
    EXPECT_FALSE(await(prefs->saveHistory(entry("movie", "m2", "", 10, 100))));
    EXPECT_TRUE(await(prefs->saveEpisodeMark("s", "e", false, 1000, 300)));
    EXPECT_EQ(ids(prefs->history()), QStringList{"m1"});

    open();
    EXPECT_EQ(prefs->deviceKey(), "old");
    prefs->listScope = "L";
    EXPECT_EQ(ids(prefs->history()), QStringList{"m1"});
    EXPECT_TRUE(prefs->episodeMark("s", "e"));
}

TEST_F(PrefsTest, ParentalPinIsStoredHashed) {
    EXPECT_TRUE(prefs->checkParentalPin(config::defaultParentalPin()));
    EXPECT_FALSE(prefs->checkParentalPin("9999"));
    EXPECT_FALSE(prefs->hasOwnParentalPin());

    EXPECT_TRUE(prefs->setParentalPin("1357"));
    const QString stored = *raw("parental_pin");
    EXPECT_FALSE(stored.contains("1357"));
    EXPECT_TRUE(stored.startsWith("pbkdf2_sha256$"));
    EXPECT_TRUE(prefs->checkParentalPin("1357"));
    EXPECT_FALSE(prefs->checkParentalPin(config::defaultParentalPin()));
    EXPECT_FALSE(prefs->checkParentalPin("13570"));
    EXPECT_FALSE(prefs->setParentalPin("12a4"));

    // Two users with one PIN get different salts.
    prefs->setParentalPin("1357");
    EXPECT_NE(*raw("parental_pin"), stored);
}

TEST_F(PrefsTest, WithoutAPinOfTheUsersTheBuiltInDefaultHoldsUnlessTheDeploymentSetsOne) {
    struct Case {
        const char* env;  // KORVANE_DEFAULT_PIN; nullptr: not set
        const char* accepted;
        const char* refused;
    };
    const Case cases[] = {{nullptr, "7315", "0000"}, {"", "7315", "0000"}, {"2580", "2580", "7315"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env ? c.env : "unset");
        if (c.env)
            qputenv("KORVANE_DEFAULT_PIN", c.env);
        else
            qunsetenv("KORVANE_DEFAULT_PIN");
        EXPECT_EQ(config::defaultParentalPin(), c.accepted);
        EXPECT_TRUE(prefs->checkParentalPin(c.accepted));
        EXPECT_FALSE(prefs->checkParentalPin(c.refused));
    }
    qunsetenv("KORVANE_DEFAULT_PIN");
    // A PIN of the user's own replaces the default.
    ASSERT_TRUE(prefs->setParentalPin("1357"));
    EXPECT_FALSE(prefs->checkParentalPin("7315"));
}

TEST_F(PrefsTest, APlainStoredPinIsRewrittenHashedOnce) {
    prefs->store().setText("parental_pin", "4321");
    open();
    const QString stored = *raw("parental_pin");
    EXPECT_TRUE(stored.startsWith("pbkdf2_sha256$"));
    EXPECT_TRUE(prefs->checkParentalPin("4321"));
    open();
    EXPECT_EQ(*raw("parental_pin"), stored);  // already hashed: left alone
}
