// Frames of a home screen at 1920 x 1080 (tools/ui-demo/demo_page.h: top bar, hero with its
// fades, ten rows of lazy lists of focusable poster cards), reported as the worst frame:
//   steadyFrame: the settled page painted again whole (target under 8 ms, aim 5);
//   firstScroll, firstPushPop, firstRebuild: the first page scroll, the first details page
//     pushed and popped, the first rebuild of the page with new data, each after the page
//     settled (target under 16 ms for every frame).
// Each iteration builds the page afresh (untimed) so that "first" is first.
#include "bench/ui_frame_timing.h"
#include "platform/ui/navigator.h"
#include "tools/ui-demo/demo_page.h"


using namespace std::chrono_literals;
using ui_bench::FrameStats;

namespace {

struct HomeState;
// The page's root: its state rebuilds the page with new data.
struct Home {
    ui::ScrollController* controller = nullptr;
    std::unique_ptr<ui::StateBase> createState() const;
};
struct HomeState final : ui::State<Home> {
    int version = 0;
    ui::ViewPtr build(ui::BuildContext&) override { return demo::HomePage{.controller = view().controller, .version = version}; }
};
std::unique_ptr<ui::StateBase> Home::createState() const { return std::make_unique<HomeState>(); }

ui::ViewPtr details() {
    return ui::DecoratedBox{.decoration = {.color = demo::kPage}, .child = ui::Stack{.fit = ui::StackFit::expand, .children = {
        ui::NetworkImage{.url = demo::backdropUrl(), .cacheWidth = 1920, .fit = ui::BoxFit::cover},
        ui::DecoratedBox{.decoration = {.gradient = ui::LinearGradient{.colors = {QColor(10, 12, 16, 240), QColor(10, 12, 16, 0)}}}},
        ui::Positioned{.left = 96, .top = 300, .width = 900, .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::start, .gap = 20, .children = {
            ui::Text{.text = "Harbour Lights", .style = {.size = 72, .weight = 800, .height = 1.0}},
            ui::Text{.text = "A lighthouse keeper finds a signal nobody else can hear.", .style = {.size = 26, .color = demo::kMuted, .height = 1.35}},
            ui::Focus{.autofocus = true, .child = ui::DecoratedBox{.decoration = {.color = Qt::white, .radius = ui::BorderRadius::all(38)},
                .child = ui::Padding{.padding = ui::Insets::symmetric(34, 18), .child = ui::Text{.text = "Play", .style = {.size = 25, .weight = 700, .color = demo::kPage}}}}}}}}}}};
}

struct Page {
    ui::ScrollController controller;
    ui::GlobalKey navigator;
    std::unique_ptr<ui::Tester> tester;
    Page() {
        tester = std::make_unique<ui::Tester>(QSizeF(1920, 1080));
        ui::ScrollController* c = &controller;
        tester->setRoot(ui::DesignCanvas{.child = ui::Navigator{
            .key = navigator, .initialRoute = [c] { return std::make_shared<ui::PageRoute>([c](ui::BuildContext&) { return Home{.controller = c}; }); }}});
        tester->pumpAndSettle();
    }
    ui::NavigatorState* nav() { return navigator.currentState<ui::NavigatorState>(); }
    HomeState* home() { return tester->state<HomeState>(ui::Finder::byType<Home>()); }
};

int iterations(int full) { return ui_bench::shortMode() ? 1 : full; }

void steadyFrame(benchmark::State& state) {
    demo::preloadArtwork(10, 40);
    Page page;
    FrameStats stats;
    for (auto _ : state) {
        page.tester->host().rootBox()->markNeedsPaint();
        stats.add(ui_bench::timedFrame(*page.tester));
    }
    stats.report(state);
}
BENCHMARK(steadyFrame)->Unit(benchmark::kMillisecond)->Iterations(iterations(60));

void firstScroll(benchmark::State& state) {
    demo::preloadArtwork(10, 40);
    FrameStats stats;
    for (auto _ : state) {
        state.PauseTiming();
        Page page;
        state.ResumeTiming();
        // Down to the second row, as the reveal of a card there scrolls (200 ms).
        page.controller.animateTo(760 + 28 + 470, 200ms);
        ui_bench::timeUntilSettled(*page.tester, stats);
    }
    stats.report(state);
}
BENCHMARK(firstScroll)->Unit(benchmark::kMillisecond)->Iterations(iterations(8));

void firstPushPop(benchmark::State& state) {
    demo::preloadArtwork(10, 40);
    FrameStats push, pop;
    for (auto _ : state) {
        state.PauseTiming();
        Page page;
        state.ResumeTiming();
        (void)page.nav()->push(std::make_shared<ui::PageRoute>([](ui::BuildContext&) { return details(); }, 180ms, 140ms));
        ui_bench::timeUntilSettled(*page.tester, push);
        page.nav()->pop();
        ui_bench::timeUntilSettled(*page.tester, pop);
    }
    push.report(state);
    state.counters["pop_worst_ms"] = pop.worst;
    state.counters["pop_mean_ms"] = pop.frames ? pop.total / pop.frames : 0;
}
BENCHMARK(firstPushPop)->Unit(benchmark::kMillisecond)->Iterations(iterations(8));

void firstRebuild(benchmark::State& state) {
    demo::preloadArtwork(10, 40);
    FrameStats stats;
    for (auto _ : state) {
        state.PauseTiming();
        Page page;
        state.ResumeTiming();
        HomeState* home = page.home();
        home->setState([&] { ++home->version; });
        ui_bench::timeUntilSettled(*page.tester, stats);
    }
    stats.report(state);
}
BENCHMARK(firstRebuild)->Unit(benchmark::kMillisecond)->Iterations(iterations(8));

}  // namespace
