// Tall fills and rounded clips are painted in bands of device rows; the pixels are those of one
// fill or one path clip, at fractional rows and device pixel ratios.
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"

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

int maxDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                              std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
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
        EXPECT_LE(maxDifference(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied), expected), 1);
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
            EXPECT_LE(maxDifference(shown, reference(shown.size(), dpr, QRectF(at, QSizeF(200, 300)), std::nullopt)), 1);
        }
}

}  // namespace
