// The live page's engine past the first open, against the sample provider's real streams: a
// route the panel names moves the whole plan to the new host and reopens the same candidate
// with a fresh count of reconnects; 60 s of play without buffering stores the working form
// for the server, once; within a run of reconnects the first stall reopens the candidate,
// the second moves on without asking the route, and a stall once the run's 60 s are spent
// fails the channel; a group key that no channel has plays nothing.
#include "live_fixture.h"

#include <sqlite3.h>

using namespace live_testing;
using session_testing::qs;

namespace {

class LiveRecovery : public LiveFixture {
public:
    // A second copy of the provider, reachable where the first is not.
    std::unique_ptr<sample_provider::Server> other;

    void TearDown() override {
        LiveFixture::TearDown();
        other.reset();
    }
    std::size_t routeAsks() const { return panel->hits("/playlist_route").size(); }

    // Stalls the playing stream until the page sees the buffering.
    bool stall() {
        provider->setLiveStall(true);
        return waitReal([&] { return s().buffering; });
    }
    // Lets the stream flow again until the page has started anew.
    bool flow() {
        provider->setLiveStall(false);
        return startedPlaying();
    }
};

TEST_F(LiveRecovery, ARouteWithAnAddressMovesThePlanAndReopensTheSameCandidate) {
    other = std::make_unique<sample_provider::Server>(providerOptions());
    ASSERT_TRUE(other->start());
    open();
    ASSERT_TRUE(startedPlaying());
    const int opens = s().opens;
    const std::vector<LiveCandidate> before = s().candidates;
    const QString base = qs(provider->baseUrl()), routed = qs(other->baseUrl());
    for (const LiveCandidate& c : before) ASSERT_TRUE(c.url.startsWith(base)) << c.url.toStdString();
    // The list's provider goes away while the channel plays; the panel names the other one.
    panel->setRouteAnswer(Json::object({{"status", "success"}, {"url", other->baseUrl()}, {"ttl", "600"}}));
    provider->stop();
    // The end or the stall of the stream reopens the candidate once; that open is refused.
    ASSERT_TRUE(until([&] { return s().reconnects == 1; }, 60s, 10ms, 60s));
    // Its error moves on: the route is asked, and its answer reopens the same candidate there.
    ASSERT_TRUE(until([&] { return s().started; }, 60s, 10ms, 60s)) << s().lastError.toStdString();
    EXPECT_EQ(routeAsks(), 1u);
    EXPECT_EQ(s().candidateIndex, 0);
    EXPECT_EQ(s().reconnects, 0);
    EXPECT_EQ(s().opens, opens + 2) << "the reopen on the old host, then the one on the route";
    ASSERT_EQ(s().candidates.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s().candidates[i].url, routed + before[i].url.mid(base.size()));
        EXPECT_EQ(s().candidates[i].form, before[i].form);
        EXPECT_EQ(s().candidates[i].hls, before[i].hls);
    }
    EXPECT_GT(other->requests("stream"), 0);
    EXPECT_FALSE(s().failed);
}

