// Tall fills and rounded clips are painted in bands of device rows; the pixels are those of one
// fill or one path clip, at fractional rows and device pixel ratios.
#include "platform/ui/shadow.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"
#include "support/image_difference.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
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

// The reference: what paint draws on a transparent image of size device pixels, in
// antialiased logical units at the device pixel ratio.
template <typename Paint>
QImage paintedByHand(QSize size, double dpr, Paint&& paint) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(dpr, dpr);
    paint(p);
    return image;
}

ui::ViewPtr placed(QPointF at, ui::ViewPtr child) {
    return ui::Stack{.children = {ui::Positioned{.left = at.x(), .top = at.y(), .width = 200, .height = 300, .child = std::move(child)}}};
}

TEST(BandedPaintTest, BandPathsHoldTheWholeCornersOfTheirSide) {
    // Wherever the cut runs (through the corners too), above and below together are the
    // rounded rectangle, and each holds all of its own side's corners.
    const QRectF rect(10, 20, 200, 300);
    const ui::BorderRadius radius{.topLeft = 150, .topRight = 90, .bottomRight = 0, .bottomLeft = 60};  // fitted to 125, 75, 0, 50
    const QPainterPath whole = radius.path(rect);
    for (double cut : {20.0, 60.0, 200.0, 300.0}) {
        SCOPED_TRACE(testing::Message() << "cut " << cut);
        const QPainterPath above = radius.pathAbove(rect, cut), below = radius.pathBelow(rect, cut);
        for (double y = 20.5; y < 320; y += 3.25)
            for (double x = 10.5; x < 210; x += 3.25) {
                const QPointF pt(x, y);
                const bool inside = whole.contains(pt);
                ASSERT_EQ(above.contains(pt) || below.contains(pt), inside) << x << "," << y;
                if (y < 20 + 125) {
                    ASSERT_EQ(above.contains(pt), inside) << x << "," << y;
                } else if (y > 320 - 50) {
                    ASSERT_EQ(below.contains(pt), inside) << x << "," << y;
                }
            }
    }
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
        {1, {20, 10}, ui::BorderRadius::all(120)},   // fitted down to 100: the corners meet
        {2, {20, 10.5}, ui::BorderRadius{.topLeft = 0, .topRight = 24, .bottomRight = 24, .bottomLeft = 0}},  // square left side
        {1.5, {20, 8}, ui::BorderRadius{.topLeft = 0, .topRight = 0, .bottomRight = 16, .bottomLeft = 40}},  // square top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dpr " << c.dpr << " at " << c.at.x() << "," << c.at.y());
        const QSizeF page(300, 360);
        ui::Tester t(page, c.dpr);
        t.setRoot(placed(c.at, ui::ClipRRect{.radius = c.radius, .child = ui::DecoratedBox{.decoration = kFill}}));
        const QImage shown = t.image();
        const QImage expected = reference(shown.size(), c.dpr, QRectF(c.at, QSizeF(200, 300)), c.radius);
        EXPECT_LE(testing_support::largestDifference(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied), expected), 1);
        if (c.radius.topLeft > 0) {
            EXPECT_EQ(qAlpha(shown.pixel(QPoint(int((c.at.x() + 1) * c.dpr), int((c.at.y() + 1) * c.dpr)))), 0) << "the corner is cut";
        }
    }
}

