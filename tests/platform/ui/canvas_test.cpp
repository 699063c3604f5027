// The design canvas: scale and canvas size per window, the page's media, painting through the
// scale and pointer positions mapped back; and SVG drawings.
#include "platform/ui/design_canvas.h"
#include "platform/ui/svg.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A view whose only job is to report: its build copies the media its context sees into out. Out
// must point to a live object at each build, and its value means something only after setRoot has
// built the tree.
struct MediaProbe {
    ui::Key key;
    ui::MediaInfo* out;
    ui::ViewPtr build(ui::BuildContext& c) const {
        *out = ui::MediaScope::of(c);
        return ui::SizedBox::expand();
    }
};

// The expected values follow one rule: the scale is the smaller of width / 1920 and height / 1080,
// held between 0.5 and 2, and the canvas is the window divided by it. For 3440 x 1440 the height
// decides, 1440 / 1080 = 1.333, and the canvas is 2580 x 1080. For 800 x 600 the width would give
// 0.417, so 0.5 is used and the canvas grows to 1600 x 1200.
TEST(DesignCanvas, ScaleAndCanvasPerWindow) {
    struct Case { QSizeF window; double scale; QSizeF canvas; };
    const Case cases[] = {
        {{1920, 1080}, 1, {1920, 1080}},   {{1280, 720}, 2.0 / 3, {1920, 1080}}, {{3840, 2160}, 2, {1920, 1080}},
        {{1920, 1200}, 1, {1920, 1200}},   {{2560, 1080}, 1, {2560, 1080}},      {{3440, 1440}, 1440.0 / 1080, {2580, 1080}},
        {{800, 600}, 0.5, {1600, 1200}},   {{5000, 3000}, 2, {2500, 1500}},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ui::DesignCanvas::scaleFor(c.window), c.scale, 1e-9) << c.window.width();
        const QSizeF canvas = ui::DesignCanvas::canvasFor(c.window);
        EXPECT_NEAR(canvas.width(), c.canvas.width(), 1e-6) << c.window.width();
        EXPECT_NEAR(canvas.height(), c.canvas.height(), 1e-6) << c.window.width();
    }
}

TEST(DesignCanvas, PageLaidOutOnTheCanvasAndPaintedThroughTheScale) {
    // Windows at least as wide as 16:9, so the height sets the scale and the canvas is 1080 high
    // in each.
    for (QSizeF window : {QSizeF(1280, 720), QSizeF(1920, 1080), QSizeF(3840, 2160), QSizeF(2560, 1080)}) {
        ui::Tester t(window);
        ui::MediaInfo media;
        // Starts from the host's own media so the window size in it stays right, and is set before
        // setRoot so that the first build already sees it.
        ui::MediaInfo windowMedia = t.host().media();
        windowMedia.padding = ui::Insets::all(30);
        windowMedia.viewInsets = {0, 0, 0, 60};
        windowMedia.textScale = 1.5;
        t.host().setMedia(windowMedia);
        t.setRoot(ui::DesignCanvas{.child = ui::Stack{.children = {
                                       MediaProbe{.out = &media},
                                       ui::Positioned{.left = 1720, .top = 880, .width = 200, .height = 200,
                                                      .child = ui::DecoratedBox{.key = "corner", .decoration = {.color = QColor(Qt::red)}}},
                                   }}});
        const double s = ui::DesignCanvas::scaleFor(window);
        const QSizeF canvas = ui::DesignCanvas::canvasFor(window);
        EXPECT_EQ(canvas.height(), 1080) << "no letterbox: the canvas is as wide as the window";
        EXPECT_NEAR(media.size.width(), canvas.width(), 1e-9);
        EXPECT_NEAR(media.size.height(), 1080, 1e-9);
        // The canvas passes on its scale in the pixel ratio and divides the insets by it. At 1280
        // x 720 the scale is 2/3, so a padding of 30 becomes 45 and the bottom view inset of 60
        // becomes 90. The window's text scale of 1.5 is not passed on.
        EXPECT_NEAR(media.devicePixelRatio, s, 1e-9);
        EXPECT_NEAR(media.padding.left, 30 / s, 1e-9);
        EXPECT_NEAR(media.viewInsets.bottom, 60 / s, 1e-9);
        EXPECT_EQ(media.textScale, 1);
        // The box at canvas (1720, 880) lands at window (1720 s, 880 s).
        const QRectF r = t.rect(ui::Finder::byKey("corner"));
        EXPECT_NEAR(r.left(), 1720 * s, 1e-6);
        EXPECT_NEAR(r.bottom(), 1080 * s, 1e-6);
        // Canvas (1820, 980) is the middle of the box, and (1700, 860) lies 20 outside its top
        // left corner both ways.
        EXPECT_EQ(t.colorAt(QPointF(1820 * s, 980 * s)), QColor(Qt::red));
        EXPECT_NE(t.colorAt(QPointF(1700 * s, 860 * s)), QColor(Qt::red));
        // A pointer at a window position hits what is drawn there.
        auto hits = t.host().hitTest(QPointF(1800 * s, 1000 * s));
        ASSERT_FALSE(hits.path().empty());
        // The front of the path is the innermost box hit, and its local position is in canvas
        // units at any scale: 1800 - 1720 = 80 and 1000 - 880 = 120.
        const QPointF local = hits.path().front().local;
        EXPECT_NEAR(local.x(), 80, 1e-6);
        EXPECT_NEAR(local.y(), 120, 1e-6);
    }
}

