// Focus and scrolling on a home-like page at 1920 x 1080.
// focusMove: 10 rows (horizontal scroll views) of 40 cards with a text label and a shadow; one
//   arrow key moves the focus, the left card's highlight fades out and the new one's fades in
//   over 120 ms while the row scrolls (reveal-if-hidden, 160 ms). Reported: ms per frame over
//   the frames of the move (target: under 4 ms).
// lazyScroll: a 10,000-item lazy list scrolled end to end in steps of one screen third; reported:
//   ms per frame, the most items alive at once and the resident memory growth (flat = ~0).
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"

#include <QFile>
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>

using namespace std::chrono_literals;

namespace {

// CPU time of this thread (the machine may be shared: wall time would count other work).
double threadMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

bool shortMode() { return !qEnvironmentVariableIsEmpty("KORVANE_BENCH_SHORT"); }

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
        const bool on = _focused;
        ui::BoxDecoration d{.color = on ? QColor(0x23, 0x28, 0x34) : QColor(0x1A, 0x1E, 0x27),
                            .border = {3, on ? QColor(Qt::white) : QColor(255, 255, 255, 0)},
                            .radius = ui::BorderRadius::all(14),
                            .shadows = {ui::BoxShadow{.color = QColor(0, 0, 0, on ? 160 : 90), .offset = {0, 8}, .blur = 24, .spread = 0}}};
        return ui::Focus{.debugLabel = view().title,
                         .onFocusChange = [this](bool f) { setState([&] { _focused = f; }); },
                         .reveal = ui::RevealPolicy{.scrollOnFocus = true, .ifHidden = true, .alignment = 0.5},
                         .child = ui::AnimatedDecoratedBox{.decoration = d, .duration = 120ms, .curve = ui::Curve::easeOutCubic(),
                                                           .child = ui::SizedBox{.width = 260, .height = 150,
                                                                                 .child = ui::Padding{.padding = ui::Insets::all(16),
                                                                                                      .child = ui::Text{.text = view().title, .style = {.size = 22, .weight = 700}}}}}};
    }

private:
    bool _focused = false;
};
std::unique_ptr<ui::StateBase> Card::createState() const { return std::make_unique<CardState>(); }

ui::ViewPtr homePage() {
    ui::Views rows;
    for (int r = 0; r < 10; ++r) {
        ui::Views cards;
        // Each card paints into its own cached layer, as the real rows do.
        for (int c = 0; c < 40; ++c)
            cards.push_back(ui::keyed(QStringLiteral("c%1-%2").arg(r).arg(c),
                                      ui::RepaintBoundary{.overflow = ui::Insets::all(40), .child = Card{.title = QStringLiteral("Title %1 · %2").arg(r).arg(c)}}));
        rows.push_back(ui::SizedBox{.height = 190,
                                    .child = ui::ScrollView{.axis = ui::Axis::horizontal, .padding = ui::Insets::symmetric(64, 20),
                                                            .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min, .gap = 24, .children = cards}}});
    }
    return ui::DecoratedBox{.decoration = {.color = QColor(0x0A, 0x0C, 0x10)},
                            .child = ui::ScrollView{.child = ui::Column{.mainAxisSize = ui::MainAxisSize::min, .gap = 12, .children = rows}}};
}

void focusMove(benchmark::State& state) {
    ui::Tester t({1920, 1080});
    t.setRoot(homePage());
    t.element(ui::Finder::byKey(QStringLiteral("c2-3")))->visitDescendants([](ui::Element& e) {
        if (e.focusNode()) {
            e.focusNode()->requestFocus();
            return false;
        }
        return true;
    });
    t.pumpAndSettle();
    int frames = 0, step = 0;
    double spent = 0;
    for (auto _ : state) {
        const ui::LogicalKey k = (step++ / 6) % 2 == 0 ? ui::LogicalKey::arrowRight : ui::LogicalKey::arrowLeft;
        const double start = threadMs();
        t.host().sendKey(ui::KeyEvent::down(k));
        int n = 0;
        // The frames of the move: the 120 ms highlight and the 160 ms reveal.
        for (; n < 12 && (t.scheduler().frameRequested() || n == 0); ++n) {
            t.clock().advance(16ms);
            if (t.scheduler().frameRequested()) t.scheduler().runFrame();
        }
        spent += threadMs() - start;
        frames += n;
    }
    state.counters["ms_per_frame"] = frames ? spent / frames : 0;
    state.counters["frames_per_move"] = double(frames) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(focusMove)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 2 : 60);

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

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
