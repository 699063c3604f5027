// The home page over a catalogue of 100,000 titles (60,000 films, 20,000 series, 20,000
// channels in 20 categories each) at 1920 x 1080 in the headless tester: a rebuild on a
// session notice that leaves the featured and recent lists as they were, one whose new update
// time makes them again, and a focus move to the next card with the hero's switch (UI-thread
// time of its frames); the row lists alone, made again and kept; and the whole page painted
// with the posters and logos the sample provider serves on 127.0.0.1, and painted again whole
// in its window. The focus move and the repaint run in a window of 1280 x 720 too.
// KORVANE_BENCH_SHORT=1 uses 2,000 titles.
#include "app/app_session.h"
#include "app/prefs.h"
#include "bench/ui_frame_timing.h"
#include "platform/store/store.h"
#include "platform/ui/tester.h"
#include "sample_provider.h"
#include "ui/kit/after_frame.h"
#include "ui/screens/home/home_rows.h"
#include "ui/screens/home/home_screen.h"
#include "ui/shell/session_scope.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct Page {
    QTemporaryDir dir;
    AppLog log;
    std::shared_ptr<AppSession> session;
    std::unique_ptr<ui::Tester> t;
    QSizeF size{1920, 1080};  // the window's
    sample_provider::Server images{sample_provider::Options{}};

    Page() {
        images.start();
        const QString base = QString::fromStdString(images.baseUrl());
        const int titles = qEnvironmentVariableIsSet("KORVANE_BENCH_SHORT") ? 2000 : 100000;
        session = AppSession::create(dir.filePath("lists"), log, PlatformInfo::current(),
                                     AppPrefs::create(std::make_unique<Store>(dir.filePath("prefs.sqlite"))));
        auto c = std::make_shared<Catalog>();
        for (int k = 0; k < 20; ++k) {
            c->liveCats.push_back(Category{QString::number(k), QStringLiteral("Live %1").arg(k)});
            c->vodCats.push_back(Category{QString::number(k), QStringLiteral("Films %1").arg(k)});
            c->seriesCats.push_back(Category{QString::number(k), QStringLiteral("Series %1").arg(k)});
        }
        for (int i = 0; i < titles * 3 / 5; ++i) {
            VodItem v;
            v.streamId = QString::number(i);
            v.name = QStringLiteral("Film %1 (20%2)").arg(i).arg(i % 25, 2, 10, QLatin1Char('0'));
            v.categoryId = QString::number(i % 20);
            v.added = 1'600'000'000 + (i * 7919) % 100000;
            v.streamIcon = base + QStringLiteral("/images/vod/%1.jpg").arg(i);
            c->vod.push_back(std::move(v));
        }
        for (int i = 0; i < titles / 5; ++i) {
            SeriesItem s;
            s.seriesId = QString::number(i);
            s.name = QStringLiteral("Series %1").arg(i);
            s.categoryId = QString::number(i % 20);
            s.lastModified = 1'600'000'000 + (i * 104729) % 100000;
            s.cover = base + QStringLiteral("/images/series/%1.jpg").arg(i);
            c->series.push_back(std::move(s));
            c->live.push_back(LiveStream{.streamId = QString::number(i), .name = QStringLiteral("Channel %1 HD").arg(i),
                                         .categoryId = QString::number(i % 20), .num = QString::number(i)});
        }
        c->updatedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        session->catalog = c;
        session->phase = Phase::home;
        t = std::make_unique<ui::Tester>(size);
        t->setRoot(SessionScope{.session = session, .child = AfterFrameScope{.child = HomeScreen{}}});
        t->pumpAndSettle();
        waitForImages();
    }
    // The visible posters arrive and decode (at the width they are shown at).
    void waitForImages() {
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 3000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            t->pump(std::chrono::milliseconds(16));
        }
        t->pumpAndSettle();
    }
    ui::BuildContext& home() { return *t->element(ui::Finder::byType<HomeScreen>()); }
};