TEST(DesignCanvas, TestHookSetsTheCanvasSize) {
    ui::DesignCanvas::setTestCanvasSize(QSizeF(1000, 500));
    ui::Tester t({2000, 1000});
    ui::MediaInfo media;
    t.setRoot(ui::DesignCanvas{.child = MediaProbe{.out = &media}});
    // The hook is static, so it is undone before the checks and no later test inherits it. The
    // probe was already built by setRoot and keeps what it saw. Without the hook a 2000 x 1000
    // window would get a canvas of 2160 x 1080.
    ui::DesignCanvas::setTestCanvasSize(std::nullopt);
    EXPECT_EQ(media.size, QSizeF(1000, 500));
    EXPECT_NEAR(media.devicePixelRatio, 2, 1e-9);
}

// Fill and stroke both use currentColor, so the whole square takes the colour given to the
// picture. It has a viewBox but no width or height, which leaves the viewBox to give the natural
// size.
const QByteArray kIcon =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='currentColor' stroke-width='2.2'>"
    "<rect x='2' y='2' width='20' height='20' fill='currentColor'/></svg>";

TEST(Svg, DrawnInTheColourAtTheSizeAndCached) {
    // The cache is shared by the whole process, so it is emptied first to make the counts below
    // exact.
    ui::svg::clearCache();
    ui::Tester t({100, 100});
    t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(),
                        .child = ui::SvgPicture{.key = "icon", .markup = kIcon, .size = {48, 48}, .color = QColor(Qt::blue)}});
    EXPECT_EQ(t.rect(ui::Finder::byKey("icon")), QRectF(0, 0, 48, 48));
    EXPECT_EQ(t.colorAt({24, 24}), QColor(Qt::blue));
    // Outside the 48 x 48 picture nothing is painted, so the page stays transparent.
    EXPECT_EQ(t.colorAt({70, 70}).alpha(), 0);
    EXPECT_EQ(ui::svg::cachedCount(), 1);
    t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(),
                        .child = ui::SvgPicture{.key = "icon", .markup = kIcon, .size = {48, 48}, .color = QColor(Qt::yellow)}});
    EXPECT_EQ(t.colorAt({24, 24}), QColor(Qt::yellow));
    // Markup and size are the same as before and only the colour differs: the colour is part of
    // what tells cached drawings apart, and the blue one is still kept.
    EXPECT_EQ(ui::svg::cachedCount(), 2);
    EXPECT_EQ(ui::svg::naturalSize(kIcon), QSizeF(24, 24));
    // Bad markup draws nothing but keeps its size.
    t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(),
                        .child = ui::SvgPicture{.key = "bad", .markup = "<svg", .size = {30, 30}}});
    EXPECT_EQ(t.rect(ui::Finder::byKey("bad")).size(), QSizeF(30, 30));
}

TEST(Svg, AssetFilesFromTheAssetRoots) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("images");
    QFile f(dir.path() + "/images/logo.svg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kIcon);
    // Closing writes out the buffered bytes; the file is read back by its path just below.
    f.close();
    ui::svg::setAssetRoots({dir.path()});
    EXPECT_EQ(ui::svg::readAsset("images/logo.svg"), kIcon);
    // A name found under no root gives an empty array.
    EXPECT_TRUE(ui::svg::readAsset("images/none.svg").isEmpty());
    ui::Tester t({100, 100});
    t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(),
                        .child = ui::SvgPicture{.asset = "images/logo.svg", .size = {40, 40}, .color = QColor(Qt::red)}});
    EXPECT_EQ(t.colorAt({20, 20}), QColor(Qt::red));
    // The roots are global too and point into a directory that is removed when this test ends.
    ui::svg::setAssetRoots({});
}

}  // namespace
