/*
 * Gives each test a player page that plays films from a local server with real libmpv players,
 * over preferences and a session kept in a temporary directory. SetUp builds the stores, the
 * server and a widget tree with a keyed home route; open() then pushes the player page from that
 * route, and the helpers read its state, texts and focus. Two clocks are involved: pumping the
 * tester moves its virtual time, while playback needs real time, so waits on playback go through
 * until(), which advances both. TearDown closes the pages before it releases what they use.
 */
#pragma once
// The player screen over a real session, real libmpv players and the films of player_media.h: a page opened through the navigation as the program opens it, with the
// program's key layer, and helpers that let real playback run while the tester's frames and
// virtual timers are pumped.
#include "app/prefs.h"
#include "platform/media/media_player.h"
#include "platform/media/mpv_backend.h"
#include "platform/store/store.h"
#include "platform/ui/navigator.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"
#include "player_media.h"
#include "support/test_support.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/after_frame.h"
#include "ui/kit/krv_canvas.h"
#include "ui/kit/krv_env.h"
#include "ui/kit/strings.h"
#include "ui/player/playback.h"
#include "ui/screens/player/player_screen.h"
#include "ui/shell/nav.h"
#include "ui/shell/session_scope.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace player_fixture {

using namespace std::chrono_literals;
using State = player_screen::detail::PlayerScreenState;
using player_media::FilmServer;
using player_media::filmDir;

class PlayerTest : public ::testing::Test {
protected:
    // Declared first and therefore destroyed last, so the directory outlives the preferences and
    // session whose files lie in it.
    QTemporaryDir dir;
    AppLog log;
    std::shared_ptr<AppPrefs> prefs;
    std::shared_ptr<AppSession> session;
    std::unique_ptr<ui::Tester> t;
    std::unique_ptr<FilmServer> server;
    int opened = 0;  // pages opened and closed again

    void SetUp() override {
        ASSERT_FALSE(filmDir().isEmpty());
        qputenv("KORVANE_DATA_DIR", dir.path().toUtf8());
        Strings::lang().setValue(QStringLiteral("en"));
        // Every player made while the fixture is up gets mpv's null audio output, so the tests
        // need no sound device. It must be set before a page is opened, and TearDown clears it
        // again.
        playback::detail::setPlayerFactory([] {
            auto player = std::make_shared<MediaPlayer>();
            async::start(player->mpv()->setMpvProperty(QStringLiteral("ao"), QStringLiteral("null")));
            return player;
        });
        prefs = AppPrefs::create(std::make_unique<Store>(dir.filePath(QStringLiteral("prefs.sqlite"))));
        session = AppSession::create(dir.filePath(QStringLiteral("lists")), log, PlatformInfo::current(), prefs);
        server = std::make_unique<FilmServer>();
        t = std::make_unique<ui::Tester>(QSizeF(1920, 1080));
        TvKeys::install(false);
        TvKeys::resetForTests();
        auto& fm = t->host().focusManager();
        fm.setDefaultShortcuts(TvKeys::shortcutsFor());
        fm.defaultActions().merge(TvKeys::actions());
        ui::ViewPtr home = ui::keyed(QStringLiteral("home"), ui::SizedBox::expand());
        t->setRoot(SessionScope{.session = session,
                                .child = AfterFrameScope{.child = KrvEnv{.tv = false, .child = KrvCanvas{.child = ui::Navigator{
                                    .key = TvKeys::rootNavigator(),
                                    .initialRoute = [home] { return nav::fadeRoute(home); },
                                    .observers = {&nav::pageRoutes()}}}}}});
        t->pump(300ms);
    }
    // Runs even when the assertion at the top of SetUp has failed. The pages close first, while
    // the tree and session still exist; then the tree goes, and only then the fixture's hold on
    // the session it was given.
    void TearDown() override {
        closeAll();
        t.reset();
        session.reset();
        playback::detail::setPlayerFactory(nullptr);
        Strings::lang().setValue(QStringLiteral("pt"));
        qunsetenv("KORVANE_DATA_DIR");
    }
    void closeAll() {
        // There is no tester if SetUp stopped early.
        if (!t) return;
        if (auto* nav = TvKeys::rootNavigator().currentState<ui::NavigatorState>()) nav->popUntilFirst();
        t->pump(400ms);
        // The players are disposed in the background: let the engine finish.
        testing_support::pumpUntil([] { return false; }, 200ms);
    }

    ui::NavigatorState& navigator() { return *TvKeys::rootNavigator().currentState<ui::NavigatorState>(); }
    // Counts the active routes, home included: 1 with no page open, 2 with the player above it.
    int depth() {
        int n = 0;
        for (auto& r : navigator().routes()) n += r->isActive();
        return n;
    }
    QString film() const { return server->url(QStringLiteral("film.mkv")); }

    PlayRequest movie(qint64 posMs = 0, bool ask = false) const {
        return PlayRequest{.kind = "movie", .id = "301", .title = "Heat", .url = film(), .subtitle = "1995",
                           .img = "", .posMs = posMs, .seriesId = "", .ask = ask, .next = {}};
    }

    // Needs the home route in the tree, as its element is the starting point of the navigation.
    // The coroutine stays suspended while the page is open, so this returns with the page showing.
    // A failed assertion here ends only this function, not the calling test.
    void open(PlayRequest request) {
        ui::Element* home = t->element(ui::Finder::byKey(ui::Key(QStringLiteral("home"))));
        ASSERT_NE(home, nullptr);
        async::launch([this, home, request]() -> QCoro::Task<void> {
            co_await nav::openPlayer(*home, request);
            ++opened;
        });
        t->pump(300ms);
    }
    State* screen() { return t->state<State>(ui::Finder::byType<PlayerScreen>()); }

    // Lets real playback run while frames and due timers of the tester run, until pred holds.
    bool until(const std::function<bool()>& pred, std::chrono::milliseconds limit = 15s) {
        // A frame is pumped before each check, so pred sees the state after the latest rebuild.
        return testing_support::pumpUntil([&] {
            t->pump();
            return pred();
        }, limit);
    }
    // Real time passes with the tester's frames running.
    void run(std::chrono::milliseconds real) { until([] { return false; }, real); }
    // Ready alone is not enough: the position must also have reached atLeast, and the default of 1
    // ms rules out a film still at zero. The state is looked up anew on each pass, since the page
    // may appear or go while waiting.
    bool readyAt(std::chrono::milliseconds atLeast = 1ms, std::chrono::milliseconds limit = 15s) {
        return until([&] { return screen() && screen()->ready && screen()->_pos() >= atLeast; }, limit);
    }
    // Gives only the first text under the key. An empty result can also mean that the key is
    // absent; shown() tells the two apart.
    QString text(const char* key) {
        const QStringList texts = t->texts(ui::Finder::byKey(ui::Key(QString::fromLatin1(key))));
        return texts.isEmpty() ? QString() : texts.first();
    }
    bool shown(const char* key) { return t->count(ui::Finder::byKey(ui::Key(QString::fromLatin1(key)))) > 0; }
    QString focused() {
        ui::FocusNode* p = t->host().focusManager().primaryFocus();
        return p ? p->debugLabel() : QString();
    }
    // Lets the history queue write.
    void settleWrites() { until([&] { return prefs->historyQueueIdle(); }, 5s); }
};

}  // namespace player_fixture
