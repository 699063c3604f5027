// The films page at 1920 x 1080 over a real session and preference store, on 25,000 films in
// 30 categories.
// categoryChange: the activate key on another category to the frame that shows its grid
//   (target under 50 ms).
// gridScroll: the down key held in the poster grid (one repeat every 50 ms): every frame under
//   8 ms; cellsAlive counts the poster cards built at the end (the visible rows and one row of
//   margin at most).
#include "bench/ui_frame_timing.h"
#include "platform/async/async.h"
#include "support/app_root_page.h"
#include "ui/kit/poster_card.h"
#include "ui/shell/nav.h"


using ui_bench::shortMode;
using ui_bench::threadMs;

namespace {

constexpr int kFilms = 25'000, kCategories = 30;

std::shared_ptr<Catalog> catalogue() {
    auto c = std::make_shared<Catalog>();
    for (int k = 0; k < kCategories; ++k) c->vodCats.push_back({QString::number(k + 1), QStringLiteral("Category %1").arg(k + 1)});
    c->vod.reserve(kFilms);
    for (int i = 0; i < kFilms; ++i) {
        VodItem v;
        v.streamId = QString::number(i + 1);
        v.name = QStringLiteral("Film number %1 (%2)").arg(i).arg(1980 + i % 40);
        v.categoryId = QString::number(i % kCategories + 1);
        v.added = 1'600'000'000 + i;
        v.rating = QStringLiteral("7.%1").arg(i % 10);
        v.titleKey = titles::titleKey(v.name);
        c->vod.push_back(v);
    }
    return c;
}

struct Page {
    testing_support::AppRootPage app;
    explicit Page(std::shared_ptr<Catalog> catalog) {
        app.session->prefs->listScope = QStringLiteral("bench");
        app.session->catalog = std::move(catalog);
        app.session->_setPhase(Phase::home);
        app.show(true);
        async::start(nav::openVod(*app.find(QStringLiteral("home")), QStringLiteral("movie")), QStringLiteral("bench"));
        app.t->pumpAndSettle();
    }
    void key(ui::LogicalKey k) {
        app.t->host().sendKey(ui::KeyEvent::down(k));
        app.t->host().sendKey(ui::KeyEvent::up(k));
    }
};

void categoryChange(benchmark::State& state) {
    static const std::shared_ptr<Catalog> catalog = catalogue();
    Page p(catalog);
    double worst = 0;
    bool down = true;
    for (auto _ : state) {
        // The next entry, then its activation; only the activation is timed.
        state.PauseTiming();
        p.key(down ? ui::LogicalKey::arrowDown : ui::LogicalKey::arrowUp);
        down = !down;
        p.app.t->pump();
        state.ResumeTiming();
        const double start = threadMs();
        p.key(ui::LogicalKey::select);
        const double ms = threadMs() - start + ui_bench::timedFrame(*p.app.t);
        worst = std::max(worst, ms);
        state.PauseTiming();
        p.app.t->pumpAndSettle();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(categoryChange)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 2 : 30);

void gridScroll(benchmark::State& state) {
    static const std::shared_ptr<Catalog> catalog = catalogue();
    Page p(catalog);
    p.key(ui::LogicalKey::arrowRight);  // from the entries into the grid
    p.app.t->pumpAndSettle();
    ui_bench::FrameStats stats;
    p.app.t->host().sendKey(ui::KeyEvent::down(ui::LogicalKey::arrowDown));
    for (auto _ : state) {
        const double start = threadMs();
        p.app.t->host().sendKey(ui::KeyEvent::repeat(ui::LogicalKey::arrowDown));
        stats.add(threadMs() - start + ui_bench::timedFrame(*p.app.t));
        for (int i = 0; i < 2; ++i) stats.add(ui_bench::timedFrame(*p.app.t));
    }
    p.app.t->host().sendKey(ui::KeyEvent::up(ui::LogicalKey::arrowDown));
    stats.report(state);
    state.counters["cellsAlive"] = p.app.t->count(ui::Finder::byType<PosterCard>());
    state.counters["focused"] = p.app.focused().mid(7).toInt();
}
BENCHMARK(gridScroll)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 4 : 150);

}  // namespace
