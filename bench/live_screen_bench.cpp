// The live page over a real session against the sample panel and provider on 127.0.0.1:
// opening the page on a list of 60,000 channels (grouping memo warm) to its first frame; a
// channel search over them after the debounce; a channel change to the first new video frame
// of a local live stream (real playback through libmpv); held zap keys for 3 s give one open.
// Also: the page open with the grouping memo cold, the grouping of 50,000 of the channels, and
// the arrow key held over a category of about 10,000 channels (each frame timed).
// KORVANE_BENCH_SHORT=1 uses 2,000 channels, KORVANE_BENCH_CHANNELS another count.
// KORVANE_BENCH_HOSTILE=1 puts every channel in one category, with hostile names (markup,
// control characters, right-to-left text, 10,000-character names) and plain-text guide
// titles; the frames of walking down the list and of full screen with the guide are timed.
#include "app/app_session.h"
#include "bench/ui_frame_timing.h"
#include "platform/store/store.h"
#include "platform/ui/focus_manager.h"
#include "platform/ui/navigator.h"
#include "platform/ui/tester.h"
#include "tools/sample-panel/sample_panel.h"
#include "tools/sample-provider/sample_provider.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/after_frame.h"
#include "ui/kit/content.h"
#include "ui/kit/krv_canvas.h"
#include "ui/kit/krv_env.h"
#include "ui/screens/live/live_screen.h"
#include "ui/shell/nav.h"
#include "ui/shell/session_scope.h"
#include "ui_frame_timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>

using namespace std::chrono_literals;
using live::detail::LiveScreenState;

namespace {

bool hostile() { return !qEnvironmentVariableIsEmpty("KORVANE_BENCH_HOSTILE"); }

struct World {
    QTemporaryDir dir;
    ManualClockScope clock;
    std::unique_ptr<sample_provider::Server> provider;
    std::unique_ptr<sample_panel::SamplePanel> panel;
    AppLog log;
    std::shared_ptr<AppPrefs> prefs;
    std::shared_ptr<AppSession> session;
    bool ok = false;

