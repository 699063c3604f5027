// Box shadows: the blurred mask's profile, its cache, and shadows painted around a box.
#include "platform/ui/shadow.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

TEST(Shadow, BlurSpreadsASharpEdgeSymmetrically) {
    QImage a(201, 101, QImage::Format_Alpha8);
    a.fill(0);
    for (int y = 0; y < 101; ++y)
        for (int x = 50; x < 201; ++x) a.scanLine(y)[x] = 255;
    ui::shadow::blurAlpha(a, 6);
    const uchar* p = a.constScanLine(50);
    EXPECT_LT(p[20], 3);                    // far outside stays clear
    EXPECT_GT(p[120], 250);                 // far inside stays full
    EXPECT_NEAR(p[50] + p[49], 255, 12);    // half way at the edge
    for (int x = 21; x < 120; ++x) EXPECT_LE(p[x - 1], p[x] + 1) << x;  // monotonic ramp
    EXPECT_GT(p[44], 20);
    EXPECT_LT(p[56], 235);
}

TEST(Shadow, CachedImageAndExtent) {
    ui::shadow::clearCache();
    const QImage a = ui::shadow::image({200, 300}, ui::BoxShape::rectangle, ui::BorderRadius::all(14), 16, QColor(0, 0, 0, 153), 1);
    const QImage b = ui::shadow::image({200, 300}, ui::BoxShape::rectangle, ui::BorderRadius::all(14), 16, QColor(0, 0, 0, 153), 1);
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    EXPECT_EQ(ui::shadow::cachedCount(), 1);
    const int pad = int(ui::shadow::extentFor(16));
    EXPECT_EQ(a.size(), QSize(200 + 2 * pad, 300 + 2 * pad));
    // Centre at the colour's alpha, corners of the padded image clear.
    EXPECT_EQ(qAlpha(a.pixel(a.width() / 2, a.height() / 2)), 153);
    EXPECT_EQ(qAlpha(a.pixel(0, 0)), 0);
    // Symmetric on both axes.
    for (int x = 0; x < a.width(); x += 7)
        EXPECT_EQ(qAlpha(a.pixel(x, a.height() / 2)), qAlpha(a.pixel(a.width() - 1 - x, a.height() / 2))) << x;
    for (int y = 0; y < a.height(); y += 7)
        EXPECT_EQ(qAlpha(a.pixel(a.width() / 2, y)), qAlpha(a.pixel(a.width() / 2, a.height() - 1 - y))) << y;
    // Twice the device scale is twice the pixels, another entry.
    const QImage c = ui::shadow::image({200, 300}, ui::BoxShape::rectangle, ui::BorderRadius::all(14), 16, QColor(0, 0, 0, 153), 2);
    EXPECT_EQ(c.width(), 400 + 2 * int(std::ceil(ui::shadow::extentFor(16) * 2)));
    EXPECT_EQ(ui::shadow::cachedCount(), 2);
}

TEST(Shadow, AShadowFadingInIsOneImageDrawnAtItsAlpha) {
    // A focus shadow fades in with its colour's alpha; the home rows, the wide rows and the
    // films grid each have a card size of their own.
    const QSizeF cards[] = {{200, 300}, {400, 225}, {224, 336}};
    const auto step = [](int eighth) { return QColor(0, 0, 0, 153 * eighth / 8); };
    const auto shadowOf = [](QSizeF size, QColor color) {
        return ui::shadow::image(size, ui::BoxShape::rectangle, ui::BorderRadius::all(14), 16, color, 1);
    };
    ui::shadow::clearCache();
    for (QSizeF card : cards) {
        // Fading in, each larger alpha makes the image again; once at the top, the fade out
        // and every fade after find that one image.
        for (int e = 1; e <= 8; ++e) shadowOf(card, step(e));
        const qint64 top = shadowOf(card, step(8)).cacheKey();
        for (int e = 8; e >= 1; --e) EXPECT_EQ(shadowOf(card, step(e)).cacheKey(), top) << card.width() << " step " << e;
        for (int e = 1; e <= 8; ++e) EXPECT_EQ(shadowOf(card, step(e)).cacheKey(), top) << card.width() << " step " << e;
    }
    EXPECT_EQ(ui::shadow::cachedCount(), 3);
    // Another colour is another image.
    EXPECT_NE(shadowOf(cards[0], QColor(10, 12, 16, 153)).cacheKey(), shadowOf(cards[0], step(8)).cacheKey());
    // Cards of ever other sizes (a page that grows them) stay within the bytes.
    for (int w = 200; w < 300; w += 4) shadowOf({double(w), 300}, step(8));
    EXPECT_LE(ui::shadow::cachedBytes(), 8ll << 20);

    // Painted, each step is the shape's image at the step's alpha: the centre of a shadow
    // painted on a clear image has the colour's alpha, and its fading edge the same share of it.
    const QRectF box(60, 60, 200, 300);
    const auto painted = [&](QColor color) {
        QImage out(320, 420, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter p(&out);
        ui::shadow::paint(p, box, ui::BoxShape::rectangle, ui::BorderRadius::all(14), {.color = color, .blur = 16});
        return out;
    };
    const QImage full = painted(QColor(0, 0, 0, 255));
    for (int e : {1, 4, 8}) {
        const QImage faded = painted(step(e));
        EXPECT_NEAR(qAlpha(faded.pixel(160, 210)), step(e).alpha(), 1) << "step " << e;
        for (int x = 30; x < 70; x += 3)
            EXPECT_NEAR(qAlpha(faded.pixel(x, 210)), qAlpha(full.pixel(x, 210)) * step(e).alpha() / 255.0, 1.5) << "step " << e << " x " << x;
    }
}

TEST(Shadow, PaintedAroundTheBoxWithOffsetAndSpread) {
    ui::Tester t({400, 400});
    t.setRoot(ui::DecoratedBox{
        .decoration = {.color = QColor(Qt::white)},
        .child = ui::Center{.child = ui::SizedBox{
                                .width = 100, .height = 100,
                                .child = ui::DecoratedBox{.decoration = {.color = QColor(Qt::red),
                                                                         .radius = ui::BorderRadius::all(10),
                                                                         .shadows = {{.color = QColor(0, 0, 0, 255),
                                                                                      .offset = {0, 20}, .blur = 10, .spread = 4}}}}}}});
    // The box is at 150..250. Below it the shadow, offset 20: dark near the box, fading out.
    const auto dark = [&](QPointF p) { return 255 - t.colorAt(p).red(); };
    EXPECT_EQ(t.colorAt({200, 200}), QColor(Qt::red));
    EXPECT_GT(dark({200, 262}), 150);
    EXPECT_GT(dark({200, 262}), dark({200, 280}));
    EXPECT_GT(dark({200, 280}), dark({200, 295}));
    EXPECT_LT(dark({200, 310}), 10);
    // Above the box the offset leaves much less shadow than below.
    EXPECT_LT(dark({200, 142}), dark({200, 258}));
    // Left and right are symmetric.
    EXPECT_NEAR(dark({139, 220}), dark({260, 220}), 1);  // pixels 149 and 250 are the first outside

    // The layer overflow covers the whole blur.
    ui::BoxDecoration d{.shadows = {{.offset = {0, 20}, .blur = 10, .spread = 4}}};
    EXPECT_GE(d.overflow().bottom, 20 + 4 + 3 * (10 * 0.57735 + 0.5) - 1);
}

}  // namespace