TEST(BandedPaintTest, RoundedFillsMatchOnePathFill) {
    const QBrush translucent(QColor(40, 200, 90, 160));
    const QBrush opaque(QColor(0xFF1A1E27));
    struct Case {
        double dpr;
        QPointF at;
        ui::BorderRadius radius;
        const QBrush* brush;  // nullptr: kFill's gradient
    };
    const Case cases[] = {
        {1, {20, 10}, ui::BorderRadius::all(14), &opaque},
        {1, {20, 10.5}, ui::BorderRadius::all(14), &translucent},
        {2, {20, 10.25}, ui::BorderRadius::all(14), nullptr},
        {1.5, {20, 7}, ui::BorderRadius{.topLeft = 30, .topRight = 4, .bottomRight = 0, .bottomLeft = 12}, &translucent},
        {1.5, {20, 7.1}, ui::BorderRadius::all(150), &opaque},  // fitted down to 100
        {2, {20.5, 3.3}, ui::BorderRadius::all(130), nullptr},  // fitted down, whole columns at this ratio
        {1, {20, 10.75}, ui::BorderRadius{.topLeft = 0, .topRight = 24, .bottomRight = 24, .bottomLeft = 0}, &translucent},
        {2, {20, 10}, ui::BorderRadius{.topLeft = 0, .topRight = 0, .bottomRight = 16, .bottomLeft = 40}, nullptr},
        {1.5, {20, 7.25}, ui::BorderRadius{.topLeft = 20, .topRight = 6, .bottomRight = 0, .bottomLeft = 0}, &translucent},
        {1, {20.5, 10}, ui::BorderRadius::all(14), &translucent},  // fractional columns: one path fill
        {1.5, {20.2, 10}, ui::BorderRadius::all(14), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dpr " << c.dpr << " at " << c.at.x() << "," << c.at.y() << " radius " << c.radius.topLeft
                                        << "/" << c.radius.topRight << "/" << c.radius.bottomRight << "/" << c.radius.bottomLeft);
        const QRectF rect(c.at, QSizeF(200, 300));
        ui::BoxDecoration decoration = kFill;
        decoration.radius = c.radius;
        if (c.brush) decoration = {.color = c.brush->color(), .radius = c.radius};
        ui::Tester t({300, 360}, c.dpr);
        t.setRoot(placed(c.at, ui::DecoratedBox{.decoration = decoration}));
        const QImage shown = t.image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage expected = paintedByHand(shown.size(), c.dpr, [&](QPainter& p) {
            QLinearGradient g(rect.topLeft(), rect.bottomRight());
            g.setColorAt(0, QColor(0xFF2E7BFF));
            g.setColorAt(1, QColor(40, 200, 90, 160));
            p.fillPath(c.radius.path(rect), c.brush ? *c.brush : QBrush(g));
        });
        EXPECT_LE(testing_support::largestDifference(shown, expected), 1);
    }
}