// Counts the writes of one preference key, whoever makes them: a trigger in the store file.
class KeyWrites {
public:
    KeyWrites(const QString& file, const char* key) {
        EXPECT_EQ(sqlite3_open(file.toUtf8().constData(), &_db), SQLITE_OK);
        const std::string sql = std::string("CREATE TABLE IF NOT EXISTS test_writes (key TEXT);") +
                                "CREATE TRIGGER test_w1 AFTER INSERT ON prefs WHEN NEW.key = '" + key +
                                "' BEGIN INSERT INTO test_writes VALUES (NEW.key); END;"
                                "CREATE TRIGGER test_w2 AFTER UPDATE ON prefs WHEN NEW.key = '" + key +
                                "' BEGIN INSERT INTO test_writes VALUES (NEW.key); END;";
        EXPECT_EQ(sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(_db);
    }
    ~KeyWrites() { sqlite3_close(_db); }
    int count() const {
        int n = -1;
        sqlite3_exec(_db, "SELECT COUNT(*) FROM test_writes", [](void* out, int, char** v, char**) {
            *static_cast<int*>(out) = std::atoi(v[0]);
            return 0;
        }, &n, nullptr);
        return n;
    }

private:
    sqlite3* _db = nullptr;
};

TEST_F(LiveRecovery, SixtySecondsWithoutBufferingStoreTheWorkingFormOnce) {
    KeyWrites writes(dir.filePath("prefs.sqlite"), "live_form");
    const QString server = session->client->login.server;
    ASSERT_TRUE(prefs->liveForm().remembered(server).isEmpty());
    open();
    ASSERT_TRUE(startedPlaying());
    const QString form = s().candidates.at(std::size_t(s().candidateIndex)).form;
    // A short stall on the way starts the 60 s again from its end.
    advance(40s, 100ms);
    ASSERT_TRUE(stall());
    provider->setLiveStall(false);
    ASSERT_TRUE(waitReal([&] { return !s().buffering; }));
    EXPECT_EQ(s().reconnects, 0) << "a stall under 20 s reopens nothing";
    advance(59s, 100ms);
    EXPECT_TRUE(prefs->liveForm().remembered(server).isEmpty()) << "stored before 60 s of play without buffering";
    EXPECT_EQ(writes.count(), 0);
    advance(2s, 100ms);
    EXPECT_EQ(prefs->liveForm().remembered(server), form);
    EXPECT_EQ(writes.count(), 1);
    // Another channel of the server on the same form: nothing to store again.
    s()._play(s().shownChannels.at(1));
    ASSERT_TRUE(startedPlaying());
    EXPECT_EQ(s().candidates.front().form, form);
    advance(61s, 100ms);
    EXPECT_TRUE(s().started);
    EXPECT_EQ(writes.count(), 1);
}

// Within one run of reconnects (its 60 s budget start at the first): the first stall reopens
// the candidate, the next one moves on to the following candidate without asking the route,
// unless the budget is spent by then, which fails the channel.
TEST_F(LiveRecovery, TheSecondStallOfARunMovesOnOrFailsOnceTheBudgetIsSpent) {
    struct Case {
        const char* name;
        std::chrono::seconds playedBetween;  // stable play between the two stalls
        bool fails;
    };
    const Case cases[] = {
        {"within the budget", 10s, false},
        {"after the budget", 45s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        ASSERT_TRUE(startedPlaying());
        const std::size_t asked = routeAsks();
        ASSERT_TRUE(stall());
        ASSERT_TRUE(until([&] { return s().reconnects == 1; }, 21s, 20ms));
        EXPECT_EQ(s().candidateIndex, 0) << "the first stall reopens the same candidate";
        EXPECT_TRUE(s().reconnecting);
        ASSERT_TRUE(flow());
        advance(c.playedBetween, 100ms);
        ASSERT_TRUE(s().started);
        EXPECT_EQ(s().reconnects, 1) << "the run ended before 60 s of play";
        ASSERT_TRUE(stall());
        if (c.fails) {
            ASSERT_TRUE(until([&] { return s().failed; }, 25s, 20ms));
            EXPECT_TRUE(logged(QStringLiteral("play_error unknown (stall)")));
            EXPECT_EQ(s().candidateIndex, 0);
            EXPECT_TRUE(texts().contains(QStringLiteral("Try again")));
        } else {
            ASSERT_TRUE(until([&] { return s().candidateIndex == 1; }, 25s, 20ms));
            EXPECT_TRUE(s().routeChange.spent());
            EXPECT_EQ(s().reconnects, 0);
            EXPECT_FALSE(s().failed);
            EXPECT_TRUE(flow());
        }
        EXPECT_TRUE(logged(QStringLiteral("live_reconnect why=stall min=")));
        EXPECT_EQ(routeAsks(), asked) << "a stall asked the route";
        provider->setLiveStall(false);
        t.reset();
        session_testing::settle(200);
    }
}

TEST_F(LiveRecovery, AGroupKeyThatNoChannelHasPlaysNothingAndLeavesTheLists) {
    open(QStringLiteral("no-such-channel"));
    advance(13s, 100ms);  // past the first open's watchdog
    EXPECT_FALSE(s().current);
    EXPECT_EQ(s().opens, 0);
    EXPECT_TRUE(s().candidates.empty());
    EXPECT_FALSE(s().categoryChosen);
    EXPECT_TRUE(prefs->recentsLive().isEmpty());
    const std::optional<QString> category = s().category;
    ASSERT_FALSE(s().shownChannels.empty());
    const QString first = s().shownChannels.front().key;
    t.reset();
    session_testing::settle(100);

    // Without a key the same lists show and their first channel plays.
    open();
    EXPECT_EQ(s().category, category);
    ASSERT_FALSE(s().shownChannels.empty());
    EXPECT_EQ(s().shownChannels.front().key, first);
    ASSERT_TRUE(until([&] { return s().current.has_value(); }));
    EXPECT_EQ(s().current->key, first);
}

}  // namespace
