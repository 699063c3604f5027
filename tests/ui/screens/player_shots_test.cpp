// Pictures of the player screen's layers and states in both languages, for a look: written to
// the folder in KORVANE_PLAYER_SHOTS (skipped without it).
#include "player_fixture.h"

#include "ui/kit/error_texts.h"

using namespace std::chrono_literals;
using namespace player_fixture;
using ui::LogicalKey;

// Drives one player through a fixed run of states and saves a PNG of each, once per language. The
// test body sets the language, runs the sequence, then closes the player and clears the playback
// history for the next round. Steps build on each other: the saved history brings up the resume
// question, and pausing and playing carry over from one picture to the next. Assertions check that
// a state was reached and its file written, not how it looks.
class PlayerShots : public PlayerTest {
protected:
    QString out = qEnvironmentVariable("KORVANE_PLAYER_SHOTS");
    QString lang;
    void SetUp() override {
        if (out.isEmpty()) GTEST_SKIP() << "KORVANE_PLAYER_SHOTS names no folder";
        PlayerTest::SetUp();
        QDir().mkpath(out);
    }
    // Pumps 400 ms before capturing, so a state that must be caught early has that much time to
    // move on. With lang "en", "resume" becomes player-resume-en.png.
    void shot(const char* name) {
        t->pump(400ms);
        EXPECT_TRUE(t->savePng(out + QStringLiteral("/player-%1-%2.png").arg(QString::fromLatin1(name), lang)));
    }
    void pictures() {
        ASSERT_TRUE(testing_support::await(prefs->saveHistory(WatchEntry{.kind = "movie", .id = "301", .seriesId = "", .title = "Heat",
                                                                          .subtitle = "1995", .img = "", .posMs = 20'000, .durMs = 40'000, .ts = 0})));
        open(movie(0, true));
        ASSERT_TRUE(until([&] { return shown("resume-continue"); }));
        shot("resume");
        t->press(LogicalKey::enter);
        t->pump(300ms);
        ASSERT_TRUE(readyAt(21s));
        screen()->p()->pause();
        run(300ms);
        shot("controls");
        for (const char* pill : {"player-audio", "player-subtitles"}) {
            t->tap(ui::Finder::byKey(ui::Key(QString::fromLatin1(pill))));
            ASSERT_TRUE(until([&] { return shown("track-heading"); }));
            shot(pill);
            t->press(LogicalKey::escape);
            t->pump(500ms);
        }
        t->tap(ui::Finder::byKey(ui::Key(QStringLiteral("player-subtitles"))));
        ASSERT_TRUE(until([&] { return shown("track-heading"); }));
        t->pump(300ms);
        t->tap(ui::Finder::byKey(ui::Key(QStringLiteral("track-2"))));
        t->pump(400ms);
        // Playback has been paused since the controls picture, and the subtitle line is waited for
        // with it running again.
        screen()->p()->play();
        ASSERT_TRUE(until([&] { return t->count(ui::Finder::byText(QStringLiteral("Plain subtitle line"))) > 0; }));
        screen()->_hideOsd();
        shot("subtitle-line");
        screen()->_hideOsd();
        shot("hidden");
        // The error texts are put straight into the screen's state, so no real playback failure or
        // lost connection is needed.
        screen()->setState([&] {
            screen()->errorTitle = kit::playErrorTitle(false, false);
            screen()->errorHint = kit::playErrorHint(false);
        });
        shot("error-offline");
        screen()->setState([&] {
            screen()->errorTitle = kit::playErrorTitle(false, true);
            screen()->errorHint = kit::playErrorHint(true);
        });
        shot("error-online");
        closeAll();

        // Built before the first episode because that one's next callback captures it by value and
        // returns a copy.
        PlayRequest second{.kind = "episode", .id = "e2", .title = "Dark", .url = server->url("ep2.mkv"), .subtitle = "S1 E2 · Lies",
                           .img = "", .posMs = 0, .seriesId = "s9", .ask = false, .next = {}};
        PlayRequest first{.kind = "episode", .id = "e1", .title = "Dark", .url = server->url("ep1.mkv"), .subtitle = "S1 E1 · Secrets",
                          .img = "", .posMs = 6'000, .seriesId = "s9", .ask = false, .next = [second] { return std::optional<PlayRequest>(second); }};
        open(first);
        ASSERT_TRUE(readyAt(6s));
        screen()->_hideOsd();
        ASSERT_TRUE(until([&] { return shown("next-up-card"); }));
        shot("next-up");
        screen()->_showOsd();
        shot("next-up-controls");
        closeAll();

        PlayRequest hls = movie();
        hls.url = server->url("master.m3u8");
        open(hls);
        // Taken before the wait for the resolution button, as waiting first could let the opening
        // state pass.
        shot("opening");
        ASSERT_TRUE(until([&] { return shown("player-resolution"); }));
        t->tap(ui::Finder::byKey(ui::Key(QStringLiteral("player-resolution"))));
        ASSERT_TRUE(until([&] { return shown("track-heading"); }));
        shot("resolution");
        closeAll();
    }
};

TEST_F(PlayerShots, InBothLanguages) {
    for (const char* l : {"en", "pt"}) {
        lang = QString::fromLatin1(l);
        Strings::lang().setValue(lang);
        pictures();
        // A failed ASSERT inside pictures() returns only from that function, so the player it left
        // open is closed here before the next language.
        closeAll();
        ASSERT_TRUE(testing_support::await(prefs->clearPlaybackHistory()));
    }
}
