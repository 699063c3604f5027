// The player screen with real playback: opening a film from its request, the pictures drawn,
// the resume question, progress saved on leaving, seeking by steps, the track sheets with the
// chosen audio and the subtitle drawn, the next episode opened in place, and a stream that
// cannot be opened explained with Try again and Back.
#include "player_fixture.h"
#include "taken_output.h"

#include "ui/kit/date_text.h"
#include "ui/kit/video_screens.h"
#include "ui/player/vod_warm.h"

using namespace std::chrono_literals;
using namespace player_fixture;
using ui::LogicalKey;

namespace {

bool isPicture(QColor c) { return c.red() + c.green() + c.blue() > 60; }

}  // namespace

TEST_F(PlayerTest, AFilmPlaysFromItsRequestAndLeavingSavesWhereItStood) {
    open(movie(20'000));
    ASSERT_EQ(depth(), 2);
    EXPECT_EQ(kit::videoScreens().value(), 1);
    ASSERT_TRUE(readyAt(21s));
    EXPECT_EQ(text("player-title"), QStringLiteral("Heat"));
    EXPECT_EQ(text("player-subtitle"), QStringLiteral("1995"));
    ASSERT_TRUE(until([&] { return text("player-dur") == QStringLiteral("0:40"); }));
    // The picture is drawn over the black page.
    ASSERT_TRUE(until([&] { return isPicture(t->colorAt({960, 540})); }));
    EXPECT_FALSE(shown("player-spinner"));

    // Back first hides the controls, then leaves.
    t->press(LogicalKey::escape);
    t->pump(400ms);  // past the debounce of Back
    EXPECT_FALSE(screen()->osdVisible);
    EXPECT_EQ(depth(), 2);
    const qint64 at = screen()->_pos().count();
    t->press(LogicalKey::escape);
    t->pump(400ms);
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(kit::videoScreens().value(), 0);
    settleWrites();
    const std::optional<WatchEntry> saved = prefs->findHistory(QStringLiteral("movie"), QStringLiteral("301"));
    ASSERT_TRUE(saved);
    EXPECT_GE(saved->posMs, at);
    EXPECT_LT(saved->posMs, at + 1500);
    EXPECT_NEAR(double(saved->durMs), 40'000, 100);
    EXPECT_EQ(saved->title, QStringLiteral("Heat"));
}

TEST_F(PlayerTest, TheResumeQuestionIsAskedOnlyForAPointWorthResuming) {
    struct Case {
        const char* name;
        qint64 posMs, durMs;
        bool asked;
    };
    const Case cases[] = {
        {"nine seconds in", 9'000, 40'000, false},
        {"nearly watched", 36'500, 40'000, false},
        {"no duration", 20'000, 0, false},
        {"twenty seconds in", 20'000, 40'000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testing_support::await(prefs->saveHistory(WatchEntry{.kind = "movie", .id = "301", .seriesId = "", .title = "Heat",
                                                                          .subtitle = "", .img = "", .posMs = c.posMs, .durMs = c.durMs, .ts = 0})));
        open(movie(0, true));
        t->pump(300ms);
        EXPECT_EQ(shown("resume-continue"), c.asked);
        EXPECT_EQ(screen()->askingResume, c.asked);
        if (c.asked) {
            EXPECT_EQ(text("resume-continue"), QStringLiteral("Continue from ") + DateText::duration(20s));
        }
        closeAll();
    }
}

TEST_F(PlayerTest, TheResumeAnswersOpenAtThePointAtTheStartOrNotAtAll) {
    ASSERT_TRUE(testing_support::await(prefs->saveHistory(WatchEntry{.kind = "movie", .id = "301", .seriesId = "", .title = "Heat",
                                                                      .subtitle = "", .img = "", .posMs = 20'000, .durMs = 40'000, .ts = 0})));
    struct Case {
        const char* name;
        std::vector<LogicalKey> keys;
        std::optional<qint64> openedAt;  // none: the page closes without opening
    };
    const Case cases[] = {
        {"continue", {LogicalKey::enter}, 20'000},
        {"start over", {LogicalKey::arrowDown, LogicalKey::enter}, 0},
        {"back", {LogicalKey::escape}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(movie(0, true));
        ASSERT_TRUE(until([&] { return shown("resume-continue"); }));
        t->pump(300ms);
        for (LogicalKey k : c.keys) {
            t->press(k);
            t->pump(50ms);
        }
        t->pump(400ms);
        if (c.openedAt) {
            ASSERT_EQ(depth(), 2);
            EXPECT_EQ(screen()->openStartMs, *c.openedAt);
            ASSERT_TRUE(readyAt());
            EXPECT_GE(screen()->_pos().count(), *c.openedAt);
            EXPECT_LT(screen()->_pos().count(), *c.openedAt + 3000);
        } else {
            EXPECT_EQ(depth(), 1);
            EXPECT_EQ(opened, 1);
        }
        closeAll();
        opened = 0;
    }
}

TEST_F(PlayerTest, StepsAddUpOnThePendingTargetAndMakeOneSeekAfterTheLastPress) {
    open(movie(2'000));
    ASSERT_TRUE(readyAt(2s));
    t->press(LogicalKey::escape);  // controls hidden: arrows seek
    t->pump(400ms);
    ASSERT_FALSE(screen()->osdVisible);
    const auto base = screen()->_pos();
    for (int i = 1; i <= 3; ++i) {
        t->press(LogicalKey::arrowRight);
        t->pump(200ms);
        ASSERT_TRUE(screen()->seekTarget);
        EXPECT_EQ(*screen()->seekTarget, base + std::chrono::seconds(10 * i));
        EXPECT_EQ(text("player-pos"), DateText::clock(*screen()->seekTarget));
    }
    const auto target = *screen()->seekTarget;
    EXPECT_EQ(target, base + 30s);
    EXPECT_TRUE(screen()->osdVisible);   // a step shows the controls with the bar focused
    EXPECT_EQ(focused(), QStringLiteral("bar"));
    t->pump(400ms);                      // 600 ms after the last press: nothing sought yet
    EXPECT_TRUE(screen()->seekTarget);
    EXPECT_LT(screen()->_pos(), base + 5s);
    t->pump(100ms);
    ASSERT_TRUE(until([&] { return !screen()->seekTarget && screen()->_pos() >= target; }));
    EXPECT_LT(screen()->_pos(), target + 2s);
    // At the start a step back stops at zero.
    screen()->_nudge(-600);
    EXPECT_EQ(*screen()->seekTarget, 0ms);
}

TEST_F(PlayerTest, TheAudioSheetChoosesATrackAndTheSubtitleSheetDrawsTheChosenLine) {
    open(movie(5'000));
    // The tracks are chosen once the film runs, as a viewer does: the engine (libmpv 0.35) can
    // leave a short film, read whole into its cache, standing still for good when its audio
    // track changes while it still seeks to the start point.
    ASSERT_TRUE(readyAt(5'500ms));
    ASSERT_TRUE(until([&] { return screen()->p()->state().tracks.audio.size() == 4; }));

    // The controls hide after 5 s of play, which the real-time waits can outlast on a busy
    // machine: they are shown again before each tap, as a viewer would.
    screen()->_showOsd();
    t->pump(200ms);
    t->tap(ui::Finder::byKey(ui::Key(QStringLiteral("player-audio"))));
    ASSERT_TRUE(until([&] { return shown("track-heading"); }));
    t->pump(300ms);
    EXPECT_EQ(text("track-heading"), QStringLiteral("Audio"));
    const QStringList audio{text("track-0"), text("track-1")};
    EXPECT_TRUE(audio[0].contains(QStringLiteral("English"))) << audio[0].toStdString();
    EXPECT_TRUE(audio[1].contains(QStringLiteral("Portuguese")) || audio[1].contains(QStringLiteral("Português"))) << audio[1].toStdString();
    EXPECT_EQ(focused().isEmpty(), false);
    t->press(LogicalKey::arrowDown);
    t->press(LogicalKey::enter);
    t->pump(300ms);
    const QString portuguese = screen()->p()->state().tracks.audio[3].id;
    ASSERT_TRUE(until([&] { return screen()->p()->state().track.audio.id == portuguese; }));
    EXPECT_FALSE(screen()->tracksOpen);

    screen()->_showOsd();
    t->pump(200ms);
    t->tap(ui::Finder::byKey(ui::Key(QStringLiteral("player-subtitles"))));
    ASSERT_TRUE(until([&] { return shown("track-heading"); }));
    t->pump(300ms);
    EXPECT_EQ(text("track-0"), QStringLiteral("Off"));
    EXPECT_TRUE(text("track-1").contains(QStringLiteral("orced"))) << text("track-1").toStdString();
    EXPECT_FALSE(text("track-2").contains(QStringLiteral("orced"))) << text("track-2").toStdString();
    t->tap(ui::Finder::byKey(ui::Key(QStringLiteral("track-2"))));
    ASSERT_GE(screen()->p()->state().tracks.subtitle.size(), 4u);  // automatic, off, forced, plain
    const QString plain = screen()->p()->state().tracks.subtitle[3].id;
    ASSERT_TRUE(until([&] { return screen()->p()->state().track.subtitle.id == plain; }))
        << "chosen " << screen()->p()->state().track.subtitle.id.toStdString() << ", wanted " << plain.toStdString();
    EXPECT_TRUE(until([&] { return t->count(ui::Finder::byText(QStringLiteral("Plain subtitle line"))) > 0; }))
        << "at " << screen()->_pos().count() << " ms, the engine's line: '" << screen()->p()->state().subtitleText.toStdString() << "'"
        << ", playing " << screen()->p()->state().playing << ", buffering " << screen()->p()->state().buffering << [&] {
               std::string out;
               for (const char* name : {"seeking", "paused-for-cache", "vo-configured", "aid", "sid"})
                   out += std::string(", ") + name + " " + testing_support::await(screen()->p()->mpv()->getMpvProperty(QString::fromLatin1(name))).toStdString();
               return out;
           }();
}

TEST_F(PlayerTest, TheEndOfAnEpisodeOpensTheNextInThePageAndWritesItsEntry) {
    const QString ep2 = server->url(QStringLiteral("ep2.mkv"));
    PlayRequest second{.kind = "episode", .id = "e2", .title = "Dark", .url = ep2, .subtitle = "S1 E2 · Lies",
                       .img = "", .posMs = 0, .seriesId = "s9", .ask = false, .next = {}};
    PlayRequest first{.kind = "episode", .id = "e1", .title = "Dark", .url = server->url(QStringLiteral("ep1.mkv")),
                      .subtitle = "S1 E1 · Secrets", .img = "", .posMs = 7'000, .seriesId = "s9", .ask = false,
                      .next = [second] { return std::optional<PlayRequest>(second); }};
    open(first);
    ASSERT_TRUE(readyAt(7s));
    t->press(LogicalKey::escape);  // the controls hide: the card takes the focus
    ASSERT_TRUE(until([&] { return shown("next-up-card") && focused() == QStringLiteral("next-watch"); }));
    EXPECT_TRUE(text("next-countdown").startsWith(QStringLiteral("Next episode in "))) << text("next-countdown").toStdString();
    EXPECT_TRUE(t->count(ui::Finder::byText(QStringLiteral("S1 E2 · Lies"))) > 0);

    ASSERT_TRUE(until([&] { return screen()->req().id == QStringLiteral("e2"); }, 20s));
    EXPECT_EQ(depth(), 2);  // no page pushed
    ASSERT_TRUE(readyAt());
    settleWrites();
    const std::optional<EpisodeMark> mark = prefs->episodeMark(QStringLiteral("s9"), QStringLiteral("e1"));
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->done);
    const std::optional<WatchEntry> series = prefs->findSeries(QStringLiteral("s9"));
    ASSERT_TRUE(series);
    EXPECT_EQ(series->id, QStringLiteral("e2"));
}

TEST_F(PlayerTest, AStreamThatCannotOpenIsExplainedAndTryAgainOpensItAgain) {
    struct Case {
        const char* name;
        QString path;
        QString title;
    };
    const Case cases[] = {
        {"missing", QStringLiteral("missing.mkv"), QStringLiteral("This video could not be played")},
        {"screen limit", QStringLiteral("limit.mkv"), QStringLiteral("Screen limit reached. Another playback is using this account.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayRequest r = movie();
        r.url = server->url(c.path);
        open(r);
        ASSERT_TRUE(until([&] { return !screen()->lastError.isEmpty(); }));
        t->pump(4100ms);  // the error grace
        ASSERT_TRUE(until([&] { return screen()->errorTitle.has_value(); }, 10s));
        EXPECT_EQ(text("player-error-title"), c.title);
        EXPECT_FALSE(shown("player-spinner"));
        t->pump(100ms);
        EXPECT_EQ(focused(), QStringLiteral("retry"));
        const int seq = screen()->openSeq.current();
        t->press(LogicalKey::enter);  // Try again
        t->pump(100ms);
        EXPECT_EQ(screen()->openSeq.current(), seq + 1);
        EXPECT_FALSE(screen()->errorTitle);
        closeAll();
    }
    // Each failure reached the log once, from the player.
    int logged = 0;
    for (const AppLogEvent& e : log.events())
        if (e.kind == QLatin1String("player_error") && e.where == QLatin1String("player") && e.msg.startsWith(QLatin1String("play_error"))) ++logged;
    EXPECT_EQ(logged, 2);
}

TEST_F(PlayerTest, AStallAfterTheStartIsReopenedAtTheLastGoodPosition) {
    PlayRequest r = movie();
    r.url = server->url(QStringLiteral("stall.ts"));
    open(r);
    ASSERT_TRUE(readyAt(1s));
    ASSERT_TRUE(until([&] { return screen()->buffering; }, 20s));  // the stream stopped coming
    const auto good = screen()->lastGood;
    ASSERT_GT(good, 1s);
    t->pump(20s);  // the stall timer
    server->release();  // the reopen finds the stream flowing again
    ASSERT_TRUE(until([&] { return screen()->reopens == 1; }));
    EXPECT_EQ(screen()->openStartMs, good.count());
    EXPECT_EQ(t->count(ui::Finder::byText(QStringLiteral("Reconnecting… (attempt 1)"))), 1);
    ASSERT_TRUE(readyAt(good));
    EXPECT_FALSE(screen()->errorTitle);
    bool logged = false;
    for (const AppLogEvent& e : log.events()) logged = logged || e.msg == QLatin1String("stall: reopen 1");
    EXPECT_TRUE(logged);
}

TEST_F(PlayerTest, TheResolutionSheetOffersEachHeightAndThePillNamesTheChoice) {
    PlayRequest r = movie();
    r.url = server->url(QStringLiteral("master.m3u8"));
    open(r);
    ASSERT_TRUE(readyAt());
    ASSERT_TRUE(until([&] { return shown("player-resolution"); }));
    EXPECT_EQ(t->count(ui::Finder::byText(QStringLiteral("Auto"))), 1);
    t->tap(ui::Finder::byKey(ui::Key(QStringLiteral("player-resolution"))));
    ASSERT_TRUE(until([&] { return shown("track-heading"); }));
    t->pump(300ms);
    EXPECT_EQ(text("track-heading"), QStringLiteral("Resolution"));
    EXPECT_EQ(text("track-0"), QStringLiteral("Automatic (adjusts to your connection)"));
    EXPECT_EQ(text("track-1"), QStringLiteral("240p"));
    EXPECT_EQ(text("track-2"), QStringLiteral("120p"));
    t->tap(ui::Finder::byKey(ui::Key(QStringLiteral("track-2"))));
    t->pump(400ms);  // the sheet slides away
    EXPECT_FALSE(shown("track-heading"));
    QString low;
    for (const TrackInfo& v : screen()->p()->state().tracks.video)
        if (v.height == 120) low = v.id;
    ASSERT_TRUE(until([&] { return screen()->p()->state().track.video.id == low; }));
    ASSERT_TRUE(until([&] { return text("player-resolution") == QStringLiteral("120p"); }, 5s)) << text("player-resolution").toStdString();
}

TEST_F(PlayerTest, GoingToTheBackgroundSavesAndPausesAndTheReturnShowsThePausedControls) {
    open(movie(12'000));
    ASSERT_TRUE(readyAt(12s));
    ASSERT_TRUE(until([&] { return screen()->playing; }));
    t->press(LogicalKey::escape);
    t->pump(400ms);
    ASSERT_FALSE(screen()->osdVisible);
    t->sendLifecycle(ui::AppLifecycleState::hidden);
    ASSERT_TRUE(until([&] { return !screen()->p()->state().playing; }));
    settleWrites();
    const std::optional<WatchEntry> saved = prefs->findHistory(QStringLiteral("movie"), QStringLiteral("301"));
    ASSERT_TRUE(saved);
    EXPECT_GE(saved->posMs, 12'000);
    t->sendLifecycle(ui::AppLifecycleState::resumed);
    t->pump(50ms);
    EXPECT_TRUE(screen()->osdVisible);
    EXPECT_EQ(focused(), QStringLiteral("play"));
    t->pump(6s);  // paused: the controls stay
    run(300ms);
    EXPECT_TRUE(screen()->osdVisible);
    EXPECT_FALSE(screen()->p()->state().playing);
}

TEST(PlayerSeekTarget, StaysBetweenTheStartAndTwoSecondsBeforeTheEnd) {
    using player_screen::detail::clampTarget;
    struct Case {
        std::chrono::milliseconds target, duration, want;
    };
    const Case cases[] = {
        {-5s, 40min, 0ms},
        {10s, 40min, 10s},
        {40min, 40min, 40min - 2s},
        {39min + 59s, 40min, 40min - 2s},
        {1s, 1500ms, 0ms},  // under 2 s long: no room before the last 2 s
        {0ms, 0ms, 0ms},
    };
    for (const Case& c : cases) EXPECT_EQ(clampTarget(c.target, c.duration), c.want) << c.target.count() << " in " << c.duration.count();
}


TEST_F(PlayerTest, WithTheControlsShownArrowsMoveTheFocusWhileMediaKeysAlwaysAct) {
    open(movie(3'000));
    ASSERT_TRUE(readyAt(3s));
    ASSERT_TRUE(until([&] { return screen()->playing; }));
    t->pump(50ms);
    ASSERT_TRUE(screen()->osdVisible);
    ASSERT_EQ(focused(), QStringLiteral("play"));
    t->press(LogicalKey::arrowRight);
    t->pump(50ms);
    EXPECT_FALSE(screen()->seekTarget);  // no seek: the focus moved on
    EXPECT_NE(focused(), QStringLiteral("play"));
    t->press(LogicalKey::mediaPause);
    ASSERT_TRUE(until([&] { return !screen()->p()->state().playing; }));
    t->pump(6s);  // paused: the controls stay
    EXPECT_TRUE(screen()->osdVisible);
    const auto at = screen()->_pos();
    t->press(LogicalKey::mediaFastForward);
    ASSERT_TRUE(screen()->seekTarget);
    EXPECT_EQ(*screen()->seekTarget, at + 30s);
    t->press(LogicalKey::mediaPlayPause);
    t->pump(700ms);  // the seek waits 650 ms for more steps
    ASSERT_TRUE(until([&] { return screen()->playing && !screen()->seekTarget && screen()->_pos() >= at + 30s; }));
    t->pump(5100ms);  // playing: the controls hide after 5 s
    EXPECT_FALSE(screen()->osdVisible);
    EXPECT_EQ(focused(), QStringLiteral("player"));
}

TEST_F(PlayerTest, BackDeclinesTheNextEpisodeCardAndTheEndThenClosesThePage) {
    PlayRequest second{.kind = "episode", .id = "e2", .title = "Dark", .url = server->url(QStringLiteral("ep2.mkv")),
                       .subtitle = "", .img = "", .posMs = 0, .seriesId = "s9", .ask = false, .next = {}};
    PlayRequest first{.kind = "episode", .id = "e1", .title = "Dark", .url = server->url(QStringLiteral("ep1.mkv")),
                      .subtitle = "S1 E1", .img = "", .posMs = 8'000, .seriesId = "s9", .ask = false,
                      .next = [second] { return std::optional<PlayRequest>(second); }};
    open(first);
    ASSERT_TRUE(readyAt(8s));
    t->press(LogicalKey::escape);  // hides the controls
    t->pump(400ms);
    ASSERT_TRUE(until([&] { return shown("next-up-card"); }));
    EXPECT_TRUE(t->count(ui::Finder::byText(QStringLiteral("Dark"))) > 0);  // no subtitle: the title
    t->press(LogicalKey::escape);  // declines the card, keeps playing
    t->pump(400ms);
    EXPECT_TRUE(screen()->nextDeclined);
    EXPECT_FALSE(shown("next-up-card"));
    EXPECT_EQ(depth(), 2);
    ASSERT_TRUE(until([&] { return depth() == 1; }, 15s));  // the end closes the page
    settleWrites();
    const std::optional<EpisodeMark> mark = prefs->episodeMark(QStringLiteral("s9"), QStringLiteral("e1"));
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->done);
}

TEST_F(PlayerTest, TheFitCyclesThroughItsThreeValuesAndIsStoredEachTime) {
    open(movie(1'000));
    ASSERT_TRUE(readyAt());
    const struct {
        VideoFit fit;
        const char* label;
    } steps[] = {{VideoFit::zoom, "Zoom"}, {VideoFit::stretch, "Stretch"}, {VideoFit::original, "Original"}};
    for (const auto& s : steps) {
        t->tap(ui::Finder::byKey(ui::Key(QStringLiteral("player-fit"))));
        t->pump(200ms);
        EXPECT_EQ(prefs->videoFit(), s.fit);
        EXPECT_EQ(text("player-fit"), QString::fromLatin1(s.label));
    }
}

TEST_F(PlayerTest, ANarrowWindowPutsTheTransportAndThePillsOnTwoRows) {
    open(movie(1'000));
    ASSERT_TRUE(readyAt());
    struct Case {
        QSizeF window;
        bool twoRows;
    };
    for (const Case& c : {Case{{1920, 1080}, false}, Case{{1280, 720}, false}, Case{{590, 332}, true}}) {
        SCOPED_TRACE(c.window.width());
        t->setSize(c.window);
        t->pump(300ms);
        const QRectF play = t->rect(ui::Finder::byKey(ui::Key(QStringLiteral("player-play"))));
        const QRectF audio = t->rect(ui::Finder::byKey(ui::Key(QStringLiteral("player-audio"))));
        EXPECT_EQ(audio.top() > play.bottom(), c.twoRows);
        if (!c.twoRows) {
            EXPECT_GT(audio.left(), play.right());
        }
    }
}

TEST_F(PlayerTest, AnOpenThatNeverStartsFailsAfterThirtySeconds) {
    PlayRequest r = movie();
    r.kind = "catchup";  // never probed for the screen limit
    r.id = "";
    r.url = server->url(QStringLiteral("hang.ts"));
    open(r);
    run(300ms);
    t->pump(29s);
    EXPECT_FALSE(screen()->errorTitle) << screen()->lastError.toStdString();
    EXPECT_TRUE(shown("player-spinner"));
    t->pump(1100ms);
    ASSERT_TRUE(until([&] { return screen()->errorTitle.has_value(); }));
    EXPECT_EQ(text("player-error-title"), QStringLiteral("This video could not be played"));
    EXPECT_FALSE(shown("player-error-hint"));  // connectivity unknown: no hint
    bool logged = false;
    for (const AppLogEvent& e : log.events()) logged = logged || (e.msg.startsWith(QLatin1String("play_error")) && e.msg.contains(QLatin1String("timeout")));
    EXPECT_TRUE(logged);
    t->press(LogicalKey::arrowRight);  // to Back
    t->pump(100ms);
    t->press(LogicalKey::enter);
    t->pump(400ms);
    EXPECT_EQ(depth(), 1);
    EXPECT_FALSE(prefs->findHistory(QStringLiteral("catchup"), QString()));
}

TEST_F(PlayerTest, TheNextEpisodesEntryTakesItsMarkItsUnfinishedEntryOrTheStart) {
    PlayRequest r = movie();
    r.url = server->url(QStringLiteral("hang.ts"));
    open(r);
    ASSERT_NE(screen(), nullptr);
    const PlayRequest next{.kind = "episode", .id = "e2", .title = "Dark", .url = "", .subtitle = "S1 E2",
                           .img = "", .posMs = 0, .seriesId = "s9", .ask = false, .next = {}};
    struct Case {
        const char* name;
        std::optional<EpisodeMark> mark;            // stored for e2 first
        std::optional<qint64> historyPos;           // an e2 history entry of 60 s first
        qint64 wantPos, wantDur;
    };
    const Case cases[] = {
        {"a resumable mark", EpisodeMark{.posMs = 30'000, .durMs = 60'000, .done = false}, std::nullopt, 30'000, 60'000},
        {"an unfinished entry", std::nullopt, 20'000, 20'000, 60'000},
        {"a finished mark and nothing else", EpisodeMark{.posMs = 0, .durMs = 60'000, .done = true}, std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testing_support::await(prefs->clearPlaybackHistory()));
        if (c.mark) {
            ASSERT_TRUE(testing_support::await(prefs->saveEpisodeMark("s9", "e2", c.mark->done, c.mark->durMs, c.mark->posMs)));
        }
        if (c.historyPos) {
            ASSERT_TRUE(testing_support::await(prefs->saveHistory(WatchEntry{.kind = "episode", .id = "e2", .seriesId = "s9", .title = "Dark",
                                                                              .subtitle = "S1 E2", .img = "", .posMs = *c.historyPos,
                                                                              .durMs = 60'000, .ts = 0})));
        }
        screen()->_writeUpNext(*session, next);
        settleWrites();
        const std::optional<WatchEntry> entry = prefs->findSeries(QStringLiteral("s9"));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->id, QStringLiteral("e2"));
        EXPECT_EQ(entry->posMs, c.wantPos);
        EXPECT_EQ(entry->durMs, c.wantDur);
    }
}

// A saved position at or past the end of a film (a shorter copy on the server, a position saved
// from another cut) opens at the end: the film ends at once, counts as watched and the page
// closes. On a busy program the engine reports the end together with the first position, and
// in either order: the end must count even when it arrives before the first position.
TEST_F(PlayerTest, AFilmOpenedAtOrPastItsEndEndsAndCountsAsWatchedEveryTime) {
    struct Case {
        const char* name;
        const char* path;
        qint64 posMs;
        bool held;  // the program's thread is held while the file opens
        bool warm = false;  // warmed up ahead (as the details page does) and taken over
    };
    const Case cases[] = {
        {"past the end", "film.mkv", 60'000, false},
        {"far past the end of a transport stream", "film.ts", 600'000, false},
        {"at its last frame", "ep1.mkv", 11'990, false},
        {"past the end, on a busy program", "film.mkv", 60'000, true},
        {"far past the end, on a busy program", "ep1.mkv", 600'000, true},
        {"at the end of a transport stream, on a busy program", "film.ts", 40'000, true},
        // The warm player has told its position (and its end) before the page listens.
        {"warmed up at its last frame", "film.mkv", 39'990, false, true},
        {"warmed up past the end", "film.mkv", 60'000, false, true},
        {"warmed up far past the end", "film.mkv", 600'000, false, true},
    };
    bool held = false;
    std::vector<media::Subscription> holds;
    playback::detail::setPlayerFactory([&] {
        auto player = std::make_shared<MediaPlayer>();
        async::start(player->mpv()->setMpvProperty(QStringLiteral("ao"), QStringLiteral("null")));
        if (held) {
            // Once the tracks are known, the thread stops for a while: the engine meanwhile
            // plays to the end, and its changes are read afterwards in one batch.
            holds.push_back(player->stream().tracks.listen([once = std::make_shared<bool>(false)](const TrackList& l) {
                if (l.video.empty() || std::exchange(*once, true)) return;
                std::this_thread::sleep_for(1500ms);
            }));
        }
        return player;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        held = c.held;
        ASSERT_TRUE(testing_support::await(prefs->saveHistory(WatchEntry{.kind = "movie", .id = "301", .seriesId = "", .title = "Heat",
                                                                          .subtitle = "", .img = "", .posMs = 20'000, .durMs = 40'000, .ts = 0})));
        PlayRequest r = movie(c.posMs);
        r.url = server->url(QString::fromLatin1(c.path));
        if (c.warm) {
            async::start(VodWarm::preload(r.url, c.posMs, prefs->videoMode(), {}));
            ASSERT_TRUE(until([&] { return VodWarm::current && VodWarm::current->ready.done(); }, 20s)) << "the warm-up never opened";
        }
        open(r);
        EXPECT_TRUE(until([&] { return depth() == 1; }, 20s)) << "the film never ended";
        EXPECT_EQ(opened, 1);
        settleWrites();
        EXPECT_FALSE(prefs->findHistory(QStringLiteral("movie"), QStringLiteral("301"))) << "a watched film leaves the history";
        closeAll();
        opened = 0;
        holds.clear();
    }
}


// A film whose provider never answers, opened cold or from the warm player a details screen
// prepared (whose open was taken long before the stream answers): the spinner shows from the
// page's first frame until the open gives up, never a black picture that looks paused.
TEST_F(PlayerTest, WhileTheOpenIsUnderWayTheSpinnerShowsFromTheFirstFrame) {
    for (const bool warm : {false, true}) {
        SCOPED_TRACE(warm ? "warm" : "cold");
        PlayRequest r = movie();
        r.kind = "catchup";  // never probed for the screen limit
        r.id = "";
        r.url = server->url(QStringLiteral("hang.ts"));
        std::shared_ptr<MediaPlayer> warmPlayer;
        if (warm) {
            async::start(VodWarm::preload(r.url, 0, prefs->videoMode(), {}));
            ASSERT_TRUE(until([&] { return VodWarm::current && VodWarm::current->ready.done(); }, 20s)) << "the warm-up never opened";
            warmPlayer = VodWarm::current->player;
        }
        ui::Element* home = t->element(ui::Finder::byKey(ui::Key(QStringLiteral("home"))));
        ASSERT_NE(home, nullptr);
        async::start(nav::openPlayer(*home, r));
        t->pump();
        ASSERT_TRUE(screen());
        EXPECT_TRUE(shown("player-spinner")) << "the first frame";
        // The warm player is taken over (or the stream opened) and the engine waits on a
        // provider that says nothing.
        run(1500ms);
        if (warm) {
            EXPECT_EQ(screen()->_p, warmPlayer);
        }
        for (int i = 1; i <= 29; ++i) {
            t->pump(1s);
            ASSERT_FALSE(screen()->errorTitle) << i;
            ASSERT_TRUE(shown("player-spinner")) << "after " << i << " s";
        }
        EXPECT_EQ(text("player-pos"), QStringLiteral("--:--"));
        t->pump(1100ms);
        ASSERT_TRUE(until([&] { return screen()->errorTitle.has_value(); }));
        EXPECT_FALSE(shown("player-spinner"));
        closeAll();
    }
}

// The engine refuses the page's video output (its one render context is taken already): the
// page shows its own playback error, no exception leaves its build, and the log says why.
TEST_F(PlayerTest, AVideoOutputThatCannotBeMadeEndsOnThePlaybackError) {
    TakenOutputs taken;
    open(movie());
    ASSERT_TRUE(screen());
    ASSERT_TRUE(until([&] { return screen()->lastError.contains(QStringLiteral("video output")); }));
    t->pump(4100ms);  // the error grace
    ASSERT_TRUE(until([&] { return screen()->errorTitle.has_value(); }, 10s));
    EXPECT_EQ(text("player-error-title"), QStringLiteral("This video could not be played"));
    EXPECT_FALSE(screen()->ready);
    bool logged = false;
    for (const AppLogEvent& e : log.events())
        logged = logged || (e.where == QLatin1String("player") && e.msg.startsWith(QLatin1String("play_error")) &&
                            e.msg.contains(QLatin1String("video output")));
    EXPECT_TRUE(logged);
    closeAll();
}

// The page's toasts stand above its controls while these show, never over the transport
// buttons or the pills, and go back to the bottom when the controls hide; in the one-row and
// the two-row arrangement.
TEST_F(PlayerTest, AToastStandsAboveTheControlsWhileTheyShow) {
    PlayRequest r = movie(1'000);
    r.url = server->url(QStringLiteral("ep1.mkv"));  // no subtitles
    open(r);
    ASSERT_TRUE(readyAt());
    for (const QSizeF window : {QSizeF(1920, 1080), QSizeF(1280, 720), QSizeF(590, 332)}) {
        SCOPED_TRACE(window.width());
        t->setSize(window);
        t->pump(300ms);
        screen()->_showOsd();
        t->pump(200ms);
        t->tap(ui::Finder::byKey(ui::Key(QStringLiteral("player-subtitles"))));
        ASSERT_TRUE(until([&] { return shown("toast"); }));
        t->pump(200ms);
        EXPECT_EQ(t->texts(ui::Finder::byKey(ui::Key(QStringLiteral("toast")))).value(0), QStringLiteral("This video has no subtitles."));
        const QRectF toast = t->rect(ui::Finder::byKey(ui::Key(QStringLiteral("toast"))));
        const QRectF times = t->rect(ui::Finder::byKey(ui::Key(QStringLiteral("player-pos"))));
        ASSERT_TRUE(screen()->osdVisible);
        EXPECT_LE(toast.bottom(), times.top()) << "the toast covers the controls";
        for (const char* control : {"player-play", "player-back30", "player-fwd30", "player-subtitles", "player-audio", "player-fit"})
            EXPECT_FALSE(toast.intersects(t->rect(ui::Finder::byKey(ui::Key(QString::fromLatin1(control)))))) << control;
        // Hidden controls: the toast is back at the bottom of the page.
        screen()->_hideOsd();
        t->pump(200ms);
        ASSERT_TRUE(shown("toast"));
        EXPECT_GT(t->rect(ui::Finder::byKey(ui::Key(QStringLiteral("toast")))).bottom(), times.bottom());
        t->pump(4s);  // the toast goes
    }
}