TEST(BandedPaintTest, SmallShapesFromTheirCacheMatchOnePathFill) {
    // Bars, badges and dots are kept as images of their pixels: painted again (from the image)
    // they match Qt's own path fill, at every subpixel place and scale.
    struct Case {
        QSizeF size;
        ui::BoxDecoration decoration;
        double dpr;
        QPointF at;
    };
    const Case cases[] = {
        {{172, 6}, {.color = QColor(255, 255, 255, 77), .radius = ui::BorderRadius::all(3)}, 1, {14, 280}},
        {{69, 6}, {.color = QColor(0xFF2E7BFF), .radius = ui::BorderRadius::all(3)}, 1.5, {14.3, 280.6}},
        {{40, 40}, {.color = QColor(10, 12, 16, 184), .shape = ui::BoxShape::circle}, 2, {148.25, 12.5}},
        {{40, 40}, {.color = QColor(10, 12, 16, 184), .shape = ui::BoxShape::circle}, 1, {148, 12}},
        {{90, 30}, {.color = QColor(0xFFE0212F), .radius = ui::BorderRadius{.topLeft = 15, .bottomRight = 8}}, 1, {20.5, 40.25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size.width() << "x" << c.size.height() << " dpr " << c.dpr << " at " << c.at.x()
                                        << "," << c.at.y());
        const QRectF rect(c.at, c.size);
        const QImage expected = paintedByHand(QSize(220, 320) * c.dpr, c.dpr, [&](QPainter& p) {
            p.fillPath(c.decoration.shapePath(rect), *c.decoration.color);
        });
        for (int round = 0; round < 2; ++round) {
            ui::Tester t({220, 320}, c.dpr);
            t.setRoot(ui::Stack{.children = {ui::Positioned{.left = c.at.x(), .top = c.at.y(), .width = c.size.width(), .height = c.size.height(),
                                                            .child = ui::DecoratedBox{.decoration = c.decoration}}}});
            const QImage shown = t.image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QImage blank(shown.size(), QImage::Format_ARGB32_Premultiplied);
            blank.fill(Qt::transparent);
            EXPECT_GT(testing_support::largestDifference(shown, blank), 60) << "the shape shows";
            EXPECT_LE(testing_support::largestDifference(shown, expected), 1) << "round " << round;
        }
    }
}

TEST(BandedPaintTest, ShadowsUnderOpaqueBoxesLookAsIfDrawnWhole) {
    // A strong shadow under the box: any part of it left out where the box does not cover
    // every pixel whole (the corners' edge pixels, a translucent fill, the box faded) shows.
    const ui::BoxShadow shadow{.color = QColor(255, 40, 0, 230), .offset = {0, 8}, .blur = 16};
    const ui::LinearGradient opaqueGradient{.colors = {QColor(0xFF2E7BFF), QColor(0xFF0A0C10)}};
    struct Case {
        double dpr;
        QPointF at;
        ui::BoxDecoration decoration;
        double opacity = 1;
        double scale = 1;  // the box grown from its top left (a card taking the focus)
    };
    const ui::BorderRadius round = ui::BorderRadius::all(14);
    const Case cases[] = {
        {1, {30, 20}, {.color = QColor(0xFF1A1E27), .radius = round, .shadows = {shadow}}},
        {2, {30, 20.5}, {.color = QColor(0xFF1A1E27), .radius = round, .shadows = {shadow}}},
        {1.5, {30, 20}, {.color = QColor(0xFF1A1E27), .radius = ui::BorderRadius{.topLeft = 40, .topRight = 2}, .shadows = {shadow}}},
        {1, {30.25, 20.5}, {.color = QColor(0xFF1A1E27), .radius = round, .shadows = {shadow}}},  // image between pixels: drawn whole
        {1, {30, 20}, {.gradient = opaqueGradient, .radius = round, .shadows = {shadow}}},
        {2, {30, 20}, {.color = QColor(0xFF1A1E27), .radius = ui::BorderRadius::all(400), .shadows = {shadow, {.color = Qt::white, .spread = 6}}}},
        {1, {30, 20}, {.color = QColor(26, 30, 39, 200), .radius = round, .shadows = {shadow}}},  // translucent: drawn whole
        {1, {30, 20}, {.color = QColor(0xFF1A1E27), .radius = round, .shadows = {shadow}}, 0.6},  // faded: drawn whole
        {1, {30, 20}, {.color = QColor(0xFF1A1E27), .radius = round, .shadows = {shadow}}, 1, 1.013},  // scaled
        {1.5, {30, 20.5}, {.color = QColor(0xFF1A1E27), .radius = round, .shadows = {shadow, {.color = Qt::white, .spread = 6}}}, 1, 1.04},
        {2, {30.25, 20}, {.gradient = opaqueGradient, .radius = round, .shadows = {shadow}}, 1, 0.97},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dpr " << c.dpr << " at " << c.at.x() << "," << c.at.y() << " opacity " << c.opacity << " scale "
                                        << c.scale);
        const QRectF rect(c.at, QSizeF(200, 300));
        ui::Tester t({300, 380}, c.dpr);
        t.setRoot(placed(c.at, ui::Transform::scale(c.scale, ui::Opacity{.opacity = c.opacity, .child = ui::DecoratedBox{.decoration = c.decoration}},
                                                    ui::Alignment::topLeft())));
        const QImage shown = t.image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Every shadow image drawn whole, then one path fill of the box.
        const QImage expected = paintedByHand(shown.size(), c.dpr, [&](QPainter& p) {
            p.translate(c.at);
            p.scale(c.scale, c.scale);
            p.translate(-c.at);
            p.setOpacity(c.opacity);
            for (const ui::BoxShadow& s : c.decoration.shadows) ui::shadow::paint(p, rect, ui::BoxShape::rectangle, c.decoration.radius, s);
            QBrush brush;
            if (c.decoration.color) brush = *c.decoration.color;
            else {
                QLinearGradient g(rect.topLeft() + QPointF(0, 150), rect.topLeft() + QPointF(200, 150));
                g.setStops({{0, opaqueGradient.colors[0]}, {1, opaqueGradient.colors[1]}});
                brush = g;
            }
            p.fillPath(c.decoration.radius.path(rect), brush);
        });
        EXPECT_LE(testing_support::largestDifference(shown, expected), 1);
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

TEST(BandedPaintTest, LargeGradientsShowTheSamePixelsFromTheirCache) {
    // Big enough to be kept as an image; drawn twice on new pages (the second from the cache),
    // at whole and fractional places (the latter filled as before) and pixel ratios. A
    // translucent one is blended over what is under it (here, nothing: the page is clear).
    const ui::BoxDecoration linear{.gradient = ui::LinearGradient{.begin = ui::Alignment::topLeft(), .end = ui::Alignment::bottomRight(),
                                                                  .colors = {QColor(0xFF2E7BFF), QColor(0xFF6A2EFF), QColor(0xFF0A0C10)},
                                                                  .stops = {0, 0.45, 1}}};
    const ui::BoxDecoration radial{.gradient = ui::RadialGradient{.radius = 0.6, .colors = {QColor(0xFFFFC53D), QColor(0xFF0A0C10)}}};
    const ui::BoxDecoration shade{.gradient = ui::LinearGradient{.begin = ui::Alignment::topCenter(), .end = ui::Alignment::bottomCenter(),
                                                                 .colors = {QColor(0, 0, 0, 0), QColor(0, 0, 0, 199)}}};
    // Across, translucent, with a stop before the end (a hero's fade behind its text).
    const ui::BoxDecoration side{.gradient = ui::LinearGradient{.begin = ui::Alignment::centerLeft(), .end = ui::Alignment::centerRight(),
                                                                .colors = {QColor(10, 12, 16, 240), QColor(10, 12, 16, 150), QColor(10, 12, 16, 0)},
                                                                .stops = {0, 0.4, 0.75}}};
    struct Case {
        const ui::BoxDecoration* decoration;
        double dpr;
        QPointF at;
    };
    const Case cases[] = {{&linear, 1, {0, 0}}, {&linear, 1, {13, 7}}, {&linear, 2, {13, 7.5}}, {&linear, 1, {13.5, 7}}, {&radial, 1.5, {10, 20}},
                          {&shade, 1, {13, 7}},   {&shade, 2, {13, 7.5}},  {&side, 1, {13, 7}},     {&side, 1.5, {10, 20}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dpr " << c.dpr << " at " << c.at.x() << "," << c.at.y());
        const QRectF rect(c.at, QSizeF(400, 300));
        // Qt's own fill of the same gradient.
        const QImage expected = paintedByHand(QSize(460, 340) * c.dpr, c.dpr, [&](QPainter& p) {
            if (c.decoration == &shade) {
                QLinearGradient g(QPointF(rect.center().x(), rect.top()), QPointF(rect.center().x(), rect.bottom()));
                g.setStops({{0, QColor(0, 0, 0, 0)}, {1, QColor(0, 0, 0, 199)}});
                p.fillRect(rect, g);
            } else if (c.decoration == &side) {
                QLinearGradient g(QPointF(rect.left(), rect.center().y()), QPointF(rect.right(), rect.center().y()));
                g.setStops({{0, QColor(10, 12, 16, 240)}, {0.4, QColor(10, 12, 16, 150)}, {0.75, QColor(10, 12, 16, 0)}});
                p.fillRect(rect, g);
            } else if (c.decoration == &linear) {
                QLinearGradient g(rect.topLeft(), rect.bottomRight());
                g.setStops({{0, QColor(0xFF2E7BFF)}, {0.45, QColor(0xFF6A2EFF)}, {1, QColor(0xFF0A0C10)}});
                p.fillRect(rect, g);
            } else {
                QRadialGradient g(rect.center(), 0.6 * std::min(rect.width(), rect.height()));
                g.setStops({{0, QColor(0xFFFFC53D)}, {1, QColor(0xFF0A0C10)}});
                p.fillRect(rect, g);
            }
        });
        for (int round = 0; round < 2; ++round) {
            ui::Tester t({460, 340}, c.dpr);
            t.setRoot(ui::Stack{.children = {ui::Positioned{.left = c.at.x(), .top = c.at.y(), .width = 400, .height = 300,
                                                            .child = ui::DecoratedBox{.decoration = *c.decoration}}}});
            const QImage shown = t.image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            EXPECT_LE(testing_support::largestDifference(shown, expected), 1) << "round " << round;
        }
    }
}

// Qt hands a tall fill or copy to the threads of its global pool, made at first need and
// kept a while after.
int poolThreads() {
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("Thread (pooled)")) ++n;
    }
    return n;
}

// The pool's threads after paint, with the pool emptied first. A thread the pool let go has
// told it so just before it ends: it is waited for until it is gone.
int poolThreadsAfter(const std::function<void()>& paint) {
    QThreadPool::globalInstance()->waitForDone();
    QDeadlineTimer deadline(5000);
    while (poolThreads() > 0 && !deadline.hasExpired()) QThread::msleep(1);
    EXPECT_EQ(poolThreads(), 0);
    paint();
    return poolThreads();
}

TEST(BandedPaintTest, TallPaintingStaysOnThePaintingThread) {
    // Painting off the painting thread costs more than it saves on a busy or single core.
    // First the probe itself: one plain tall fill does start the pool.
    EXPECT_GT(poolThreadsAfter([] {
                  QImage image(QSize(1920, 1080), QImage::Format_ARGB32_Premultiplied);
                  QPainter p(&image);
                  QLinearGradient g(QPointF(0, 0), QPointF(1920, 1080));
                  g.setStops({{0, QColor(0xFF2E7BFF)}, {1, QColor(40, 200, 90, 160)}});
                  p.fillRect(image.rect(), g);
              }),
              0);
    QImage photo(QSize(1600, 900), QImage::Format_ARGB32_Premultiplied);
    photo.fill(QColor(200, 120, 40, 180));
    const ui::BoxDecoration shade{.gradient = ui::LinearGradient{.begin = ui::Alignment::topCenter(), .end = ui::Alignment::bottomCenter(),
                                                                 .colors = {QColor(0, 0, 0, 0), QColor(0, 0, 0, 199)}}};
    struct Case {
        const char* what;
        ui::ViewPtr page;
    };
    const Case cases[] = {
        {"a translucent fill", ui::DecoratedBox{.decoration = {.color = QColor(10, 12, 16, 150)}}},
        {"a diagonal gradient", ui::DecoratedBox{.decoration = kFill}},
        {"a gradient from its cache", ui::DecoratedBox{.decoration = shade}},
        // Rows under the path of a corner hold several spans each, which Qt counts as rows:
        // a corner as tall as a band is still handed off.
        {"a rounded clip", ui::ClipRRect{.radius = ui::BorderRadius::all(8), .child = ui::DecoratedBox{.decoration = kFill}}},
        {"an image", ui::Image{.image = photo, .fit = ui::BoxFit::none}},
        {"a shadow", ui::Padding{.padding = {60, 60, 60, 60},
                                 .child = ui::DecoratedBox{.decoration = {.color = QColor(0xFF15171C),
                                                                          .shadows = {ui::BoxShadow{.color = QColor(0, 0, 0, 140), .blur = 40}}}}}},
    };
    for (double dpr : {1.0, 1.5})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at dpr " << dpr);
            ui::Tester t({1920, 1080}, dpr);
            t.setRoot(c.page);
            EXPECT_EQ(poolThreadsAfter([&] { t.render(dpr); }), 0);
        }
}

}  // namespace
