// The player screen's recovery with real playback: an engine error before the start is
// forgiven once the film starts within its 4 s of grace; a stall reopens at the last good
// position twice and the third fails; a stall less than 15 s before the end finishes the film
// instead; a reopen that never starts spends the next attempt; a screen limit that the probe
// finds after the error is shown still names it.
#include "player_fixture.h"

#include "core/catalog/stream_status.h"

#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;
using namespace player_fixture;

namespace {

// Real playback through several opens on a busy machine: the waits for it are long.
constexpr std::chrono::milliseconds kSlow = 30s;

class PlayerRecovery : public PlayerTest {
protected:
    // Moves virtual time in small steps while real events run, until pred holds.
    bool drive(const std::function<bool()>& pred, std::chrono::milliseconds virtualLimit) {
        return testing_support::driveUntil(pred, [this](std::chrono::milliseconds d) { t->pump(d); }, 10ms, virtualLimit, 20s);
    }
    // The film stopped coming after the start: the page buffers with its stall timer armed and
    // the position stands still.
    bool stalled() {
        if (!until([&] { return screen() && screen()->ready && screen()->buffering && screen()->stallTimer.active(); }, kSlow)) return false;
        const auto at = screen()->lastGood;
        run(300ms);
        return screen()->buffering && screen()->stallTimer.active() && screen()->lastGood == at;
    }
    bool toast(const QString& text) { return t->count(ui::Finder::byText(text)) > 0; }
    int logged(const QString& part) const {
        int n = 0;
        for (const AppLogEvent& e : log.events())
            if (e.kind == QLatin1String("player_error") && e.where == QLatin1String("player") && e.msg.contains(part)) ++n;
        return n;
    }
};

TEST_F(PlayerRecovery, AnErrorBeforeTheStartIsForgivenWhenTheFilmStartsWithinItsGrace) {
    struct Case {
        const char* name;
        const char* path;
        bool starts;
    };
    // The film that starts is held at its first byte until the error is in: a local film would
    // otherwise start within the open's first frames, before the error could come first.
    const Case cases[] = {
        {"the film starts", "stall.ts", true},
        {"nothing ever plays", "hang.ts", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayRequest r = movie();
        r.url = server->url(QString::fromLatin1(c.path));
        if (c.starts) server->hold();
        open(r);
        // The open is under way; nothing of the engine has been read yet.
        ASSERT_NE(screen(), nullptr);
        ASSERT_EQ(screen()->openSeq.current(), 1);
        ASSERT_FALSE(screen()->ready);
        screen()->p()->stream().error.add(QStringLiteral("a passing engine error"));
        EXPECT_TRUE(screen()->errorGrace.active());
        if (c.starts) {
            server->release();
            ASSERT_TRUE(readyAt(1ms, kSlow));
            t->pump(4100ms);
            run(300ms);
            EXPECT_FALSE(screen()->errorTitle);
            EXPECT_FALSE(screen()->failing);
            EXPECT_EQ(screen()->lastError, QStringLiteral("a passing engine error"));
            EXPECT_EQ(logged(QStringLiteral("play_error")), 0);
        } else {
            t->pump(3900ms);
            run(200ms);
            EXPECT_FALSE(screen()->failing);
            t->pump(200ms);
            EXPECT_TRUE(screen()->failing);
            ASSERT_TRUE(drive([&] { return screen()->errorTitle.has_value(); }, 5s));
            EXPECT_EQ(text("player-error-title"), QStringLiteral("This video could not be played"));
            EXPECT_EQ(logged(QStringLiteral("(error)")), 1);
            EXPECT_EQ(logged(QStringLiteral("a passing engine error")), 1) << "the failure's line names the engine's text";
        }
        closeAll();
    }
}

TEST_F(PlayerRecovery, TheThirdStallInARowFails) {
    PlayRequest r = movie();
    r.url = server->url(QStringLiteral("stall.ts?again=1"));  // every open plays a while, then stalls
    open(r);
    ASSERT_TRUE(readyAt(1s, kSlow));
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(stalled());
        const auto good = screen()->lastGood;
        t->pump(20s);
        ASSERT_TRUE(until([&] { return screen()->reopens == n; }));
        EXPECT_EQ(screen()->openStartMs, good.count());
        EXPECT_TRUE(toast(QStringLiteral("Reconnecting… (attempt %1)").arg(n)));
        ASSERT_TRUE(readyAt(good, kSlow));
        EXPECT_FALSE(screen()->errorTitle);
    }
    ASSERT_TRUE(stalled());
    t->pump(20s);
    ASSERT_TRUE(until([&] { return screen()->errorTitle.has_value(); }));
    EXPECT_EQ(screen()->reopens, 2);
    EXPECT_EQ(text("player-error-title"), QStringLiteral("This video could not be played"));
    EXPECT_EQ(logged(QStringLiteral("stall: reopen")), 2);
    EXPECT_EQ(logged(QStringLiteral("(stall)")), 1);
    EXPECT_EQ(focused(), QStringLiteral("retry"));
}

TEST_F(PlayerRecovery, AStallLessThanFifteenSecondsBeforeTheEndFinishesTheFilm) {
    PlayRequest r = movie(24'000);
    r.url = server->url(QStringLiteral("stall.ts?from=700"));  // stops coming at 70 % of its 40 s
    open(r);
    ASSERT_TRUE(readyAt(20s, kSlow));
    ASSERT_TRUE(stalled());
    ASSERT_TRUE(until([&] { return screen()->duration > 35s; }));
    const auto left = screen()->duration - screen()->lastGood;
    ASSERT_LT(left, 15s);
    ASSERT_GT(left, 5s);
    EXPECT_TRUE(screen()->_canReopen()) << "attempts remain";
    t->pump(20s);
    ASSERT_TRUE(until([&] { return depth() == 1; }));
    EXPECT_EQ(logged(QStringLiteral("stall: reopen")), 0);
    EXPECT_EQ(opened, 1);
    settleWrites();
    EXPECT_FALSE(prefs->findHistory(QStringLiteral("movie"), QStringLiteral("301"))) << "a watched film leaves the history";
}

TEST_F(PlayerRecovery, AReopenThatNeverStartsSpendsTheNextAttempt) {
    PlayRequest r = movie();
    r.url = server->url(QStringLiteral("stall.ts"));
    open(r);
    ASSERT_TRUE(readyAt(1s, kSlow));
    ASSERT_TRUE(stalled());
    const auto good = screen()->lastGood;
    server->hold();  // from now on nothing of the film comes
    t->pump(20s);
    ASSERT_TRUE(until([&] { return screen()->reopens == 1; }));
    run(300ms);
    EXPECT_FALSE(screen()->ready);
    t->pump(30s);  // the reopen's open time-out
    ASSERT_TRUE(until([&] { return screen()->reopens == 2; }, 5s));
    EXPECT_FALSE(screen()->errorTitle);
    EXPECT_FALSE(screen()->failing);
    EXPECT_EQ(screen()->openStartMs, good.count());
    EXPECT_TRUE(toast(QStringLiteral("Reconnecting… (attempt 2)")));
    EXPECT_EQ(logged(QStringLiteral("stall: reopen 2")), 1);
    t->pump(30s);  // no attempt left: the error
    ASSERT_TRUE(drive([&] { return screen()->errorTitle.has_value(); }, 5s));
    EXPECT_EQ(text("player-error-title"), QStringLiteral("This video could not be played"));
    EXPECT_EQ(logged(QStringLiteral("(timeout)")), 1);
    EXPECT_EQ(screen()->reopens, 2);
}

// A seek into a part of the film that does not come: the engine waits in its restart, where
// it never says it waits for the cache; the page buffers all the same and its stall timer runs.
TEST_F(PlayerRecovery, ASeekIntoAPartThatDoesNotComeBuffersAndArmsTheStallTimer) {
    PlayRequest r = movie();
    r.url = server->url(QStringLiteral("stall.ts?from=200"));  // stops coming at 8 s of its 40 s
    open(r);
    ASSERT_TRUE(readyAt(1s, kSlow));
    EXPECT_FALSE(screen()->buffering);
    async::start(screen()->p()->seek(20s), QStringLiteral("test seek"));
    ASSERT_TRUE(stalled());
    server->release();
    ASSERT_TRUE(until([&] { return !screen()->buffering && screen()->_pos() > 20s; }, kSlow));
    EXPECT_FALSE(screen()->stallTimer.active());
    EXPECT_EQ(screen()->reopens, 0);
}

// The probe of the stream address, held until the test lets it answer (through the real
// probe); installed for one test.
struct ProbeGate {
    bool open = false;
    int asked = 0;
};
QCoro::Task<StreamStatus> gatedProbe(std::shared_ptr<ProbeGate> gate, QString url, stream_status::ProbeOptions options) {
    ++gate->asked;
    while (!gate->open) co_await QCoro::sleepFor(5ms);
    co_return co_await stream_status::fetchStreamStatus(std::move(url), std::move(options));
}
struct GatedProbe {
    std::shared_ptr<ProbeGate> gate = std::make_shared<ProbeGate>();
    GatedProbe() {
        stream_status::setCheckStreamStatus([g = gate](QString url, stream_status::ProbeOptions o) {
            return gatedProbe(g, std::move(url), std::move(o));
        });
    }
    ~GatedProbe() {
        gate->open = true;
        stream_status::setCheckStreamStatus(nullptr);
    }
};

TEST_F(PlayerRecovery, AScreenLimitFoundAfterTheErrorIsShownReplacesItsTitle) {
    GatedProbe probe;
    ProbeGate* gate = probe.gate.get();
    PlayRequest r = movie();
    r.url = server->url(QStringLiteral("limit.mkv"));
    open(r);
    ASSERT_TRUE(until([&] { return !screen()->lastError.isEmpty(); }));
    t->pump(4100ms);  // the error grace
    ASSERT_TRUE(until([&] { return gate->asked == 1; }, 5s));
    // The probe is waited for 2 s at most: the error shows without it.
    ASSERT_TRUE(drive([&] { return screen()->errorTitle.has_value(); }, 5s));
    EXPECT_EQ(text("player-error-title"), QStringLiteral("This video could not be played"));
    EXPECT_FALSE(screen()->limitHit);
    gate->open = true;
    ASSERT_TRUE(until([&] { return screen()->limitHit; }));
    t->pump(50ms);
    EXPECT_EQ(text("player-error-title"), QStringLiteral("Screen limit reached. Another playback is using this account."));
    EXPECT_FALSE(shown("player-error-hint"));
    EXPECT_EQ(gate->asked, 1);
}

}  // namespace