    // Pumps real events, moving virtual time by a millisecond per turn with a page, and by the
    // real time that passed without one (the session's time limits then hold as they would for
    // a catalogue that takes seconds to parse).
    bool until(const std::function<bool()>& pred, int realMs, ui::Tester* t = nullptr) {
        QElapsedTimer e;
        e.start();
        qint64 moved = 0;
        while (!pred()) {
            if (e.elapsed() > realMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (t) {
                t->pump(1ms);
            } else if (const qint64 now = e.elapsed(); now > moved) {
                clock.clock.advance(std::chrono::milliseconds(now - moved));
                moved = now;
            }
        }
        return true;
    }
    // Pumps real events, virtual time following real time: the list of a large session takes
    // real seconds to download and read, and its time limits must see those seconds as they are.
    bool untilReal(const std::function<bool()>& pred, int realMs) {
        QElapsedTimer e;
        e.start();
        qint64 moved = 0;
        while (!pred()) {
            if (e.elapsed() > realMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const qint64 now = e.elapsed();
            clock.clock.advance(std::chrono::milliseconds(now - moved));
            moved = now;
        }
        return true;
    }

    World() {
        int channels = qEnvironmentVariableIsSet("KORVANE_BENCH_SHORT") ? 2000 : 60000;
        if (const int n = qEnvironmentVariableIntValue("KORVANE_BENCH_CHANNELS"); n > 0) channels = n;
        sample_provider::Options po;
        po.shape.live = channels;
        po.shape.vod = 10;
        po.shape.series = 4;
        po.shape.categories = 4;  // about 10,000 channels in each category of the 60,000
        po.shape.loose = false;
        if (hostile()) {
            po.shape.oneLiveCategory = true;
            po.shape.hostileNames = true;
            po.shape.plainGuide = true;
        }
        provider = std::make_unique<sample_provider::Server>(po);
        if (!provider->start() || provider->mediaDir().empty()) {
            std::fprintf(stderr, "provider or media missing\n");
            return;
        }
        provider->setShape(po.shape);  // generated now, not inside the first request's time limit
        sample_panel::Options o;
        o.provider = QString::fromStdString(provider->baseUrl());
        o.user = "user";
        o.pass = "pass";
        panel = std::make_unique<sample_panel::SamplePanel>(o);
        if (!panel->start()) return;
        qputenv("KORVANE_PANEL_BASES", panel->base().toUtf8());
        prefs = AppPrefs::create(std::make_unique<Store>(dir.filePath("prefs.sqlite")));
        session = AppSession::create(dir.filePath("lists"), log, PlatformInfo::current(), prefs);
        session->randomMinutes = [] { return 0; };
        async::start(session->start());
        QElapsedTimer opening;
        opening.start();
        ok = untilReal([&] { return session->phase == Phase::home && session->catalog; }, 120000);
        std::fprintf(stderr, "session with %d channels open in %lld ms\n", channels, opening.elapsed());
        if (!ok) std::fprintf(stderr, "session: phase %s, %s\n", qPrintable(phaseName(session->phase)), qPrintable(session->issueReason));
        if (ok) {
            std::size_t groups = 0;
            for (const auto& [cat, list] : session->liveBuild()->byCategory) groups += list.size();  // the grouping memo, warm
            std::fprintf(stderr, "%zu live streams, %zu channels\n", session->catalog->live.size(), groups);
        }
    }

    std::unique_ptr<ui::Tester> page() {
        auto t = std::make_unique<ui::Tester>(QSizeF(1920, 1080));
        TvKeys::install(false);
        auto& fm = t->host().focusManager();
        fm.setDefaultShortcuts(TvKeys::shortcutsFor());
        fm.defaultActions().merge(TvKeys::actions());
        ui::ViewPtr live = LiveScreen{.key = ui::Key("live")};
        t->setRoot(SessionScope{.session = session,
                                .child = AfterFrameScope{.child = KrvEnv{.child = KrvCanvas{.child = ui::Navigator{
                                                                              .key = TvKeys::rootNavigator(),
                                                                              .initialRoute = [live] { return nav::fadeRoute(live); },
                                                                              .observers = {&nav::pageRoutes()}}}}}});
        return t;
    }
};

World& world() {
    static World* w = new World();
    return *w;
}

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

LiveScreenState* stateOf(ui::Tester& t) { return t.state<LiveScreenState>(ui::Finder::byKey("live")); }

void BM_LiveOpenToFirstFrame(benchmark::State& state) {
    World& w = world();
    if (!w.ok) return state.SkipWithError("session");
    for (auto _ : state) {
        QElapsedTimer e;
        e.start();
        auto t = w.page();  // builds, lays out and paints the first frame
        state.SetIterationTime(double(e.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(stateOf(*t));
        t.reset();
        w.until([] { return false; }, 100);
    }
}
BENCHMARK(BM_LiveOpenToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same with the grouping memo cold: the page's first build groups the whole list.
void BM_LiveOpenToFirstFrameCold(benchmark::State& state) {
    World& w = world();
    if (!w.ok) return state.SkipWithError("session");
    for (auto _ : state) {
        w.session->liveBuildMemo.reset();
        w.session->liveBuildKey.reset();
        QElapsedTimer e;
        e.start();
        auto t = w.page();
        state.SetIterationTime(double(e.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(stateOf(*t));
        t.reset();
        w.until([] { return false; }, 100);
    }
    w.session->liveBuild();
}
BENCHMARK(BM_LiveOpenToFirstFrameCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The first grouping of 50,000 of the session's channels (its tags, grouping on).
void BM_LiveGrouping50k(benchmark::State& state) {
    World& w = world();
    if (!w.ok) return state.SkipWithError("session");
    const std::vector<LiveStream>& all = w.session->catalog->live;
    const std::vector<LiveStream> streams(all.begin(), all.begin() + std::ptrdiff_t(std::min<std::size_t>(all.size(), 50000)));
    const QStringList tags = w.session->qualityTags();
    // The grouping alone is timed: the session drops a build only when it makes the next one
    // (its own cost, counted apart as drop_ms).
    double dropMs = 0;
    for (auto _ : state) {
        QElapsedTimer e;
        e.start();
        std::optional<LiveBuild> build = LiveGroups::build(streams, tags, true);
        state.SetIterationTime(double(e.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(build->byStreamId.size());
        e.restart();
        build.reset();
        dropMs += double(e.nsecsElapsed()) / 1e6;
    }
    state.counters["streams"] = double(streams.size());
    state.counters["drop_ms"] = benchmark::Counter(dropMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LiveGrouping50k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The arrow key held down over the largest category: every frame timed on the interface
// thread (the worst is the hitch a viewer sees) and the channel rows alive counted.
void BM_LiveScrollHeldKey(benchmark::State& state) {
    World& w = world();
    if (!w.ok) return state.SkipWithError("session");
    auto t = w.page();
    LiveScreenState* s = stateOf(*t);
    QString largest;
    std::size_t most = 0;
    for (const auto& [cat, groups] : w.session->liveBuild()->byCategory)
        if (groups.size() > most && !content::isAdultCategory(w.session->catalog->liveCats, cat)) {
            most = groups.size();
            largest = cat;
        }
    // Chosen as the category item's activation chooses it: the focus debounce that the page's
    // first focused item armed is cancelled, so it does not choose that item again later.
    async::start(s->_selectCat(largest), QStringLiteral("bench: category"));
    for (int i = 0; i < 5; ++i) t->pump(16ms);
    s->_focusRow(s->shownChannels.front());
    for (int i = 0; i < 5; ++i) t->pump(16ms);
    auto focusedLabel = [&] {
        ui::FocusNode* f = t->host().focusManager().primaryFocus();
        return f ? f->debugLabel() : QString();
    };
    std::fprintf(stderr, "scroll: focus on %s\n", qPrintable(focusedLabel()));
    // A remote's key repeat comes every 30 ms or so: two frames per repeat.
    const int repeats = ui_bench::shortMode() ? 30 : int(std::min<std::size_t>(most, 10000)) - 1;
    ui_bench::FrameStats stats;
    int aliveMost = 0;
    for (auto _ : state) {
        t->keyDown(ui::LogicalKey::arrowDown);
        for (int i = 0; i < repeats; ++i) {
            t->keyRepeat(ui::LogicalKey::arrowDown);
            stats.add(ui_bench::timedFrame(*t));
            stats.add(ui_bench::timedFrame(*t));
            if (!focusedLabel().startsWith(QLatin1String("ch-"))) break;  // the focus left the rows
            int alive = 0;
            for (const auto& [key, node] : s->rowNodes) alive += node->attached();
            aliveMost = std::max(aliveMost, alive);
        }
        t->keyUp(ui::LogicalKey::arrowDown);
    }
    std::fprintf(stderr, "scroll: focus ended on %s\n", qPrintable(focusedLabel()));
    stats.report(state);
    state.counters["rows"] = double(most);
    state.counters["rows_alive_most"] = aliveMost;
    state.counters["row_nodes_kept"] = double(s->rowNodes.size());
    state.counters["scrolled_rows"] = s->channelScroll.offset() / live::detail::kRowPitch;
}
BENCHMARK(BM_LiveScrollHeldKey)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LiveChannelSearch(benchmark::State& state) {
    World& w = world();
    if (!w.ok) return state.SkipWithError("session");
    auto t = w.page();
    LiveScreenState* s = stateOf(*t);
    const std::vector<QString> queries{QStringLiteral("n"), QStringLiteral("ne"), QStringLiteral("new"), QStringLiteral("news 9")};
    std::size_t i = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        QElapsedTimer e;
        e.start();
        const double cpu0 = threadCpuMs();
        s->_runSearch(queries[i++ % queries.size()]);
        t->pump();  // the rebuild that lists the results
        cpuMs += threadCpuMs() - cpu0;
        state.SetIterationTime(double(e.nsecsElapsed()) / 1e9);
    }
    // The interface thread's own time per keystroke: on a loaded machine the wall time also
    // holds the time the thread waited for a core.
    state.counters["ui_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LiveChannelSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LiveChannelChangeToFirstFrame(benchmark::State& state) {
    World& w = world();
    if (!w.ok) return state.SkipWithError("session");
    auto t = w.page();
    LiveScreenState* s = stateOf(*t);
    if (!w.until([&] { return s->started && s->_vcMemo && s->_vcMemo->frameCount() > 0; }, 20000, t.get()))
        return state.SkipWithError("first channel never played");
    std::size_t next = 1;
    for (auto _ : state) {
        const LiveGroup g = s->shownChannels[next++ % s->shownChannels.size()];
        QElapsedTimer e;
        e.start();
        s->_play(g);
        quint64 frames = 0;
        const bool ok = w.until([&] {
            if (!s->started) {
                frames = s->_vcMemo->frameCount();
                return false;
            }
            return s->_vcMemo->frameCount() > frames;
        }, 10000, t.get());
        state.SetIterationTime(double(e.nsecsElapsed()) / 1e9);
        if (!ok) return state.SkipWithError("no frame");
    }
}
BENCHMARK(BM_LiveChannelChangeToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LiveHeldZapKeys(benchmark::State& state) {
    World& w = world();
    if (!w.ok) return state.SkipWithError("session");
    auto t = w.page();
    LiveScreenState* s = stateOf(*t);
    w.until([&] { return s->started; }, 20000, t.get());
    s->_enterFull();
    for (auto _ : state) {
        const int before = s->opens;
        t->keyDown(ui::LogicalKey::arrowUp);
        for (int i = 0; i < 100; ++i) {  // 3 s of key repeat at 30 ms
            t->keyRepeat(ui::LogicalKey::arrowUp);
            t->pump(30ms);
        }
        t->keyUp(ui::LogicalKey::arrowUp);
        w.until([&] { return s->opens > before; }, 3000, t.get());
        w.until([] { return false; }, 200, t.get());
        state.counters["opens"] = s->opens - before;
    }
}
BENCHMARK(BM_LiveHeldZapKeys)->Unit(benchmark::kMillisecond)->Iterations(1);

// Down through the channel list (past the long names) and into full screen with the guide:
// every frame's time, the worst the one a user would see as a hitch.
void BM_LiveListFrames(benchmark::State& state) {
    World& w = world();
    if (!w.ok) return state.SkipWithError("session");
    auto t = w.page();
    LiveScreenState* s = stateOf(*t);
    w.until([&] { return s->started; }, 20000, t.get());
    for (auto _ : state) {
        ui_bench::FrameStats stats;
        for (int i = 0; i < 30; ++i) {
            t->press(ui::LogicalKey::arrowDown);
            ui_bench::timeUntilSettled(*t, stats);
        }
        t->press(ui::LogicalKey::arrowRight);
        ui_bench::timeUntilSettled(*t, stats);
        t->press(ui::LogicalKey::enter);
        ui_bench::timeUntilSettled(*t, stats);
        t->press(ui::LogicalKey::escape);
        ui_bench::timeUntilSettled(*t, stats);
        stats.report(state);
    }
}
BENCHMARK(BM_LiveListFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
