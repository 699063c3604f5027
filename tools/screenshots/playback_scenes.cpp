// Scenes of the playback screens with real playback over the home scenes' sample provider:
// the film player opening a film whose provider does not answer (from the warm player a
// details page prepared), its toast over the shown controls, and the live page's full-screen
// display over a bright picture in each picture fit.
#include "tools/screenshots/scenes.h"

#include "app/app_session.h"
#include "app/prefs.h"
#include "platform/async/async.h"
#include "platform/ui/ui.h"
#include "sample_provider.h"
#include "ui/player/vod_warm.h"
#include "ui/screens/live/live_screen.h"
#include "ui/screens/player/player_screen.h"
#include "ui/shell/session_scope.h"

namespace shots {

namespace {

// The home page's session over its small catalogue, whose channels the provider plays.
std::shared_ptr<AppSession> playbackSession() {
    auto session = homeSession();
    session->catalog = homeCatalog(QString::fromStdString(provider().baseUrl()), false);
    session->phase = Phase::home;
    return session;
}

// The provider's film; one that never answers comes from its hanging stream address.
PlayRequest film(bool answering = true) {
    const QString url = QString::fromStdString(provider().baseUrl()) +
                        (answering ? QStringLiteral("/movie/user/pass/100.mp4") : QStringLiteral("/live/user/pass/1.ts"));
    return PlayRequest{.kind = "movie", .id = "100", .title = "Filme de exemplo 1", .url = url, .subtitle = "2010",
                       .img = "", .posMs = 0, .seriesId = "", .ask = false, .next = {}};
}

Scene playerScene(const QString& name, bool answering, std::function<void(ui::Tester&)> act) {
    return Scene{name,
                 [answering] {
                     provider().clearFaults();
                     if (!answering) {
                         provider().setFault("stream", sample_provider::Fault{.kind = sample_provider::Fault::hang});
                         // As a details page leaves it: the film warmed up ahead of the player.
                         async::start(VodWarm::preload(film(false).url, 0, playbackSession()->prefs->videoMode(), {}));
                     }
                     return ui::ViewPtr(
                         SessionScope{.session = playbackSession(), .child = PlayerScreen{.key = {}, .request = film(answering)}});
                 },
                 [act](ui::Tester& t, ui::BuildContext&) { act(t); }, playbackSession};
}

Scene liveScene(const QString& name, VideoFit fit) {
    return Scene{name,
                 [fit] {
                     provider().clearFaults();
                     playbackSession()->prefs->setVideoFit(fit);
                     return ui::ViewPtr(SessionScope{.session = playbackSession(), .child = LiveScreen{}});
                 },
                 [](ui::Tester& t, ui::BuildContext&) {
                     auto* live = t.state<live::detail::LiveScreenState>(ui::Finder::byType<LiveScreen>());
                     if (!live) return;
                     wait(t, 2500);  // the channel starts and its guide arrives
                     live->_enterFull();
                     // The brightest picture a channel can send, under the display.
                     async::start(live->_p->open(MediaSource{QStringLiteral("av://lavfi:color=c=white:size=1280x720:rate=25"), {}, {}}));
                     wait(t, 1500);
                     live->_showOsd();
                     t.pump(std::chrono::milliseconds(400));
                 },
                 playbackSession};
}

}  // namespace

std::vector<Scene> playbackScenes() {
    return {
        playerScene(QStringLiteral("player-opening"), false, [](ui::Tester& t) { wait(t, 2500); }),
        playerScene(QStringLiteral("player-toast"), true,
                    [](ui::Tester& t) {
                        wait(t, 2000);  // playing
                        auto* player = t.state<player_screen::detail::PlayerScreenState>(ui::Finder::byType<PlayerScreen>());
                        if (!player) return;
                        player->_showOsd();
                        t.pump(std::chrono::milliseconds(200));
                        t.tap(ui::Finder::byKey(ui::Key(QStringLiteral("player-subtitles"))));
                        t.pump(std::chrono::milliseconds(300));
                    }),
        liveScene(QStringLiteral("live-full-original"), VideoFit::original),
        liveScene(QStringLiteral("live-full-zoom"), VideoFit::zoom),
        liveScene(QStringLiteral("live-full-stretch"), VideoFit::stretch),
    };
}

}  // namespace shots