// The page in a window of 1920 x 1080, or of 1280 x 720 (the design canvas scaled by 2/3).
Page& page(int windowHeight = 1080) {
    static Page p;
    const QSizeF size = windowHeight == 720 ? QSizeF(1280, 720) : QSizeF(1920, 1080);
    if (p.size != size) {
        p.size = size;
        p.t->setSize(size);
        p.waitForImages();
    }
    return p;
}

void BM_HomeRebuildSameLists(benchmark::State& state) {
    Page& p = page();
    for (auto _ : state) {
        p.session->notifyListeners();
        p.t->pump();
    }
}
BENCHMARK(BM_HomeRebuildSameLists)->Unit(benchmark::kMillisecond);

void BM_HomeRebuildNewLists(benchmark::State& state) {
    Page& p = page();
    qint64 at = 1'700'000'000;
    for (auto _ : state) {
        p.session->catalog->updatedAt = QDateTime::fromSecsSinceEpoch(++at);
        p.session->notifyListeners();
        p.t->pump();
    }
}
BENCHMARK(BM_HomeRebuildNewLists)->Unit(benchmark::kMillisecond);

// UI-thread time of the key press and of every frame until the hero has switched and the
// page settled.
void BM_HomeFocusMoveWithHero(benchmark::State& state) {
    Page& p = page(int(state.range(0)));
    bool right = true;
    ui_bench::FrameStats frames;
    for (auto _ : state) {
        const double start = ui_bench::threadMs();
        p.t->press(right ? ui::LogicalKey::arrowRight : ui::LogicalKey::arrowLeft);
        for (int i = 0; i < 17; ++i) frames.add(ui_bench::timedFrame(*p.t));  // past the 250 ms hero pause
        ui_bench::timeUntilSettled(*p.t, frames);
        state.counters["ui_ms"] += ui_bench::threadMs() - start;
        right = !right;
    }
    state.counters["ui_ms"] /= double(state.iterations());
    frames.report(state);
}
BENCHMARK(BM_HomeFocusMoveWithHero)->Unit(benchmark::kMillisecond)->Arg(1080)->Arg(720);

// The row lists over the whole catalogue, made again (a new update time) and kept.
void BM_HomeRowsRecomputed(benchmark::State& state) {
    Page& p = page();
    home::detail::Lists lists;
    qint64 at = 1'800'000'000;
    for (auto _ : state) {
        p.session->catalog->updatedAt = QDateTime::fromSecsSinceEpoch(++at);
        benchmark::DoNotOptimize(home::detail::rows(p.home(), *p.session, lists));
    }
}
BENCHMARK(BM_HomeRowsRecomputed)->Unit(benchmark::kMillisecond);

void BM_HomeRowsKept(benchmark::State& state) {
    Page& p = page();
    home::detail::Lists lists;
    home::detail::rows(p.home(), *p.session, lists);
    for (auto _ : state) benchmark::DoNotOptimize(home::detail::rows(p.home(), *p.session, lists));
}
BENCHMARK(BM_HomeRowsKept)->Unit(benchmark::kMicrosecond);

// The whole page painted at 1920 x 1080 with its rows, posters and hero.
void BM_HomeFullFramePaint(benchmark::State& state) {
    Page& p = page();
    for (auto _ : state) benchmark::DoNotOptimize(p.t->render());
}
BENCHMARK(BM_HomeFullFramePaint)->Unit(benchmark::kMillisecond);

// The settled page painted again whole into the window's image (a window shown again), in a
// window of 1920 x 1080 or 1280 x 720: the hero's shades, the cards' rounded clips and the
// copies of their layers, where the painting is cut into bands (platform/ui/device_pixels.h).
// Wall time: what Qt hands to its thread pool shows there more than in the UI thread's time.
void BM_HomePageRepainted(benchmark::State& state) {
    Page& p = page(int(state.range(0)));
    QImage window(p.size.toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        window.fill(Qt::transparent);
        QPainter painter(&window);
        painter.setRenderHint(QPainter::Antialiasing, true);
        p.t->host().paint(painter);
    }
}
BENCHMARK(BM_HomePageRepainted)->Unit(benchmark::kMillisecond)->Arg(1080)->Arg(720);

}  // namespace
