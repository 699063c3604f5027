// Frames: after-frame callbacks, tickers on the manual clock, the repaint test of custom
// painters inside repaint boundaries, and painting of decorations.
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"

#include <QDir>
#include <QPainter>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Puts small view trees into a ui::Tester, moves its manual clock on with pump, and checks which
// callbacks ran, how many frames were made and which pixels were drawn. Two stateful views serve
// as probes: one records its ticks until it stops its own ticker, the other builds a painter that
// counts its paints through a pointer to the test's own variable. Tests fetch the live state
// through a finder, change it with setState and pump before checking. That state pointer is
// borrowed from the tree, so it must not be used once the view has gone, unless keepAlive holds
// the object.
class SpinState;
struct Spin {
    std::unique_ptr<ui::StateBase> createState() const;
};
class SpinState final : public ui::State<Spin> {
public:
    std::vector<long> ticks;
    std::unique_ptr<ui::Ticker> ticker;
    void onCreate() override {
        // The callback reaches the ticker through the member, so the member must be assigned
        // before start() is called.
        ticker = createTicker([this](ui::Ticker::Duration elapsed) {
            ticks.push_back(long(elapsed.count()));
            // The tick that crosses the limit is recorded first and then stops the ticker from
            // inside its own callback: at 16 ms steps, 96 goes on and 112 is the last.
            if (elapsed >= 100ms) ticker->stop();
            setState();
        });
        ticker->start();
    }
    ui::ViewPtr build(ui::BuildContext&) override { return ui::SizedBox{}; }
};
std::unique_ptr<ui::StateBase> Spin::createState() const { return std::make_unique<SpinState>(); }

TEST(FrameTest, TickersRunOncePerFrameOnTheManualClockUntilStopped) {
    ui::Tester t({100, 100});
    t.setRoot(Spin{});
    auto* s = t.state<SpinState>(ui::Finder::byType<Spin>());
    // Well past the 112 ms of the last tick, so a ticker that failed to stop would show up as
    // later entries.
    t.pump(250ms);
    ASSERT_FALSE(s->ticks.empty());
    EXPECT_EQ(s->ticks.front(), 0);
    for (std::size_t i = 1; i < s->ticks.size(); ++i) EXPECT_EQ(s->ticks[i] - s->ticks[i - 1], 16);
    EXPECT_GE(s->ticks.back(), 100);
    EXPECT_LT(s->ticks.back(), 120);
    EXPECT_FALSE(s->ticker->isActive());
    const int frames = t.frames();
    t.pump(1000ms);
    EXPECT_EQ(t.frames(), frames);  // idle: no frames
}

// Tests replace their tester with `t = std::make_unique<Tester>()`: the new one is made while
// the old one still lives and has borrowed its clock, which must outlive the old tester.
TEST(FrameTest, ATesterMadeBeforeTheLastOneGoesKeepsTheClockItBorrowed) {
    auto first = std::make_unique<ui::Tester>(QSizeF(200, 100));
    first->pump(1s);
    auto second = std::make_unique<ui::Tester>(QSizeF(200, 100));
    EXPECT_EQ(&second->clock(), &first->clock());
    // The shared clock has already been moved on by the first tester, so the 200 ms below is
    // measured from this reading and not from zero.
    const auto before = second->clock().monotonic();
    first.reset();
    EXPECT_EQ(&Clock::current(), &second->clock());  // still installed
    second->setRoot(Spin{});
    second->pump(200ms);
    EXPECT_EQ(second->clock().monotonic() - before, 200ms);
    // The ticker ticks at 0, 16 and so on up to 112 ms, which shows that the clock still drives
    // frames after its first tester is gone.
    EXPECT_GT(second->frames(), 5);
    second.reset();
    EXPECT_EQ(dynamic_cast<ManualClock*>(&Clock::current()), nullptr);  // the last one took it away
}

TEST(FrameTest, AfterFrameRunsAfterPaintAndRequestsAFrame) {
    ui::Tester t({100, 100});
    t.setRoot(ui::SizedBox{});
    std::vector<int> order;
    t.scheduler().afterFrame([&] { order.push_back(t.frames()); });
    EXPECT_TRUE(t.scheduler().frameRequested());
    t.pump(20ms);
    ASSERT_EQ(order.size(), 1u);
    EXPECT_FALSE(t.scheduler().frameRequested());
}

// Work a state queues for after the frame runs once while the state is mounted, and not at all
// once it has left the page in that frame, whether its object is gone or kept alive (by a
// coroutine, say).
TEST(FrameTest, AStatesAfterFrameWorkRunsOnlyWhileItIsMounted) {
    enum class Leave { stays, goes, goesButIsHeld };
    for (Leave leave : {Leave::stays, Leave::goes, Leave::goesButIsHeld}) {
        SCOPED_TRACE(int(leave));
        ui::Tester t({100, 100});
        t.setRoot(Spin{});
        auto* s = t.state<SpinState>(ui::Finder::byType<Spin>());
        ASSERT_NE(s, nullptr);
        int runs = 0;
        s->afterFrameWhileMounted([&runs] { ++runs; });
        EXPECT_TRUE(t.scheduler().frameRequested());
        // Taken before the root is replaced, because in the plain "goes" case s dangles from then
        // on.
        const std::shared_ptr<ui::StateBase> held = leave == Leave::goesButIsHeld ? s->keepAlive() : nullptr;
        if (leave != Leave::stays) t.setRoot(ui::SizedBox{});
        t.pump(20ms);
        // The second pump gives a callback that wrongly stayed queued the chance to run again; the
        // mounted case must still count one.
        t.pump(200ms);
        EXPECT_EQ(runs, leave == Leave::stays ? 1 : 0);
    }
}

