// The details pages at 1920 x 1080 over a real session and preference store, on a list of
// 100,000 titles (films for the film page, series for the series page) in 40 categories, with
// versions of some titles: from the key press that opens a page to its first frame, before the
// provider's answer (target under 50 ms). The first frame computes the other versions and the
// similar titles over the whole list.
#include "bench/ui_frame_timing.h"
#include "platform/async/async.h"
#include "support/app_root_page.h"
#include "ui/shell/nav.h"


using ui_bench::shortMode;
using ui_bench::threadMs;

namespace {

constexpr int kTitles = 100'000;
const char* const kTags[] = {"", " 4K", " FHD", " [Dublado]", " LEG"};

QString nameOf(int i) { return QStringLiteral("Title %1%2 (%3)").arg(i / 5).arg(QString::fromLatin1(kTags[i % 5])).arg(1980 + i % 40); }

std::shared_ptr<Catalog> catalogue() {
    auto c = std::make_shared<Catalog>();
    for (int k = 0; k < 40; ++k) {
        c->vodCats.push_back({QString::number(k), QStringLiteral("Category %1").arg(k)});
        c->seriesCats.push_back({QString::number(k), QStringLiteral("Category %1").arg(k)});
    }
    c->vod.reserve(kTitles);
    c->series.reserve(kTitles);
    for (int i = 0; i < kTitles; ++i) {
        VodItem v;
        v.streamId = QString::number(i + 1);
        v.name = nameOf(i);
        v.categoryId = QString::number((i / 5) % 40);
        v.added = 1'600'000'000 + i;
        v.cast = QStringLiteral("Actor %1, Actor %2").arg(i % 97).arg(i % 89);
        v.director = QStringLiteral("Director %1").arg(i % 53);
        v.titleKey = titles::titleKey(v.name);
        v.year = titles::titleYear(v.name);
        c->vod.push_back(v);
        SeriesItem s;
        s.seriesId = v.streamId;
        s.name = v.name;
        s.categoryId = v.categoryId;
        s.added = v.added;
        s.cast = v.cast;
        s.director = v.director;
        s.titleKey = v.titleKey;
        s.year = v.year;
        c->series.push_back(s);
    }
    return c;
}

struct Page {
    testing_support::AppRootPage app;
    ui::BuildContext* home = nullptr;
    explicit Page(std::shared_ptr<Catalog> catalog) {
        app.session->prefs->listScope = QStringLiteral("bench");
        app.session->catalog = std::move(catalog);
        app.session->_setPhase(Phase::home);
        app.show(true);
        home = app.find(QStringLiteral("home"));
    }
};

template <typename Open>
void openToFrame(benchmark::State& state, Open open) {
    static const std::shared_ptr<Catalog> catalog = catalogue();
    double worst = 0;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Page p(catalog);
        state.ResumeTiming();
        const double start = threadMs();
        open(p, i++ * 7919 % kTitles);
        const double ms = threadMs() - start + ui_bench::timedFrame(*p.app.t);
        worst = std::max(worst, ms);
        state.PauseTiming();
        p.app.t->pumpAndSettle();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
}

void filmToFirstFrame(benchmark::State& state) {
    openToFrame(state, [](Page& p, int i) { async::start(nav::openMovie(*p.home, p.app.session->catalog->vod[std::size_t(i)])); });
}
BENCHMARK(filmToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 1 : 12);

void seriesToFirstFrame(benchmark::State& state) {
    openToFrame(state, [](Page& p, int i) { async::start(nav::openSeries(*p.home, p.app.session->catalog->series[std::size_t(i)])); });
}
BENCHMARK(seriesToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 1 : 12);

}  // namespace
