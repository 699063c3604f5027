// Tall fills and rounded clips are painted in bands of device rows; the pixels are those of one
// fill or one path clip, at fractional rows and device pixel ratios.
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"
#include "support/image_difference.h"

#include <QPainter>
#include <optional>
#include <gtest/gtest.h>

namespace {

const ui::BoxDecoration kFill{.gradient = ui::LinearGradient{.begin = ui::Alignment::topLeft(), .end = ui::Alignment::bottomRight(),
                                                             .colors = {QColor(0xFF2E7BFF), QColor(40, 200, 90, 160)}}};

// The same gradient as one fill (under one path clip when a radius is given), painted
// straight into an image.
QImage reference(QSize px, double dpr, const QRectF& rect, std::optional<ui::BorderRadius> radius) {
    QImage img(px, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(dpr, dpr);
    if (radius) p.setClipPath(radius->path(rect));
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0, QColor(0xFF2E7BFF));
    g.setColorAt(1, QColor(40, 200, 90, 160));
    p.fillRect(rect, g);
    return img;
}

ui::ViewPtr placed(QPointF at, ui::ViewPtr child) {
    return ui::Stack{.children = {ui::Positioned{.left = at.x(), .top = at.y(), .width = 200, .height = 300, .child = std::move(child)}}};
}

TEST(BandedPaintTest, RoundedClipsMatchOnePathClip) {
    struct Case {
        double dpr;
        QPointF at;
        ui::BorderRadius radius;
    };
    const Case cases[] = {
        {1, {20, 10.5}, ui::BorderRadius::all(14)},
        {2, {20, 10.25}, ui::BorderRadius::all(14)},
        {1.5, {20, 7}, ui::BorderRadius{.topLeft = 30, .topRight = 4, .bottomRight = 0, .bottomLeft = 12}},
        {1, {20.5, 10}, ui::BorderRadius::all(14)},  // fractional columns: one path clip
        {1, {20, 10}, ui::BorderRadius::all(120)},   // corners meet: one path clip
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dpr " << c.dpr << " at " << c.at.x() << "," << c.at.y());
        const QSizeF page(300, 360);
        ui::Tester t(page, c.dpr);
        t.setRoot(placed(c.at, ui::ClipRRect{.radius = c.radius, .child = ui::DecoratedBox{.decoration = kFill}}));
        const QImage shown = t.image();
        const QImage expected = reference(shown.size(), c.dpr, QRectF(c.at, QSizeF(200, 300)), c.radius);
        EXPECT_LE(testing_support::largestDifference(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied), expected), 1);
        EXPECT_EQ(qAlpha(shown.pixel(QPoint(int((c.at.x() + 1) * c.dpr), int((c.at.y() + 1) * c.dpr)))), 0) << "the corner is cut";
    }
}

TEST(BandedPaintTest, TallGradientFillsMatchOneFill) {
    for (double dpr : {1.0, 2.0, 1.25})
        for (QPointF at : {QPointF(20, 10), QPointF(20.5, 10.3), QPointF(3, 40.75)}) {
            SCOPED_TRACE(testing::Message() << "dpr " << dpr << " at " << at.x() << "," << at.y());
            ui::Tester t({300, 360}, dpr);
            t.setRoot(placed(at, ui::DecoratedBox{.decoration = kFill}));
            const QImage shown = t.image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            EXPECT_LE(testing_support::largestDifference(shown, reference(shown.size(), dpr, QRectF(at, QSizeF(200, 300)), std::nullopt)), 1);
        }
}

TEST(BandedPaintTest, LargeOpaqueGradientsShowTheSamePixelsFromTheirCache) {
    // Big enough to be kept as an image; drawn twice on new pages (the second from the cache),
    // at whole and fractional places (the latter filled as before) and pixel ratios.
    const ui::BoxDecoration linear{.gradient = ui::LinearGradient{.begin = ui::Alignment::topLeft(), .end = ui::Alignment::bottomRight(),
                                                                  .colors = {QColor(0xFF2E7BFF), QColor(0xFF6A2EFF), QColor(0xFF0A0C10)},
                                                                  .stops = {0, 0.45, 1}}};
    const ui::BoxDecoration radial{.gradient = ui::RadialGradient{.radius = 0.6, .colors = {QColor(0xFFFFC53D), QColor(0xFF0A0C10)}}};
    struct Case {
        const ui::BoxDecoration* decoration;
        double dpr;
        QPointF at;
    };
    const Case cases[] = {{&linear, 1, {0, 0}}, {&linear, 1, {13, 7}}, {&linear, 2, {13, 7.5}}, {&linear, 1, {13.5, 7}}, {&radial, 1.5, {10, 20}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dpr " << c.dpr << " at " << c.at.x() << "," << c.at.y());
        const QRectF rect(c.at, QSizeF(400, 300));
        QImage expected(QSize(460, 340) * c.dpr, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.scale(c.dpr, c.dpr);
            // Qt's own fill of the same gradient.
            if (c.decoration == &linear) {
                QLinearGradient g(rect.topLeft(), rect.bottomRight());
                g.setStops({{0, QColor(0xFF2E7BFF)}, {0.45, QColor(0xFF6A2EFF)}, {1, QColor(0xFF0A0C10)}});
                p.fillRect(rect, g);
            } else {
                QRadialGradient g(rect.center(), 0.6 * std::min(rect.width(), rect.height()));
                g.setStops({{0, QColor(0xFFFFC53D)}, {1, QColor(0xFF0A0C10)}});
                p.fillRect(rect, g);
            }
        }
        for (int round = 0; round < 2; ++round) {
            ui::Tester t({460, 340}, c.dpr);
            t.setRoot(ui::Stack{.children = {ui::Positioned{.left = c.at.x(), .top = c.at.y(), .width = 400, .height = 300,
                                                            .child = ui::DecoratedBox{.decoration = *c.decoration}}}});
            const QImage shown = t.image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            EXPECT_LE(testing_support::largestDifference(shown, expected), 1) << "round " << round;
        }
    }
}

}  // namespace
