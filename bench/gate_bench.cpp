// The gate screens at 1920 x 1080, measured on the real pages over a real session.
// bootFrames: the boot screen from its first frame: every frame of the opening logo's
//   animation (350 ms delay, 1.6 s) while the session ticks the five steps and "ready", so
//   that the bar moves and the ready line fades in (target under 8 ms each, aim 5).
//   The first iteration meets the process's cold caches (glyphs, icons) in the frame that
//   first shows the checklist.
// keyboardFocus: the on-screen keyboard on a television page; arrow keys walk its grid.
//   keyToFrame_ms is key-down plus the frame that shows the new focus (target under 4 ms);
//   worst_ms also takes every frame of the 90 ms face change.
#include "bench/ui_frame_timing.h"
#include "platform/async/async.h"
#include "support/app_root_page.h"
#include "ui/input/tv_keyboard.h"


using namespace std::chrono_literals;
using ui_bench::shortMode;
using ui_bench::threadMs;

namespace {

void bootFrames(benchmark::State& state) {
    ui_bench::FrameStats stats;
    const std::vector<std::pair<int, std::pair<QString, QString>>> ticks = {
        {20, {"server", "connected"}}, {40, {"live", "12480"}}, {60, {"movies", "38211"}},
        {80, {"series", "4120"}},      {100, {"cats", "1342"}}, {115, {"ready", "1"}}};
    for (auto _ : state) {
        state.PauseTiming();
        testing_support::AppRootPage app;
        app.t->setRoot(KrvApp{.session = app.session, .tv = false});  // the first frame builds the page
        state.ResumeTiming();
        for (int frame = 0; frame < 150; ++frame) {
            for (const auto& [at, step] : ticks)
                if (at == frame) {
                    app.session->steps[step.first] = step.second;
                    app.session->notifyListeners();
                }
            stats.add(ui_bench::timedFrame(*app.t));
        }
    }
    stats.report(state);
}
BENCHMARK(bootFrames)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 1 : 6);

void keyboardFocus(benchmark::State& state) {
    testing_support::AppRootPage app;
    app.session->_setPhase(Phase::home);
    app.show(true);
    ui::BuildContext* page = app.find(QStringLiteral("home"));
    async::start(tv_keyboard::showAppKeyboard(*page, QStringLiteral("nova"), false, false, QStringLiteral("Usuário")),
                 QStringLiteral("bench"));
    app.t->pumpAndSettle();
    using K = ui::LogicalKey;
    const std::vector<K> walk = {K::arrowRight, K::arrowRight, K::arrowDown, K::arrowDown, K::arrowRight, K::arrowDown,
                                 K::arrowLeft,  K::arrowUp,    K::arrowUp,   K::arrowLeft, K::arrowUp,    K::arrowLeft};
    ui_bench::FrameStats stats;
    double keyToFrame = 0;
    std::size_t step = 0;
    for (auto _ : state) {
        const K key = walk[step++ % walk.size()];
        const double start = threadMs();
        app.t->host().sendKey(ui::KeyEvent::down(key));
        const double first = threadMs() - start + ui_bench::timedFrame(*app.t);
        app.t->host().sendKey(ui::KeyEvent::up(key));
        keyToFrame = std::max(keyToFrame, first);
        stats.add(first);
        for (int i = 0; i < 30 && app.t->scheduler().frameRequested(); ++i) stats.add(ui_bench::timedFrame(*app.t));
    }
    stats.report(state);
    state.counters["keyToFrame_ms"] = keyToFrame;
}
BENCHMARK(keyboardFocus)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 4 : 96);

}  // namespace
