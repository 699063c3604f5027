// A home-like page at 1920 x 1080: 10 rows of 40 poster cards with images (from the memory
// cache), text and shadows. Full frame = build, layout and paint of a page built afresh;
// card rebuild = one card's own state changes (its focus ring) and the frame runs (rebuild of
// that card, layout, repaint).
#include "platform/ui/tester.h"
#include "tools/ui-demo/demo_page.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

struct HomeState;
struct Home {
    std::unique_ptr<ui::StateBase> createState() const;
};
struct HomeState final : ui::State<Home> {
    int focused = 1;
    ui::ViewPtr build(ui::BuildContext&) override {
        return ui::DesignCanvas{.child = demo::HomeRows{.focusedRow = 0, .focusedCol = focused}};
    }
};
std::unique_ptr<ui::StateBase> Home::createState() const { return std::make_unique<HomeState>(); }

// One fresh page, built, laid out and painted; kept out of line so instruction counters
// (valgrind --toggle-collect) can take exactly the timed part.
[[gnu::noinline]] std::unique_ptr<ui::Tester> freshFrame() {
    auto t = std::make_unique<ui::Tester>(QSizeF(1920, 1080));
    t->setRoot(Home{});
    return t;
}

void fullFrame(benchmark::State& state) {
    demo::preloadArtwork(10, 40);
    ui::Tester warm({1920, 1080});
    warm.setRoot(Home{});  // text layouts, shadow masks and icons cached, as in a running app
    for (auto _ : state) {
        auto t = freshFrame();
        benchmark::DoNotOptimize(t->frames());
        state.PauseTiming();  // tearing the page down is not part of a frame
        t.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(fullFrame)->Unit(benchmark::kMillisecond);

void cardRebuild(benchmark::State& state) {
    demo::preloadArtwork(10, 40);
    ui::Tester t({1920, 1080});
    t.setRoot(Home{});
    auto* card = t.state<demo::CardSlotState>(ui::Finder::byKey(ui::Key(QStringLiteral("card-1-2"))));
    if (!card) {
        state.SkipWithError("no card");
        return;
    }
    for (auto _ : state) {
        card->setState([&] { card->focused = !card->focused; });
        t.pump();
    }
}
BENCHMARK(cardRebuild)->Unit(benchmark::kMicrosecond);

// One frame of the same page with nothing changed but a repaint.
void repaintOnly(benchmark::State& state) {
    demo::preloadArtwork(10, 40);
    ui::Tester t({1920, 1080});
    t.setRoot(Home{});
    for (auto _ : state) {
        t.host().rootBox()->markNeedsPaint();
        t.pump();
    }
}
BENCHMARK(repaintOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
