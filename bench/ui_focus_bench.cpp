// Focus and scrolling at 1920 x 1080.
// focusMove: the home screen of tools/ui-demo/demo_page.h; arrow keys walk the cards (right
//   past the screen's edge, down into rows below it, and back). Each move fades the old card's
//   highlight out and the new one's in over 120 ms while its row and the page reveal it.
//   Reported: the worst frame over every frame of every move (target under 4 ms, aim 2).
// lazyScroll: a 10,000-item lazy list scrolled end to end in steps of one screen third;
//   reported: ms per frame, the most items alive at once and the resident memory growth
//   (flat = ~0).
#include "bench/ui_frame_timing.h"
#include "platform/ui/ui.h"
#include "tools/ui-demo/demo_page.h"

#include <QFile>
#include <chrono>

using namespace std::chrono_literals;
using ui_bench::shortMode;
using ui_bench::threadMs;

namespace {

void focusMove(benchmark::State& state) {
    demo::preloadArtwork(10, 40);
    ui::Tester t({1920, 1080});
    t.setRoot(ui::DesignCanvas{.child = demo::HomePage{}});
    t.element(ui::Finder::byKey(demo::cardKey(0, 2)))->visitDescendants([](ui::Element& e) {
        if (e.focusNode()) {
            e.focusNode()->requestFocus();
            return false;
        }
        return true;
    });
    t.pumpAndSettle();
    using K = ui::LogicalKey;
    const std::vector<K> walk = {K::arrowRight, K::arrowRight, K::arrowRight, K::arrowRight, K::arrowRight, K::arrowRight,
                                 K::arrowDown,  K::arrowDown,  K::arrowLeft,  K::arrowLeft,  K::arrowLeft,  K::arrowLeft,
                                 K::arrowLeft,  K::arrowLeft,  K::arrowUp,    K::arrowUp};
    ui_bench::FrameStats stats;
    std::size_t step = 0;
    for (auto _ : state) {
        const K key = walk[step++ % walk.size()];
        // The key and every frame of its highlight and reveal.
        const double start = threadMs();
        t.host().sendKey(ui::KeyEvent::down(key));
        t.host().sendKey(ui::KeyEvent::up(key));
        const double keyMs = threadMs() - start;
        // What the key itself did counts into the first frame, which shows it.
        for (int i = 0; i < 120 && (i == 0 || t.scheduler().frameRequested()); ++i)
            stats.add(ui_bench::timedFrame(t) + (i == 0 ? keyMs : 0));
    }
    stats.report(state);
    state.counters["frames_per_move"] = double(stats.frames) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(focusMove)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 4 : 64);

class CardState;
struct Card {
    ui::Key key;
    QString title;
    std::unique_ptr<ui::StateBase> createState() const;
};
class CardState final : public ui::State<Card> {
public:
    static inline int live = 0;
    void onCreate() override { ++live; }
    void dispose() override { --live; }
    ui::ViewPtr build(ui::BuildContext&) override {
        return ui::Focus{.debugLabel = view().title,
                         .child = ui::DecoratedBox{.decoration = {.color = QColor(0x1A, 0x1E, 0x27), .radius = ui::BorderRadius::all(14),
                                                                  .shadows = {ui::BoxShadow{.color = QColor(0, 0, 0, 90), .offset = {0, 8}, .blur = 24}}},
                                                   .child = ui::Padding{.padding = ui::Insets::all(16),
                                                                        .child = ui::Text{.text = view().title, .style = {.size = 22, .weight = 700}}}}};
    }
};
std::unique_ptr<ui::StateBase> Card::createState() const { return std::make_unique<CardState>(); }

long residentKb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4 : 0;
}

void lazyScroll(benchmark::State& state) {
    ui::ScrollController c;
    ui::Tester t({1920, 1080});
    const int count = 10000;
    t.setRoot(ui::ListView{.itemCount = count,
                           .itemBuilder = [](ui::BuildContext&, int i) { return ui::keyed(i, Card{.title = QStringLiteral("Channel %1").arg(i)}); },
                           .itemExtent = 150, .spacing = 12, .padding = ui::Insets::all(40), .controller = &c});
    int maxLive = 0, frames = 0;
    double spent = 0;
    long rssStart = 0, rssEnd = 0;
    for (auto _ : state) {
        c.jumpTo(0);
        t.pump();
        rssStart = residentKb();
        const double step = 1080.0 / 3;
        const double end = shortMode() ? 20000 : c.maxExtent();
        const double start = threadMs();
        for (double at = 0; at <= end; at += step) {
            c.jumpTo(at);
            t.scheduler().runFrame();
            maxLive = std::max(maxLive, CardState::live);
            ++frames;
        }
        spent += threadMs() - start;
        rssEnd = residentKb();
    }
    state.counters["ms_per_frame"] = frames ? spent / frames : 0;
    state.counters["max_items_alive"] = maxLive;
    state.counters["rss_growth_kb"] = double(rssEnd - rssStart);
}
BENCHMARK(lazyScroll)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 1 : 2);

}  // namespace
