// The home page over a catalogue of 100,000 titles (60,000 films, 20,000 series, 20,000
// channels in 20 categories each) at 1920 x 1080 in the headless tester: a rebuild on a
// session notice that leaves the featured and recent lists as they were, one whose new update
// time makes them again, and a focus move to the next card with the hero's switch.
// KORVANE_BENCH_SHORT=1 uses 2,000 titles.
#include "app/app_session.h"
#include "app/prefs.h"
#include "platform/store/store.h"
#include "platform/ui/tester.h"
#include "ui/kit/after_frame.h"
#include "ui/screens/home/home_screen.h"
#include "ui/session_scope.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct Page {
    QTemporaryDir dir;
    AppLog log;
    std::shared_ptr<AppSession> session;
    std::unique_ptr<ui::Tester> t;

    Page() {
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
            c->vod.push_back(std::move(v));
        }
        for (int i = 0; i < titles / 5; ++i) {
            SeriesItem s;
            s.seriesId = QString::number(i);
            s.name = QStringLiteral("Series %1").arg(i);
            s.categoryId = QString::number(i % 20);
            s.lastModified = 1'600'000'000 + (i * 104729) % 100000;
            c->series.push_back(std::move(s));
            c->live.push_back(LiveStream{.streamId = QString::number(i), .name = QStringLiteral("Channel %1 HD").arg(i),
                                         .categoryId = QString::number(i % 20), .num = QString::number(i)});
        }
        c->updatedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        session->catalog = c;
        session->phase = Phase::home;
        t = std::make_unique<ui::Tester>(QSizeF(1920, 1080));
        t->setRoot(SessionScope{.session = session, .child = AfterFrameScope{.child = HomeScreen{}}});
        t->pumpAndSettle();
    }
};

Page& page() {
    static Page p;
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

void BM_HomeFocusMoveWithHero(benchmark::State& state) {
    Page& p = page();
    bool right = true;
    for (auto _ : state) {
        p.t->press(right ? ui::LogicalKey::arrowRight : ui::LogicalKey::arrowLeft);
        p.t->pump(std::chrono::milliseconds(260));
        right = !right;
    }
}
BENCHMARK(BM_HomeFocusMoveWithHero)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