struct DotPainter final : ui::CustomPainter {
    QColor color;
    int* paints;
    DotPainter(QColor c, int* p) : color(c), paints(p) {}
    void paint(QPainter& p, QSizeF size) const override {
        ++*paints;
        p.fillRect(QRectF(QPointF(), size), color);
    }
    // Compares the colour alone, so a new painter with an equal colour counts as unchanged. The
    // cast holds only while the old painter is a DotPainter too.
    bool shouldRepaint(const ui::CustomPainter& old) const override { return static_cast<const DotPainter&>(old).color != color; }
};

class PageState;
struct Page {
    // Borrowed counter, handed on to each painter built; it must outlive the tester, so the test
    // declares it first.
    int* paints;
    std::unique_ptr<ui::StateBase> createState() const;
};
class PageState final : public ui::State<Page> {
public:
    QColor dot = Qt::red;
    double other = 10;
    ui::ViewPtr build(ui::BuildContext&) override {
        // Every build makes a new DotPainter, which leaves the repaint decision to shouldRepaint
        // and not to pointer identity. The dot covers x 0 to 20 and the sibling starts at 20;
        // aligning both to the top lets one y of 5 sample either.
        return ui::Row{.key = {}, .mainAxisAlignment = {}, .mainAxisSize = {}, .crossAxisAlignment = ui::CrossAxisAlignment::start, .gap = 0,
                       .children = {ui::RepaintBoundary{.child = ui::CustomPaint{.key = "dot", .painter = std::make_shared<DotPainter>(dot, view().paints),
                                                                                 .size = {20, 20}}},
                                    ui::SizedBox{.key = "other", .width = other, .height = 10,
                                                 .child = ui::DecoratedBox{.decoration = {.color = QColor(Qt::blue)}}}}};
    }
};
std::unique_ptr<ui::StateBase> Page::createState() const { return std::make_unique<PageState>(); }

TEST(FrameTest, ACustomPainterInABoundaryRepaintsOnlyWhenItsRepaintTestSaysSo) {
    int paints = 0;
    ui::Tester t({100, 40});
    t.setRoot(Page{&paints});
    auto* boundary = t.element(ui::Finder::byType<ui::RepaintBoundary>())->renderBox();
    EXPECT_EQ(paints, 1);
    EXPECT_FALSE(boundary->hasCachedLayer()) << "a first paint goes straight onto the page";
    EXPECT_EQ(t.colorAt({5, 5}), QColor(Qt::red));
    auto* s = t.state<PageState>(ui::Finder::byType<Page>());
    // A new painter of the same colour, and a sibling that changes: the second paint unchanged
    // makes the layer, and later frames reuse it.
    s->setState([&] { s->other = 30; });
    t.pump();
    EXPECT_EQ(paints, 2);
    EXPECT_TRUE(boundary->hasCachedLayer());
    s->setState([&] { s->other = 40; });
    t.pump();
    EXPECT_EQ(paints, 2);
    // At width 40 the sibling spans x 20 to 60, so 45 is blue, where the first width of 10 ended
    // at 30. The page was redrawn although the painter did not run.
    EXPECT_EQ(t.colorAt({45, 5}), QColor(Qt::blue));
    EXPECT_EQ(t.colorAt({5, 5}), QColor(Qt::red));
    s->setState([&] { s->dot = Qt::green; });
    t.pump();
    EXPECT_EQ(paints, 3);
    EXPECT_FALSE(boundary->hasCachedLayer()) << "a changed subtree is painted straight again";
    EXPECT_EQ(t.colorAt({5, 5}), QColor(Qt::green));
}

TEST(FrameTest, DecorationsPaintFillsGradientsBordersAndCircles) {
    ui::Tester t({300, 100});
    ui::BoxDecoration linear{.gradient = ui::LinearGradient{.colors = {Qt::black, Qt::white}}};
    ui::BoxDecoration radial{.gradient = ui::RadialGradient{.center = {}, .radius = 0.5, .colors = {Qt::white, Qt::black}, .stops = {0, 1}}};
    ui::BoxDecoration ring{.color = QColor(Qt::red), .border = {.width = 10, .color = Qt::blue}, .shape = ui::BoxShape::circle};
    // Each cell is 100 units square, so the three start at x 0, 100 and 200 and fill the tester's
    // width.
    auto cell = [](ui::BoxDecoration d) {
        return ui::SizedBox{.width = 100, .height = 100, .child = ui::DecoratedBox{.decoration = std::move(d)}};
    };
    t.setRoot(ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::start, .children = {cell(linear), cell(radial), cell(ring)}});
    EXPECT_LT(t.colorAt({2, 50}).lightness(), 20);
    EXPECT_GT(t.colorAt({97, 50}).lightness(), 235);
    EXPECT_NEAR(t.colorAt({50, 50}).lightness(), 128, 12);
    EXPECT_GT(t.colorAt({150, 50}).lightness(), 235);
    // A radius of 0.5 is half the cell's side, 50 units; this point lies 49 below the centre at
    // (150, 50), almost at the black stop.
    EXPECT_LT(t.colorAt({150, 99}).lightness(), 20);
    EXPECT_EQ(t.colorAt({250, 50}), QColor(Qt::red));
    // The circle's top edge is at y 0 and its border is 10 wide, so y 4 falls within the border.
    EXPECT_EQ(t.colorAt({250, 4}), QColor(Qt::blue));
    EXPECT_EQ(t.colorAt({201, 1}).alpha(), 0);  // outside the circle
    EXPECT_TRUE(t.savePng(QDir::temp().filePath("korvane-ui-decorations.png")));
}

}  // namespace
