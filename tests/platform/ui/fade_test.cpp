// The fade mask: the alpha gradient is rendered once per size and stops and reused.
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

TEST(FadeMask, MasksAreCachedBySizeAndStops) {
    ui::fade_mask::clearCache();
    using S = ui::fade_mask::Stop;
    const std::vector<S> stops{{0.8, 1}, {1, 0}};
    const QImage a = ui::fade_mask::mask({200, 30}, ui::Alignment::centerLeft(), ui::Alignment::centerRight(), stops);
    const QImage b = ui::fade_mask::mask({200, 30}, ui::Alignment::centerLeft(), ui::Alignment::centerRight(), stops);
    EXPECT_EQ(a.cacheKey(), b.cacheKey()) << "the same image object";
    EXPECT_EQ(ui::fade_mask::cachedCount(), 1);
    struct Other { QSize size; std::vector<S> stops; ui::Alignment end; };
    for (const Other& o : {Other{{201, 30}, stops, ui::Alignment::centerRight()}, Other{{200, 30}, {{0.5, 1}, {1, 0}}, ui::Alignment::centerRight()},
                           Other{{200, 30}, stops, ui::Alignment::bottomCenter()}})
        EXPECT_NE(ui::fade_mask::mask(o.size, ui::Alignment::centerLeft(), o.end, o.stops).cacheKey(), a.cacheKey());
    // Opaque before the first stop, clear at the end.
    EXPECT_EQ(qAlpha(a.pixel(10, 15)), 255);
    EXPECT_LT(qAlpha(a.pixel(199, 15)), 10);
}

TEST(FadeMask, TheCacheKeepsTheRecentMasksWithinItsBytes) {
    // A page-wide fade that grows makes a mask of several megabytes at every size it passes.
    ui::fade_mask::clearCache();
    const std::vector<ui::fade_mask::Stop> stops{{0, 1}, {1, 0}};
    const auto mask = [&](int height) {
        return ui::fade_mask::mask({1920, height}, ui::Alignment::topCenter(), ui::Alignment::bottomCenter(), stops);
    };
    for (int h = 600; h < 640; ++h) mask(h);
    EXPECT_LE(ui::fade_mask::cachedBytes(), 16ll << 20);
    EXPECT_GE(ui::fade_mask::cachedCount(), 3);
    // The latest are kept: asked again, the same image.
    const QImage last = mask(639);
    EXPECT_EQ(mask(639).cacheKey(), last.cacheKey());
    const QImage before = mask(638);
    EXPECT_EQ(mask(638).cacheKey(), before.cacheKey());
    // Small masks, such as a faded text line's, fill the count before the bytes.
    ui::fade_mask::clearCache();
    for (int w = 100; w < 200; ++w) ui::fade_mask::mask({w, 30}, ui::Alignment::centerLeft(), ui::Alignment::centerRight(), stops);
    EXPECT_EQ(ui::fade_mask::cachedCount(), 64);
}

TEST(FadeMask, PaintingAgainReusesTheMask) {
    ui::fade_mask::clearCache();
    ui::Tester t({300, 100});
    t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(), .child = ui::FadeMask{
        .child = ui::SizedBox{.width = 200, .height = 40, .child = ui::DecoratedBox{.decoration = {.color = Qt::white}}}}});
    EXPECT_EQ(ui::fade_mask::cachedCount(), 1);
    EXPECT_GT(qAlpha(t.image().pixel(5, 20)), 240);
    EXPECT_LT(qAlpha(t.image().pixel(196, 20)), 20);
    const QImage mask = ui::fade_mask::mask({200, 40}, ui::Alignment::centerLeft(), ui::Alignment::centerRight(), {{0, 1}, {1, 0}});
    EXPECT_EQ(ui::fade_mask::cachedCount(), 1) << "the box asked for this very mask";
    for (int i = 0; i < 3; ++i) {
        t.host().rootBox()->markNeedsPaint();
        t.pump();
    }
    EXPECT_EQ(ui::fade_mask::cachedCount(), 1);
    EXPECT_EQ(ui::fade_mask::mask({200, 40}, ui::Alignment::centerLeft(), ui::Alignment::centerRight(), {{0, 1}, {1, 0}}).cacheKey(),
              mask.cacheKey());

    // A faded text line uses one cached mask however often it paints.
    ui::fade_mask::clearCache();
    ui::ParagraphRequest request;
    request.runs = {{QStringLiteral("A long line of text that is cut with a fade at the end"), ui::TextStyle{.size = 20}.resolve()}};
    request.maxWidth = 150;
    request.maxLines = 1;
    request.overflow = ui::TextOverflow::fade;
    auto p = ui::Paragraph::layout(request);
    QImage img(150, 40, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 3; ++i) {
        img.fill(Qt::transparent);
        QPainter painter(&img);
        p->paint(painter, {0, 0}, 150, ui::TextAlign::start);
    }
    EXPECT_EQ(ui::fade_mask::cachedCount(), 1);
}

}  // namespace
