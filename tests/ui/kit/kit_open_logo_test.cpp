// The opening logo on the manual clock: nothing shows before the delayed start, the phases of
// the timeline with the play glyph's overshoot, the finished logo kept, the start scheduled
// once across rebuilds, reduced motion, and the painted icon itself.
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"
#include "ui/kit/open_logo.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace open_logo::detail;

namespace {

// The logo under a value that a test changes to rebuild it.
struct Holder {
    ui::ValueNotifier<int>* tick;
    ui::ViewPtr build(ui::BuildContext&) const {
        return ui::ListenableBuilder{.listenable = tick, .builder = [](ui::BuildContext&, const ui::ViewPtr&) -> ui::ViewPtr {
                                         return ui::Align{.alignment = ui::Alignment::topLeft(), .child = OpenLogo{.height = 452}};
                                     }};
    }
};

struct Logo {
    ui::ValueNotifier<int> tick{0};
    ui::Tester t{QSizeF(1920, 1080)};
    Logo() { t.setRoot(Holder{&tick}); }
    const IconPainter& icon() {
        ui::Element* e = t.element(ui::Finder::byKey(ui::Key("open-logo-icon")));
        return static_cast<const IconPainter&>(*ui::propsOf<ui::CustomPaint>(e->view().get())->painter);
    }
    double wordmark() { return ui::propsOf<ui::Opacity>(t.element(ui::Finder::byKey(ui::Key("open-logo-wordmark")))->view().get())->opacity; }
    double wordmarkTop() { return t.rect(ui::Finder::byKey(ui::Key("open-logo-wordmark"))).top(); }
};

TEST(OpenLogo, EasingPhasesAndThePopOfThePlayGlyph) {
    EXPECT_DOUBLE_EQ(ease(0), 0);
    EXPECT_NEAR(ease(1), 1, 1e-6);
    // The curve is solved for x: E(0.5) is y at the x of 0.5, well past the middle.
    EXPECT_GT(ease(0.5), 0.85);
    EXPECT_LT(ease(0.5), 0.95);
    EXPECT_DOUBLE_EQ(phase(0.05, 0.1, 1.2), 0);
    EXPECT_NEAR(phase(1.2, 0.1, 1.2), 1, 1e-6);
    EXPECT_NEAR(phase(9, 0.1, 1.2), 1, 1e-6);
    EXPECT_DOUBLE_EQ(pop(0.8), 0);
    EXPECT_NEAR(pop(1.4), 1, 1e-6);
    double highest = 0;
    for (double t = 0.8; t <= 1.4; t += 0.001) highest = std::max(highest, pop(t));
    EXPECT_NEAR(highest, 1.12, 1e-3);
}

TEST(OpenLogo, NothingShowsUntilTheDelayedStartThenThePhasesRunInTurn) {
    ui::animation::setReducedMotion(false);
    Logo l;
    l.t.pump(340ms);  // within 350 ms of the first frame
    EXPECT_EQ(l.icon().outer, 0);
    EXPECT_EQ(l.icon().inner, 0);
    EXPECT_EQ(l.icon().play, 0);
    EXPECT_EQ(l.wordmark(), 0);
    // 0.1 s into the animation the outer ring has only just begun; the rest waits.
    l.t.pump(110ms);
    EXPECT_LT(l.icon().outer, 0.05);
    EXPECT_EQ(l.icon().inner, 0);
    // At 0.9 s: both rings drawing, the glyph popping in, the wordmark not yet.
    l.t.pump(800ms);
    EXPECT_GT(l.icon().outer, 0.8);
    EXPECT_GT(l.icon().inner, 0.5);
    EXPECT_GT(l.icon().play, 0);
    EXPECT_EQ(l.wordmark(), 0);
    const double hiddenTop = l.wordmarkTop();
    // At the end: all whole, the glyph back at exactly 1, the wordmark risen 22 units.
    l.t.pump(1s);
    EXPECT_NEAR(l.icon().outer, 1, 1e-6);
    EXPECT_NEAR(l.icon().inner, 1, 1e-6);
    EXPECT_NEAR(l.icon().play, 1, 1e-6);
    EXPECT_NEAR(l.wordmark(), 1, 1e-6);
    EXPECT_NEAR(hiddenTop - l.wordmarkTop(), 22, 0.01);
    EXPECT_NEAR(l.wordmarkTop(), 368, 0.01);
    EXPECT_TRUE(l.t.pumpAndSettle(1s));  // it rests on its last frame
}

TEST(OpenLogo, RebuildsNeverRestartIt) {
    ui::animation::setReducedMotion(false);
    Logo l;
    l.t.pump(1100ms);
    const double outer = l.icon().outer;
    ASSERT_GT(outer, 0);
    l.tick.setValue(1);
    l.t.pump();
    EXPECT_GE(l.icon().outer, outer);
    l.t.pump(2s);
    l.tick.setValue(2);
    l.t.pump(1s);
    EXPECT_NEAR(l.icon().outer, 1, 1e-6);
    EXPECT_NEAR(l.wordmark(), 1, 1e-6);
}

TEST(OpenLogo, ReducedMotionShowsTheFinishedLogoOnTheFirstFrame) {
    ui::animation::setReducedMotion(true);
    Logo l;
    EXPECT_NEAR(l.icon().outer, 1, 1e-6);
    EXPECT_NEAR(l.icon().inner, 1, 1e-6);
    EXPECT_NEAR(l.icon().play, 1, 1e-6);
    EXPECT_NEAR(l.wordmark(), 1, 1e-6);
    EXPECT_NEAR(l.wordmarkTop(), 368, 0.01);
    ui::animation::setReducedMotion(false);
}

TEST(OpenLogo, TheFinishedIconHasItsRingsGapAndGlyph) {
    ui::animation::setReducedMotion(true);
    Logo l;
    ui::animation::setReducedMotion(false);
    // Icon grid (100 x 100) to the 386.16 x 452 box at height 452: x = 52.08 + 3 gx, y = 12 + 3 gy.
    auto at = [&l](double gx, double gy) { return l.t.colorAt(QPointF(52.08 + 3 * gx, 12 + 3 * gy)); };
    const QColor left = at(8, 50);        // the outer ring's far left
    const QColor gap = at(92, 50);        // the gap faces right
    const QColor glyph = at(52, 50);      // inside the play glyph
    const QColor innerRight = at(78, 50); // the inner half ring's right side
    const QColor innerLeft = at(22, 50);  // no inner ring on the left
    EXPECT_GT(left.blue(), 200);
    EXPECT_LT(gap.alpha() * (gap.red() + gap.green() + gap.blue()), 30 * 255);
    EXPECT_GT(glyph.blue(), 180);
    EXPECT_GT(innerRight.red(), 100);  // silver
    EXPECT_LT(innerLeft.alpha() * (innerLeft.red() + innerLeft.green() + innerLeft.blue()), 30 * 255);
}

}  // namespace
