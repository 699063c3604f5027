// The kit's cards at 1920 x 1080, worst frames on the UI thread's CPU time.
// posterRowFresh: a scrolling row of 40 poster cards (images decoded in memory, titles, meta
//   lines with ratings, some bars and favourite marks), all built and laid out, the visible
//   ones painted, as a fresh page each round (target under 8 ms, aim 5).
// posterRowFocus: the focus walking along that row and back: every frame of each move, its
//   ring's fade and the row's reveal (target under 4 ms).
// postersArriving: a grid of 400 poster cards (all built; three rows on screen) whose images
//   all arrive at once from a server on 127.0.0.1, decoded off the UI thread at 360 wide:
//   every frame until the last is in (target: no frame over 16 ms).
#include "bench/ui_frame_timing.h"
#include "platform/ui/focus_manager.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/net_image.h"
#include "platform/ui/ui.h"
#include "support/image_test_server.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/net_image.h"
#include "ui/kit/poster_card.h"

#include <QCoreApplication>
#include <QPainter>

using namespace std::chrono_literals;
using ui_bench::shortMode;
using ui_bench::threadMs;

namespace {

constexpr int kCards = 40;

QString posterUrl(int i) { return QStringLiteral("http://posters.invalid/p/%1.jpg").arg(i); }

void preloadPosters() {
    ui::ImageCache& cache = ui::ImageCache::shared();
    cache.setMaxCount(1000);
    cache.setMaxBytes(256ll << 20);
    for (int i = 0; i < kCards; ++i) {
        QImage img(360, 540, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor::fromHsv(i * 37 % 360, 160, 200));
        QPainter p(&img);
        p.fillRect(QRect(0, 180, 360, 90), QColor::fromHsv(i * 37 % 360, 80, 240));
        p.end();
        cache.put({posterUrl(i), 360}, img);
    }
}

ui::ViewPtr row(ui::ScrollController* controller, std::vector<std::unique_ptr<ui::FocusNode>>* nodes, int generation) {
    return ui::Padding{
        .padding = ui::Insets{0, 120, 0, 0},
        .child = ui::SizedBox{
            .height = 520,
            .child = ui::keyed(QStringLiteral("row-%1").arg(generation), ui::ListView{
                .axis = ui::Axis::horizontal,
                .itemCount = kCards,
                .itemBuilder = [nodes](ui::BuildContext&, int i) -> ui::ViewPtr {
                    return PosterCard{.key = ui::Key(QStringLiteral("card-%1").arg(i)),
                                      .image = posterUrl(i),
                                      .title = QStringLiteral("Título do filme %1").arg(i),
                                      .meta = {QString::number(1990 + i % 30), QStringLiteral("Drama")},
                                      .rating = QString::number(5 + i % 5) + QStringLiteral(".4"),
                                      .progress = i % 3 == 0 ? std::optional<double>(0.4) : std::nullopt,
                                      .favourite = i % 4 == 1,
                                      .focusNode = nodes ? (*nodes)[std::size_t(i)].get() : nullptr};
                },
                .itemExtent = 200,
                .spacing = 24,
                .padding = ui::Insets{72, 0, 72, 0},
                .controller = controller}),
        }};
}

// All 40 cards in one scrolling row (not a lazy list): every card is built and laid out, the
// ones on screen are painted.
ui::ViewPtr fullRow(int generation) {
    ui::Views cards;
    for (int i = 0; i < kCards; ++i)
        cards.push_back(PosterCard{.image = posterUrl(i),
                                   .title = QStringLiteral("Título do filme %1").arg(i),
                                   .meta = {QString::number(1990 + i % 30), QStringLiteral("Drama")},
                                   .rating = QString::number(5 + i % 5) + QStringLiteral(".4"),
                                   .progress = i % 3 == 0 ? std::optional<double>(0.4) : std::nullopt,
                                   .favourite = i % 4 == 1});
    return ui::Padding{.padding = ui::Insets{0, 120, 0, 0},
                       .child = ui::SizedBox{.height = 520,
                                             .child = ui::keyed(QStringLiteral("row-%1").arg(generation), ui::ScrollView{
                                                 .axis = ui::Axis::horizontal,
                                                 .padding = ui::Insets{72, 0, 72, 0},
                                                 .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                                                                  .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                                  .gap = 24,
                                                                  .children = std::move(cards)}})}};
}

