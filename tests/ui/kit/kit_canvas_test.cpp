// KrvCanvas: the scale of a window size with its clamps, the page's metrics on the canvas, text
// that ignores the platform's text size, and pointer input mapped back to canvas units.
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"
#include "ui/kit/krv_canvas.h"

#include <gtest/gtest.h>

namespace {

// Copies the metrics it is given while building into *out, so a test can read what a page under
// the canvas sees. The pointer is written during the build and must still be valid then. Expanding
// makes its box take all the space offered, so the box's size is the canvas's size.
struct MediaProbe {
    ui::Key key;
    ui::MediaInfo* out;
    ui::ViewPtr build(ui::BuildContext& c) const {
        *out = ui::MediaScope::of(c);
        return ui::SizedBox::expand();
    }
};

// Starts from the host's current media, so the window size stays as the tester set it, and
// replaces the rest. The device pixel ratio is overwritten too: a caller whose tester has a ratio
// other than 1 must pass it again.
void setWindowMedia(ui::Tester& t, double textScale, double dpr = 1) {
    ui::MediaInfo m = t.host().media();
    m.devicePixelRatio = dpr;
    // Four different sides, so that a swapped or reused side shows up as a wrong number.
    m.padding = {12, 24, 36, 48};
    m.viewPadding = ui::Insets::all(30);
    m.viewInsets = {0, 0, 0, 300};
    m.textScale = textScale;
    t.host().setMedia(m);
}

// The scale is min(width / 1920, height / 1080), then clamped. For 1080 x 1920 the ratios are
// 0.5625 and 1.78, so 0.5625 wins; for 800 x 600 the smaller one is 0.417, which is raised to 0.5.
TEST(KrvCanvas, ScaleIsTheSmallerRatioKeptWithinHalfAndTwo) {
    struct Case { QSizeF window; double scale; };
    const Case cases[] = {
        {{1920, 1080}, 1},         {{1280, 720}, 2.0 / 3},   {{3840, 2160}, 2},       {{1920, 1200}, 1},
        {{2560, 1080}, 1},         {{1024, 768}, 1024.0 / 1920}, {{1080, 1920}, 0.5625},
        // clamped up to 0.5 and down to 2
        {{800, 600}, 0.5},         {{640, 360}, 0.5},        {{1, 1}, 0.5},
        {{5000, 3000}, 2},         {{7680, 4320}, 2},        {{3840, 2400}, 2},
        // right at the clamps
        {{960, 540}, 0.5},         {{3841, 2161}, 2},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(KrvCanvas::scaleFor(c.window), c.scale, 1e-12) << c.window.width() << " x " << c.window.height();
}

// The canvas is the window divided by the scale, so it is 1920 x 1080 only when the window has
// that shape and no clamp applies. 1920 x 1200 keeps scale 1 and gains height; 800 x 600 is held
// at 0.5 and becomes 1600 x 1200.
TEST(KrvCanvas, PageGetsTheCanvasMetricsAndFillsTheWindow) {
    struct Case { QSizeF window; double dpr; QSizeF canvas; };
    const Case cases[] = {
        {{1920, 1080}, 1, {1920, 1080}}, {{1280, 720}, 1, {1920, 1080}}, {{1280, 720}, 2, {1920, 1080}},
        {{3840, 2160}, 1, {1920, 1080}}, {{1920, 1200}, 1, {1920, 1200}}, {{2560, 1080}, 1.5, {2560, 1080}},
        {{800, 600}, 1, {1600, 1200}},   {{5000, 3000}, 1, {2500, 1500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.window.width()) + " x " + std::to_string(c.window.height()));
        ui::Tester t(c.window, c.dpr);
        // Set before the root, so that the probe's first build already sees these values.
        setWindowMedia(t, 1.6, c.dpr);
        ui::MediaInfo media;
        t.setRoot(KrvCanvas{.child = MediaProbe{.key = "page", .out = &media}});
        const double s = KrvCanvas::scaleFor(c.window);
        EXPECT_NEAR(media.size.width(), c.canvas.width(), 1e-9);
        EXPECT_NEAR(media.size.height(), c.canvas.height(), 1e-9);
        // A canvas unit covers s window units, so the ratio to device pixels shrinks or grows with
        // s: 1280 x 720 at ratio 2 gives 2 x 2/3 = 1.33.
        EXPECT_NEAR(media.devicePixelRatio, c.dpr * s, 1e-12);
        // Insets are lengths in window units and go the other way, divided by s: at 2/3 the left
        // padding of 12 becomes 18 on the canvas.
        EXPECT_NEAR(media.padding.left, 12 / s, 1e-9);
        EXPECT_NEAR(media.padding.top, 24 / s, 1e-9);
        EXPECT_NEAR(media.padding.right, 36 / s, 1e-9);
        EXPECT_NEAR(media.padding.bottom, 48 / s, 1e-9);
        EXPECT_NEAR(media.viewPadding.top, 30 / s, 1e-9);
        EXPECT_NEAR(media.viewInsets.bottom, 300 / s, 1e-9);
        // The window's text scale was set to 1.6 above; the page must still see 1.
        EXPECT_EQ(media.textScale, 1);
        // The page's box is the canvas, drawn scaled so that it covers the window exactly.
        EXPECT_NEAR(t.box(ui::Finder::byKey("page"))->size().width(), c.canvas.width(), 1e-9);
        // The box's own size is in canvas units, while this rectangle is in window units after the
        // scaling. Both are checked because a page could have the right size and still be drawn at
        // the wrong place.
        const QRectF shown = t.rect(ui::Finder::byKey("page"));
        EXPECT_NEAR(shown.left(), 0, 1e-9);
        EXPECT_NEAR(shown.top(), 0, 1e-9);
        EXPECT_NEAR(shown.width(), c.window.width(), 1e-6);
        EXPECT_NEAR(shown.height(), c.window.height(), 1e-6);
    }
}

// The squares are placed in canvas units and the pixels are read in window units, so each canvas
// point is multiplied by s. At 1280 x 720 the point (305, 205) is read at about (203, 137).
TEST(KrvCanvas, PaintsThroughTheScaleFromTheTopLeft) {
    for (const QSizeF window : {QSizeF(1280, 720), QSizeF(2560, 1080), QSizeF(800, 600)}) {
        SCOPED_TRACE(window.width());
        ui::Tester t(window);
        const double s = KrvCanvas::scaleFor(window);
        t.setRoot(KrvCanvas{.child = ui::Stack{.fit = ui::StackFit::expand, .children = {
            ui::DecoratedBox{.decoration = {.color = QColor(Qt::black)}},
            ui::Positioned{.left = 300, .top = 200, .width = 400, .height = 100,
                           .child = ui::DecoratedBox{.decoration = {.color = QColor(Qt::red)}}},
            // the canvas's bottom-right corner
            ui::Positioned{.right = 0, .bottom = 0, .width = 60, .height = 60,
                           .child = ui::DecoratedBox{.decoration = {.color = QColor(Qt::blue)}}},
        }}});
        // The red box spans 300 to 700 across and 200 to 300 down. The points lie 5 units inside
        // two opposite corners, then 5 units past its right edge.
        EXPECT_EQ(t.colorAt(QPointF(305 * s, 205 * s)), QColor(Qt::red));
        EXPECT_EQ(t.colorAt(QPointF(695 * s, 295 * s)), QColor(Qt::red));
        EXPECT_EQ(t.colorAt(QPointF(705 * s, 205 * s)), QColor(Qt::black));
        // Measured from the window's own corner without s, so it fails if the canvas ends short of
        // the window. Even at scale 0.5 the blue square is 30 window units wide, so 2 units in is
        // well inside it.
        EXPECT_EQ(t.colorAt(QPointF(window.width() - 2, window.height() - 2)), QColor(Qt::blue));
    }
}

TEST(KrvCanvas, TextIgnoresThePlatformTextSize) {
    QSizeF sizes[2];
    for (int i = 0; i < 2; ++i) {
        ui::Tester t({1280, 720});
        // Only the text scale differs between the two rounds; the window is the same.
        setWindowMedia(t, i == 0 ? 1.0 : 2.0);
        t.setRoot(KrvCanvas{.child = ui::Align{.alignment = ui::Alignment::topLeft(),
                                               .child = ui::Text{.key = "label", .text = "Filmes e séries", .style = {.size = 30}}}});
        sizes[i] = t.box(ui::Finder::byKey("label"))->size();
    }
    // Guards the comparison below: two empty labels would also be equal.
    EXPECT_GT(sizes[0].width(), 100);
    EXPECT_EQ(sizes[0], sizes[1]);
}

TEST(KrvCanvas, PointerInputIsMappedBackToCanvasUnits) {
    for (const QSizeF window : {QSizeF(1280, 720), QSizeF(1920, 1080), QSizeF(3840, 2160), QSizeF(800, 600)}) {
        SCOPED_TRACE(window.width());
        const double s = KrvCanvas::scaleFor(window);
        // The gesture callbacks write to these by reference, so they are declared before the
        // tester and outlive its views.
        std::vector<int> taps;
        std::optional<ui::DragDetails> start, last;
        ui::Views cells;
        // Four targets 200 x 200 in a row at canvas x 100, 300, 500, 700.
        for (int i = 0; i < 4; ++i)
            cells.push_back(ui::Positioned{.left = 100 + 200.0 * i, .top = 400, .width = 200, .height = 200,
                                           .child = ui::GestureDetector{.behavior = ui::HitTestBehavior::opaque, .onTap = [&taps, i] { taps.push_back(i); }}});
        cells.push_back(ui::Positioned{.left = 1000, .top = 100, .width = 400, .height = 300,
                                       .child = ui::GestureDetector{.behavior = ui::HitTestBehavior::opaque,
                                                                    .onHorizontalDragStart = [&](const ui::DragDetails& d) { start = d; },
                                                                    .onHorizontalDragUpdate = [&](const ui::DragDetails& d) { last = d; }}});
        ui::Tester t(window);
        t.setRoot(KrvCanvas{.child = ui::Stack{.fit = ui::StackFit::expand, .children = cells}});

        // Window points of canvas (x, 500): the target under each is the one drawn there.
        for (const double x : {150.0, 310.0, 690.0, 899.0}) t.tap(QPointF(x * s, 500 * s), ui::PointerKind::touch);
        EXPECT_EQ(taps, (std::vector<int>{0, 1, 2, 3}));
        // The row of targets ends at 900 and the pad begins at 1000, so the tap falls between
        // them.
        t.tap(QPointF(950 * s, 500 * s));
        EXPECT_EQ(taps.size(), 4u) << "nothing at canvas x 950";

        // A drag across the pad: positions in the pad's own canvas units.
        t.drag(QPointF(1100 * s, 250 * s), QPointF(1300 * s, 250 * s), ui::PointerKind::touch, 10);
        ASSERT_TRUE(start && last);
        // The pad begins at canvas (1000, 100), so the end of the drag at (1300, 250) is (300,
        // 150) inside it, whatever the window's scale.
        EXPECT_NEAR(last->localPosition.x(), 300, 1e-6);
        EXPECT_NEAR(last->localPosition.y(), 150, 1e-6);
        // The start is only bounded, because a drag may be recognised some way after the press at
        // local x 100. It has to lie between that point and the end.
        EXPECT_LT(start->localPosition.x(), 300);
        EXPECT_GE(start->localPosition.x(), 100 - 1e-6);
    }
}

}  // namespace
