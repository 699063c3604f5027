// Implicit animations (size, offset, slide, scale) and the cross-fade switcher, on the manual
// clock: what a page shows at points of a change, a change turned mid-way, and the end.
#include "platform/ui/animated_views.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A page whose one input the test changes: the view under test is rebuilt from it.
struct HostState;
struct Host {
    // Runs on each build of the state with its current step. The tests keep the tree's shape the
    // same for the steps they use and vary a value or the switcher's child.
    std::function<ui::ViewPtr(int step)> make;
    // Just declared here: the body needs HostState complete, while HostState's build in turn reads
    // make from a complete Host.
    std::unique_ptr<ui::StateBase> createState() const;
};
struct HostState final : ui::State<Host> {
    int step = 0;
    ui::ViewPtr build(ui::BuildContext&) override { return view().make(step); }
};
std::unique_ptr<ui::StateBase> Host::createState() const { return std::make_unique<HostState>(); }

// Sets the input and builds the page with it. The pump carries no time, so a change is in place
// before its animation has moved, and the caller chooses when the first animated frame comes. A
// failed ASSERT leaves this helper, not the test that called it.
void setStep(ui::Tester& t, int step) {
    auto* s = t.state<HostState>(ui::Finder::byType<Host>());
    ASSERT_TRUE(s);
    s->setState([&] { s->step = step; });
    t.pump();
}

// The key sits on the outer SizedBox, so a lookup by key gives the 100 x 60 layout box as its
// ancestors move or scale it.
ui::ViewPtr box(const char* key) {
    return ui::SizedBox{.key = key, .width = 100, .height = 60, .child = ui::DecoratedBox{.decoration = {.color = Qt::white}}};
}

// Where the box shows in the page at a time after its animation started (the first frame after
// the change). Frames come every 16 ms: the times are whole frames.
struct Sample {
    // Times within a path must not go down: expectPath pumps the difference from the sample
    // before.
    std::chrono::milliseconds at;
    QRectF rect;
};

// Call it straight after setStep. The 16 ms frame it pumps first counts as time zero, so a sample
// at 64 ms is read with the clock 80 ms past the change.
void expectPath(ui::Tester& t, const char* key, const std::vector<Sample>& path) {
    t.pump(16ms);  // the animation's first frame
    std::chrono::milliseconds now{0};
    for (const Sample& s : path) {
        t.pump(s.at - now);
        now = s.at;
        const QRectF r = t.rect(ui::Finder::byKey(key));
        SCOPED_TRACE(testing::Message() << "at " << s.at.count() << " ms");
        // The tolerance absorbs rounding in the interpolation, while a value one frame early or
        // late still fails in these paths.
        EXPECT_NEAR(r.x(), s.rect.x(), 0.01);
        EXPECT_NEAR(r.y(), s.rect.y(), 0.01);
        EXPECT_NEAR(r.width(), s.rect.width(), 0.01);
        EXPECT_NEAR(r.height(), s.rect.height(), 0.01);
    }
}

