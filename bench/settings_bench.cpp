// The settings page at 1920 x 1080 over a real session and preference store.
// openToFrame: from opening the page to its first frame (target under 50 ms).
// menuMove: an arrow key down or up the menu and the frame that shows the new item's panel
//   (target under 4 ms); worst_ms also takes the frames of the 120 ms face change.
// hideScroll: the hide panel with 2,000 categories, the down key held (one repeat every
//   50 ms): every frame under 8 ms.
#include "bench/ui_frame_timing.h"
#include "platform/async/async.h"
#include "support/app_root_page.h"
#include "ui/shell/nav.h"


using namespace std::chrono_literals;
using ui_bench::shortMode;
using ui_bench::threadMs;

namespace {

struct SettingsPage {
    testing_support::AppRootPage app;
    ui::BuildContext* home = nullptr;
    SettingsPage() {
        app.session->prefs->listScope = QStringLiteral("bench");
        app.session->_setPhase(Phase::home);
        app.show(true);
        home = app.find(QStringLiteral("home"));
    }
    void open() {
        async::start(nav::openSettings(*home), QStringLiteral("bench"));
        app.t->pumpAndSettle();
    }
};

void openToFrame(benchmark::State& state) {
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SettingsPage p;
        state.ResumeTiming();
        const double start = threadMs();
        async::start(nav::openSettings(*p.home), QStringLiteral("bench"));
        const double ms = threadMs() - start + ui_bench::timedFrame(*p.app.t);
        worst = std::max(worst, ms);
        state.PauseTiming();
        p.app.t->pumpAndSettle();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(openToFrame)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 1 : 12);

void keyWalk(benchmark::State& state, const std::vector<ui::LogicalKey>& walk, bool hold) {
    SettingsPage p;
    p.open();
    if (hold) {
        auto catalog = std::make_shared<Catalog>();
        for (int i = 0; i < 2000; ++i) {
            Category c;
            c.categoryId = QString::number(1000 + i);
            c.categoryName = QStringLiteral("Categoria %1 · canais").arg(i);
            catalog->liveCats.push_back(c);
        }
        p.app.session->catalog = catalog;
        p.app.press(ui::LogicalKey::arrowDown);
        p.app.press(ui::LogicalKey::arrowDown);
        p.app.press(ui::LogicalKey::enter);  // into the live hide panel
        p.app.t->pumpAndSettle();
    }
    ui_bench::FrameStats stats;
    double keyToFrame = 0;
    std::size_t step = 0;
    for (auto _ : state) {
        const ui::LogicalKey key = walk[step++ % walk.size()];
        const double start = threadMs();
        p.app.t->host().sendKey(ui::KeyEvent::down(key));
        const double first = threadMs() - start + ui_bench::timedFrame(*p.app.t);
        p.app.t->host().sendKey(ui::KeyEvent::up(key));
        keyToFrame = std::max(keyToFrame, first);
        stats.add(first);
        // Held: the next repeat comes 50 ms later, so about three frames run in between.
        for (int i = 0; i < (hold ? 2 : 30) && p.app.t->scheduler().frameRequested(); ++i) stats.add(ui_bench::timedFrame(*p.app.t));
    }
    stats.report(state);
    state.counters["keyToFrame_ms"] = keyToFrame;
    // The walk really ran in the list: the focused row's position in it.
    if (hold) state.counters["focusedRow"] = p.app.focused().mid(5).toInt() - 1000;
}

void menuMove(benchmark::State& state) {
    using K = ui::LogicalKey;
    keyWalk(state, {K::arrowDown, K::arrowDown, K::arrowDown, K::arrowDown, K::arrowDown, K::arrowUp, K::arrowUp, K::arrowUp, K::arrowUp, K::arrowUp}, false);
}
BENCHMARK(menuMove)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 4 : 100);

void hideScroll(benchmark::State& state) { keyWalk(state, {ui::LogicalKey::arrowDown}, true); }
BENCHMARK(hideScroll)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 4 : 400);

}  // namespace
