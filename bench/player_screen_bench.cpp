// The player screen with real playback through libmpv's software renderer, films served on
// 127.0.0.1: from a play request to the first frame (a new player, and the warm player a
// details screen preloaded), a 30 s seek to the next shown frame, the worst UI frame while the
// controls stand over a playing 1080p film, and the program's CPU use meanwhile and with the
// controls hidden.
#include "bench/ui_frame_timing.h"
#include "media/media_fixture.h"
#include "ui/screens/player_media.h"

#include "app/prefs.h"
#include "platform/media/mpv_backend.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "ui/kit/after_frame.h"
#include "ui/kit/krv_canvas.h"
#include "ui/player/playback.h"
#include "ui/player/vod_warm.h"
#include "ui/screens/player/player_screen.h"
#include "ui/shell/session_scope.h"

#include <QTemporaryDir>
#include <sys/resource.h>

using namespace std::chrono_literals;
using State = player_screen::detail::PlayerScreenState;

namespace {

// Times the player page in five benchmarks. Host owns the session and the tester, and its until()
// runs the event loop and the UI together, so each benchmark shows a page, waits for a condition
// and reads the clock. The first three hand wall time to the library through since(). The last two
// share playing1080p and report frame statistics and CPU counters instead. A Host has to outlive
// the measurement, because its destructor takes the page down and clears the player factory.
bool shortMode() { return ui_bench::shortMode(); }

// A session and a tester that show one player page at a time.
struct Host {
    // Members are destroyed in reverse order: declared first, the directory outlives the store and
    // the session that use files in it.
    QTemporaryDir dir;
    AppLog log;
    std::shared_ptr<AppPrefs> prefs = AppPrefs::create(std::make_unique<Store>(dir.filePath(QStringLiteral("prefs.sqlite"))));
    std::shared_ptr<AppSession> session = AppSession::create(dir.filePath(QStringLiteral("lists")), log, PlatformInfo::current(), prefs);
    // Declared last, so the page goes before the session it shows.
    ui::Tester t{QSizeF(1920, 1080)};

    Host() {
        playback::detail::setPlayerFactory([] {
            auto player = std::make_shared<MediaPlayer>();
            // mpv's null audio output drops the sound but keeps its timing, so films play at
            // normal speed without a sound device.
            async::start(player->mpv()->setMpvProperty(QStringLiteral("ao"), QStringLiteral("null")));
            return player;
        });
    }
    // The page goes first, while the factory is still installed.
    ~Host() {
        close();
        playback::detail::setPlayerFactory(nullptr);
    }
    void show(const QString& url, qint64 posMs = 0) {
        PlayRequest r{.kind = "movie", .id = "1", .title = "Film", .url = url, .subtitle = "", .img = "", .posMs = posMs,
                      .seriesId = "", .ask = false, .next = {}};
        t.setRoot(SessionScope{.session = session, .child = AfterFrameScope{.child = KrvCanvas{.child = PlayerScreen{.key = {}, .request = r}}}});
    }
    // Replaces the page with an empty box. It costs a fixed 100 ms, so callers take their time
    // before calling it.
    void close() {
        t.setRoot(ui::SizedBox{});
        // The condition never holds: this is a plain wait in which queued teardown work can run.
        testing_support::pumpUntil([] { return false; }, 100ms);
    }
    State* screen() { return t.state<State>(ui::Finder::byType<PlayerScreen>()); }
    // Pumps a UI frame before each check, so the condition sees the page's current state. False
    // means the limit passed first.
    bool until(const std::function<bool()>& pred, std::chrono::milliseconds limit = 20s) {
        return testing_support::pumpUntil([&] {
            t.pump();
            return pred();
        }, limit);
    }
    // Any frame at all counts, which suits a new player only; a warm one may have counted frames
    // before the page exists.
    bool firstFrame() {
        return until([&] { return screen() && screen()->vc() && screen()->vc()->frameCount() > 0; });
    }
};

// Seconds, the unit SetIterationTime takes.
double since(std::chrono::steady_clock::time_point t0) { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); }

void BM_RequestToFirstFrame(benchmark::State& state) {
    player_media::FilmServer server;
    Host host;
    for (auto _ : state) {
        // Started before show(), so building the page is part of the figure.
        const auto t0 = std::chrono::steady_clock::now();
        host.show(server.url(QStringLiteral("film.mkv")));
        if (!host.firstFrame()) {
            state.SkipWithError("no frame");
            break;
        }
        state.SetIterationTime(since(t0));
        host.close();
    }
}
BENCHMARK(BM_RequestToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 1 : 10);