TEST(ImplicitAnimation, SizeOffsetSlideAndScaleMoveToTheirNewValueOverTheDuration) {
    struct Case {
        const char* what;
        std::function<ui::ViewPtr(int)> make;  // step 0: before, 1: after
        std::vector<Sample> path;
    };
    // Progress is linear: at 32 of 128 ms a quarter is done, so the first case shows 200 + 100 / 4
    // = 225 by 100 + 50 / 4 = 112.5. Its sample at 256 ms checks that the value holds after the
    // end.
    const std::vector<Case> cases = {
        {"a face grows from 200 x 100 to 300 x 150",
         [](int step) {
             return ui::Align{.alignment = ui::Alignment::topLeft(),
                              .child = ui::AnimatedSizedBox{.width = step ? 300.0 : 200.0, .height = step ? 150.0 : 100.0, .duration = 128ms,
                                                            .child = ui::DecoratedBox{.key = "face", .decoration = {.color = Qt::white}}}};
         },
         {{0ms, {0, 0, 200, 100}}, {32ms, {0, 0, 225, 112.5}}, {64ms, {0, 0, 250, 125}}, {128ms, {0, 0, 300, 150}}, {256ms, {0, 0, 300, 150}}}},
        {"a tile rises by 4",
         [](int step) {
             // This offset is in logical pixels: a quarter of the way the tile is at 50 - 4 / 4 =
             // 49.
             return ui::Align{.alignment = ui::Alignment::topLeft(), .child = ui::Padding{.padding = {50, 50, 0, 0},
                 .child = ui::AnimatedOffset{.offset = {0, step ? -4.0 : 0.0}, .duration = 128ms, .child = box("face")}}};
         },
         {{0ms, {50, 50, 100, 60}}, {32ms, {50, 49, 100, 60}}, {64ms, {50, 48, 100, 60}}, {128ms, {50, 46, 100, 60}}}},
        {"a sheet slides in from below by its own height",
         [](int step) {
             // This offset counts in the child's own size. The box rests at 400 - 60 = 340 and
             // starts one height lower, at 400, just outside the page; at 32 ms three quarters of
             // the height remain, 340 + 45 = 385.
             return ui::Align{.alignment = ui::Alignment::bottomLeft(),
                              .child = ui::AnimatedSlide{.offset = {0, step ? 0.0 : 1.0}, .duration = 128ms, .child = box("face")}};
         },
         {{0ms, {0, 400, 100, 60}}, {32ms, {0, 385, 100, 60}}, {64ms, {0, 370, 100, 60}}, {128ms, {0, 340, 100, 60}}}},
        {"a card grows by a tenth about its centre",
         [](int step) {
             // The centre stays at (100, 80). Half way the scale is 1.05, so the box is 105 x 63
             // and its corner is at 100 - 52.5 = 47.5 and 80 - 31.5 = 48.5.
             return ui::Align{.alignment = ui::Alignment::topLeft(), .child = ui::Padding{.padding = {50, 50, 0, 0},
                 .child = ui::AnimatedScale{.scale = step ? 1.1 : 1.0, .duration = 128ms, .child = box("face")}}};
         },
         {{0ms, {50, 50, 100, 60}}, {64ms, {47.5, 48.5, 105, 63}}, {128ms, {45, 47, 110, 66}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tester for each case starts it at step 0 with no animation left from the one
        // before.
        ui::Tester t({640, 400});
        t.setRoot(Host{.make = c.make});
        setStep(t, 1);
        expectPath(t, "face", c.path);
        EXPECT_TRUE(t.pumpAndSettle()) << "the animation ends";
    }
}

TEST(ImplicitAnimation, AChangeMidwayTurnsFromWhatIsShown) {
    ui::Tester t({640, 400});
    t.setRoot(Host{.make = [](int step) {
        // Steps 0 and 2 share a target, so the last change goes back to where the box began.
        const double y = step == 0 ? 0.0 : step == 1 ? -40.0 : 0.0;
        return ui::Align{.alignment = ui::Alignment::topLeft(), .child = ui::Padding{.padding = {0, 100, 0, 0},
            .child = ui::AnimatedOffset{.offset = {0, y}, .duration = 128ms, .child = box("face")}}};
    }});
    setStep(t, 1);
    t.pump(16ms);
    t.pump(64ms);
    // Half of the way up: 100 - 40 / 2.
    EXPECT_NEAR(t.rect(ui::Finder::byKey("face")).y(), 80, 0.01);
    // Back down: from 80, not from the 60 it was heading to.
    setStep(t, 2);
    // No time has passed since the turn, so a jump to either end of the old animation would show
    // here.
    EXPECT_NEAR(t.rect(ui::Finder::byKey("face")).y(), 80, 0.01);
    t.pump(16ms);
    t.pump(64ms);
    // The turn takes a full duration of its own: half way from 80 to 100 is 90, where a start from
    // 60 would give 80.
    EXPECT_NEAR(t.rect(ui::Finder::byKey("face")).y(), 90, 0.01);
    t.pump(64ms);
    EXPECT_NEAR(t.rect(ui::Finder::byKey("face")).y(), 100, 0.01);
}

TEST(ImplicitAnimation, TapsFollowTheMovedChild) {
    int taps = 0;
    ui::Tester t({640, 400});
    t.setRoot(Host{.make = [&taps](int step) {
        // Two widths of the 100 wide box put it at x = 200. The detector is inside the slide, so a
        // tap reaches it only if hit testing applies the same shift as painting.
        return ui::Align{.alignment = ui::Alignment::topLeft(),
                         .child = ui::AnimatedSlide{.offset = {step ? 2.0 : 0.0, 0}, .duration = 96ms,
                                                    .child = ui::GestureDetector{.onTap = [&taps] { ++taps; }, .child = box("face")}}};
    }});
    setStep(t, 1);
    t.pumpAndSettle();
    EXPECT_EQ(t.rect(ui::Finder::byKey("face")).x(), 200);
    t.tap(QPointF(50, 30));
    EXPECT_EQ(taps, 0) << "where it was";
    t.tap(QPointF(250, 30));
    EXPECT_EQ(taps, 1) << "where it is";
}

TEST(ImplicitAnimation, ReducedMotionJumpsToTheNewValue) {
    // The setting is not tied to a tester, so it must be put back at the end or later tests would
    // jump too. The check before that is an EXPECT, which lets the reset run even when it fails.
    ui::animation::setReducedMotion(true);
    ui::Tester t({640, 400});
    t.setRoot(Host{.make = [](int step) {
        return ui::Align{.alignment = ui::Alignment::topLeft(),
                         .child = ui::AnimatedSizedBox{.width = step ? 300.0 : 200.0, .height = 100, .duration = 128ms,
                                                       .child = ui::DecoratedBox{.key = "face", .decoration = {.color = Qt::white}}}};
    }});
    setStep(t, 1);
    // setStep moved no time, so the full width must be there in the very first build.
    EXPECT_EQ(t.rect(ui::Finder::byKey("face")).width(), 300);
    ui::animation::setReducedMotion(false);
}

// ---- the switcher

ui::ViewPtr backdrop(const char* key, QColor color) {
    // A picture of 1280 x 720, as a backdrop decoded at its own size.
    QImage image(1280, 720, QImage::Format_RGB32);
    image.fill(color);
    // Picture and switcher box are both 16:9, so cover scales by 1.125 to 1440 x 810.
    return ui::Image{.key = key, .image = image, .fit = ui::BoxFit::cover};
}

TEST(AnimatedSwitcher, ChildrenFillTheSwitchersBoxWhileTheyCrossFade) {
    ui::Tester t({1920, 1080});
    t.setRoot(Host{.make = [](int step) {
        // The page is larger than the box, which tells filling the box apart from filling the
        // page.
        return ui::Align{.alignment = ui::Alignment::topLeft(),
                         .child = ui::SizedBox{.width = 1440, .height = 810,
                                               .child = ui::AnimatedSwitcher{.duration = 200ms,
                                                                             .child = step ? backdrop("b", Qt::blue) : backdrop("a", Qt::red)}}};
    }});
    EXPECT_EQ(t.rect(ui::Finder::byKey("a")), QRectF(0, 0, 1440, 810));
    setStep(t, 1);
    t.pump(100ms);
    // Half way: both are shown, over each other, each filling the box.
    EXPECT_EQ(t.rect(ui::Finder::byKey("a")), QRectF(0, 0, 1440, 810));
    EXPECT_EQ(t.rect(ui::Finder::byKey("b")), QRectF(0, 0, 1440, 810));
    // This point is inside the 1440 x 810 box but beyond 1280 x 720, so a child left at its
    // picture's own size would miss it.
    const QColor mid = t.colorAt({1400, 800});
    // Pure red has no blue and pure blue has no red, so both channels being well above zero needs
    // both children. The bounds are loose because the exact blend is not under test.
    EXPECT_GT(mid.red(), 60);
    EXPECT_GT(mid.blue(), 60);
    t.pumpAndSettle();
    EXPECT_EQ(t.count(ui::Finder::byKey("a")), 0) << "the old child is gone";
    EXPECT_EQ(t.rect(ui::Finder::byKey("b")), QRectF(0, 0, 1440, 810));
    EXPECT_EQ(t.colorAt({1400, 800}), QColor(Qt::blue));
}

TEST(AnimatedSwitcher, TakesALayoutAndATransitionBuilder) {
    ui::Tester t({800, 600});
    std::vector<double> seen;
    t.setRoot(Host{.make = [&seen](int step) {
        return ui::AnimatedSwitcher{
            .duration = 128ms,
            .layoutBuilder = [](ui::Views children) {
                // Children of this stack keep their own size, so the box stays 100 x 60 instead of
                // taking the 800 x 600 page.
                return ui::Stack{.alignment = ui::Alignment::topLeft(), .children = std::move(children)};
            },
            // The incoming child slides in from 100 to the right; the outgoing one slides out.
            .transitionBuilder = [&seen](const ui::ViewPtr& child, double value) -> ui::ViewPtr {
                seen.push_back(value);
                // A value of 1 is in place and 0 is 100 to the right. The incoming child's value
                // rises while the outgoing one's falls.
                return ui::Transform::translate({(1 - value) * 100, 0}, child);
            },
            .child = step ? box("new") : box("old")};
    }});
    EXPECT_EQ(t.rect(ui::Finder::byKey("old")), QRectF(0, 0, 100, 60)) << "laid out loosely by the caller's stack";
    setStep(t, 1);
    t.pump(16ms);
    t.pump(64ms);
    // At 64 of 128 ms both values are 0.5, so the two children meet at (1 - 0.5) * 100 = 50.
    EXPECT_NEAR(t.rect(ui::Finder::byKey("new")).x(), 50, 0.01);
    EXPECT_NEAR(t.rect(ui::Finder::byKey("old")).x(), 50, 0.01);
    t.pumpAndSettle();
    EXPECT_EQ(t.rect(ui::Finder::byKey("new")), QRectF(0, 0, 100, 60));
    EXPECT_EQ(t.count(ui::Finder::byKey("old")), 0);
    EXPECT_FALSE(seen.empty());
}

TEST(AnimatedSwitcher, FillsOnTheBoundedAxisInsideAnUnboundedOne) {
    ui::Tester t({800, 600});
    // Nothing changes here, so no Host is needed: the first layout is what counts. The box asks
    // for a width of 100 but is stretched to the view's 800.
    t.setRoot(ui::ScrollView{.child = ui::AnimatedSwitcher{.child = box("only")}});
    // Across the scroll view it fills the width; along it the child keeps its own height.
    EXPECT_EQ(t.rect(ui::Finder::byKey("only")).size(), QSizeF(800, 60));
}

}  // namespace