void posterRowFresh(benchmark::State& state) {
    preloadPosters();
    ui::Tester t({1920, 1080});
    ui_bench::FrameStats stats;
    int generation = 0;
    // The first page of the process loads the fonts and draws the icons once: not counted.
    t.setRoot(fullRow(++generation));
    t.pump();
    for (auto _ : state) {
        // A new key: every card is built afresh, laid out and painted.
        const double start = threadMs();
        t.setRoot(fullRow(++generation));
        t.pump();
        stats.add(threadMs() - start);
    }
    stats.report(state);
}
BENCHMARK(posterRowFresh)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 3 : 60);

void posterRowFocus(benchmark::State& state) {
    preloadPosters();
    std::vector<std::unique_ptr<ui::FocusNode>> nodes;
    for (int i = 0; i < kCards; ++i) nodes.push_back(std::make_unique<ui::FocusNode>());
    ui::ScrollController controller;
    TvKeys::install(true);
    ui::Tester t({1920, 1080});
    t.host().focusManager().setDefaultShortcuts(TvKeys::shortcutsFor());
    t.host().focusManager().defaultActions().merge(TvKeys::actions());
    t.setRoot(row(&controller, &nodes, 0));
    nodes[0]->requestFocus();
    TvKeys::modoControle().setValue(true);
    t.pumpAndSettle();
    // One walk along the row and back first: every card of the row has been built and drawn
    // once (fonts, icons, the ring's shadows), as on a screen the user has looked at.
    for (int i = 0; i < 24; ++i) {
        const ui::LogicalKey key = i < 12 ? ui::LogicalKey::arrowRight : ui::LogicalKey::arrowLeft;
        t.host().sendKey(ui::KeyEvent::down(key));
        t.host().sendKey(ui::KeyEvent::up(key));
        t.pumpAndSettle();
    }
    ui_bench::FrameStats stats;
    int step = 0;
    for (auto _ : state) {
        // Twelve cards right, then back.
        const ui::LogicalKey key = (step++ / 12) % 2 == 0 ? ui::LogicalKey::arrowRight : ui::LogicalKey::arrowLeft;
        const double start = threadMs();
        t.host().sendKey(ui::KeyEvent::down(key));
        t.host().sendKey(ui::KeyEvent::up(key));
        const double keyMs = threadMs() - start;
        for (int i = 0; i < 120 && (i == 0 || t.scheduler().frameRequested()); ++i) {
            const double ms = ui_bench::timedFrame(t) + (i == 0 ? keyMs : 0);
            stats.add(ms);
        }
    }
    stats.report(state);
}
BENCHMARK(posterRowFocus)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 4 : 48);

void postersArriving(benchmark::State& state) {
    testing_support::ImageTestServer server;
    ui::ImageCache& cache = ui::ImageCache::shared();
    cache.setMaxCount(1000);
    cache.setMaxBytes(512ll << 20);
    ui_bench::FrameStats stats;
    int round = 0;
    double lastMs = 0;
    for (auto _ : state) {
        cache.clear();
        ui::Tester t({1920, 1080});
        ++round;
        // A grid of 400 posters (8 a row, 3 rows on screen), all built, so all of them load.
        ui::Views cells;
        for (int i = 0; i < 400; ++i)
            cells.push_back(PosterCard{.image = server.jpg(400, 600, QStringLiteral("r%1-%2").arg(round).arg(i)),
                                       .title = QStringLiteral("Poster %1").arg(i),
                                       .meta = {QStringLiteral("2024")},
                                       .rating = QStringLiteral("7.5")});
        t.setRoot(ui::ScrollView{.child = ui::Padding{.padding = ui::Insets::all(60),
                                                      .child = ui::Wrap{.spacing = 24, .runSpacing = 40, .children = std::move(cells)}}});
        t.pump();
        // Frames run while the answers arrive and are decoded; virtual time stands still
        // between them so the requests' time-outs never run.
        const auto wallStart = std::chrono::steady_clock::now();
        while (ui::ImageLoader::shared().inFlight() > 0 && std::chrono::steady_clock::now() - wallStart < 60s) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 4);
            const double start = threadMs();
            t.pump();
            const double ms = threadMs() - start;
            stats.add(ms);
        }
        const double start = threadMs();
        t.pump();
        lastMs = threadMs() - start;
        stats.add(lastMs);
        state.counters["images_shown"] = t.count(ui::Finder::byType<ui::Image>());
    }
    stats.report(state);
}
BENCHMARK(postersArriving)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 1 : 3);

}  // namespace