void BM_WarmRequestToFirstFrame(benchmark::State& state) {
    player_media::FilmServer server;
    Host host;
    const QString url = server.url(QStringLiteral("film.mkv"));
    double playingAt = 0;
    for (auto _ : state) {
        state.PauseTiming();
        async::start(VodWarm::preload(url, 0, VideoMode::auto_, [](QString) {}));
        // Done only says that the opening has ended; the check below tells success from failure.
        host.until([&] { return VodWarm::current && VodWarm::current->ready.done(); });
        const auto warm = VodWarm::current;
        if (!warm || !warm->ready.value().value_or(false)) {
            state.SkipWithError("the warm player did not open");
            break;
        }
        // The baseline for this round: with 3 frames counted by now, only a count of 4 or more
        // ends the wait below.
        const quint64 before = warm->controller->frameCount();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        host.show(url);
        host.until([&] { return host.screen() && host.screen()->p()->state().playing; });
        // A time along the way, in seconds. The clock runs on, so the iteration time includes it.
        playingAt += since(t0);
        // The first frame drawn after the page took the warm player over and played it.
        if (!host.until([&] { return host.screen() && host.screen()->ready && warm->controller->frameCount() > before; })) {
            state.SkipWithError("no frame");
            break;
        }
        state.SetIterationTime(since(t0));
        state.PauseTiming();
        host.close();
        state.ResumeTiming();
    }
    // Seconds summed over the rounds become mean milliseconds: 0.5 s over 2 rounds gives 250. The
    // lower bound of 1 avoids dividing by zero.
    state.counters["playing_ms"] = 1000 * playingAt / std::max<double>(1, double(state.iterations()));
}
BENCHMARK(BM_WarmRequestToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 1 : 10);

void BM_Seek30sToNextFrame(benchmark::State& state) {
    player_media::FilmServer server;
    Host host;
    host.show(server.url(QStringLiteral("film.mkv")));
    if (!host.until([&] { return host.screen() && host.screen()->ready; })) {
        state.SkipWithError("not ready");
        return;
    }
    auto player = host.screen()->p();
    auto output = host.screen()->vc();
    bool forward = true;
    for (auto _ : state) {
        // Targets alternate between 32 s and 2 s, so after the first seek, which leaves from the
        // film's start, each one covers about 30 s, back and forth.
        const auto target = forward ? 32s : 2s;
        forward = !forward;
        const quint64 before = output->frameCount();
        const auto t0 = std::chrono::steady_clock::now();
        auto seeking = player->seek(target);
        testing_support::await(std::move(seeking));
        const bool shown = host.until([&] {
            // A higher count alone could come from a frame of the old position. Going back to 2 s,
            // a position still near 32 s is refused; only 2 s up to just under 4 s passes.
            const auto at = host.screen()->_pos();
            return output->frameCount() > before && at >= target && at < target + 2s;
        });
        if (!shown) {
            state.SkipWithError("no frame after the seek");
            break;
        }
        state.SetIterationTime(since(t0));
    }
}
BENCHMARK(BM_Seek30sToNextFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 1 : 10);

// A playing 1080p film, with the controls held up or hidden as after a few seconds without a
// key: every UI frame's CPU time with the frame upload, and the whole program's CPU use while
// it plays (software decoding and rendering).
void playing1080p(benchmark::State& state, bool controlsUp) {
    if (media_fixture::mediaDir().isEmpty()) {
        state.SkipWithError("ffmpeg could not make the media");
        return;
    }
    media_fixture::MediaServer server;
    Host host;
    host.show(server.url(QStringLiteral("hd/index.m3u8")));
    if (!host.until([&] { return host.screen() && host.screen()->ready; })) {
        state.SkipWithError("not ready");
        return;
    }
    auto output = host.screen()->vc();
    // Five waits of 20 ms, about 100 ms of pumped frames before anything is measured.
    for (int i = 0; i < 5; ++i) host.until([&] { return false; }, 20ms);
    // The controls hide 5 s of the page's clock after playing starts.
    if (!controlsUp && !host.until([&] {
            // Steps the page's clock by 100 ms per check, so the 5 s are reached in about 50
            // checks.
            host.t.pump(100ms);
            return !host.screen()->osdVisible;
        }, 20s)) {
        state.SkipWithError("the controls never hid");
        return;
    }
    ui_bench::FrameStats stats;
    // CPU and wall time start here, after opening and any wait for the controls to hide, so
    // neither is counted.
    rusage r0{};
    getrusage(RUSAGE_SELF, &r0);
    const auto wall0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const quint64 next = output->frameCount() + 1;
        // Waits without Host::until, which would draw UI frames itself; the new video frame is
        // then left for the timed frame below.
        if (!testing_support::pumpUntil([&] { return output->frameCount() >= next; }, 5s)) {
            state.SkipWithError("no video frames");
            break;
        }
        // Stops the hide timer on each round, or the controls would vanish partway through the
        // run.
        if (controlsUp) host.screen()->osdTimer.cancel();
        stats.add(ui_bench::timedFrame(host.t));
    }
    rusage r1{};
    getrusage(RUSAGE_SELF, &r1);
    // User plus system time in seconds: 1 s of user time and 500,000 µs of system time give 1.5.
    auto cpu = [](const rusage& r) { return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6; };
    stats.report(state);
    // Relative to one core and summed over all threads, so it can pass 100: 3 s of CPU in 2 s of
    // wall time is 150.
    state.counters["cpu_percent"] = 100.0 * (cpu(r1) - cpu(r0)) / std::max(since(wall0), 1e-6);
    // 1 or 0 at the end of the run, to confirm that the controls were in the state the benchmark
    // is about.
    state.counters["controls_shown"] = host.screen()->osdVisible;
}
void BM_ControlsOverVideoFrame(benchmark::State& state) { playing1080p(state, true); }
void BM_PlayingWithControlsHidden(benchmark::State& state) { playing1080p(state, false); }
BENCHMARK(BM_PlayingWithControlsHidden)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 3 : 60);
BENCHMARK(BM_ControlsOverVideoFrame)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 3 : 60);

}  // namespace
