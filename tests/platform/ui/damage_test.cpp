// Damage painting: when only cached layers changed, a frame clears and repaints just their
// rectangles; everything else keeps its pixels, and the page equals a full repaint.
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"
#include "support/image_difference.h"

#include <gtest/gtest.h>

namespace {

struct SwatchState;
// A coloured square in its own layer; its state holds the colour.
struct Swatch {
    ui::Key key;
    QColor color;
    std::unique_ptr<ui::StateBase> createState() const;
};
struct SwatchState final : ui::State<Swatch> {
    QColor color;
    double width = 100;
    void onCreate() override { color = view().color; }
    ui::ViewPtr build(ui::BuildContext&) override {
        return ui::RepaintBoundary{.child = ui::SizedBox{.width = width, .height = 100,
                                                         .child = ui::DecoratedBox{.decoration = {.color = color}}}};
    }
};
std::unique_ptr<ui::StateBase> Swatch::createState() const { return std::make_unique<SwatchState>(); }

ui::ViewPtr page() {
    return ui::DecoratedBox{.decoration = {.color = QColor(10, 12, 16)},
                            .child = ui::Padding{.padding = ui::Insets::all(20), .child = ui::Row{
                                .crossAxisAlignment = ui::CrossAxisAlignment::start, .gap = 30,
                                .children = {Swatch{.key = "a", .color = Qt::red}, Swatch{.key = "b", .color = Qt::blue}}}}};
}

TEST(Damage, ALayerChangeRepaintsOnlyItsRectangle) {
    ui::Tester t({400, 200});
    t.setRoot(page());
    EXPECT_EQ(t.lastDamage(), QRect(0, 0, 400, 200)) << "the first frame paints everything";
    EXPECT_EQ(t.partialFrames(), 0);
    const QImage before = t.image().copy();

    auto* b = t.state<SwatchState>(ui::Finder::byKey("b"));
    ASSERT_TRUE(b);
    b->setState([&] { b->color = Qt::green; });
    t.pump();
    EXPECT_EQ(t.partialFrames(), 1);
    EXPECT_EQ(t.lastDamage(), QRect(150, 20, 100, 100)) << "only the changed layer's box";
    const QImage after = t.image();
    EXPECT_EQ(after.pixelColor(200, 70), QColor(Qt::green)) << "the changed box is repainted";
    // Outside the damage every pixel is the one painted before.
    for (int y = 0; y < after.height(); y += 3) {
        for (int x = 0; x < after.width(); x += 3) {
            if (!t.lastDamage().contains(x, y)) {
                ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << "," << y;
            }
        }
    }
    // And the page is the same as painting it whole.
    EXPECT_EQ(after, t.render());
}

TEST(Damage, LayoutOutsideTheLayersRepaintsThePage) {
    ui::Tester t({400, 200});
    t.setRoot(page());
    auto* a = t.state<SwatchState>(ui::Finder::byKey("a"));
    ASSERT_TRUE(a);
    // The first swatch grows: the second one moves, so the page is painted whole.
    a->setState([&] { a->width = 140; });
    t.pump();
    EXPECT_EQ(t.partialFrames(), 0);
    EXPECT_EQ(t.lastDamage(), QRect(0, 0, 400, 200));
    EXPECT_EQ(t.rect(ui::Finder::byKey("b")).x(), 190);
    EXPECT_EQ(t.image().pixelColor(200, 70), QColor(Qt::blue));
    EXPECT_EQ(t.image(), t.render());
}

TEST(Damage, ALayerThatShrinksRepaintsWhereItWas) {
    ui::Tester t({400, 200});
    // Two overflow sizes of the same layer: the damage covers the larger, old one.
    auto view = [](double overflow) {
        return ui::DecoratedBox{.decoration = {.color = Qt::black},
                                .child = ui::Center{.child = ui::RepaintBoundary{
                                    .overflow = ui::Insets::all(overflow),
                                    .child = ui::SizedBox{.width = 40, .height = 40,
                                                          .child = ui::DecoratedBox{.decoration = {.color = Qt::white,
                                                              .shadows = {{.color = Qt::red, .spread = overflow}}}}}}}};
    };
    t.setRoot(view(20));
    EXPECT_EQ(t.image().pixelColor(200 - 30, 100), QColor(Qt::red));
    t.setRoot(view(0));
    EXPECT_EQ(t.partialFrames(), 1);
    EXPECT_TRUE(t.lastDamage().contains(QRect(160, 60, 80, 80))) << "where the old shadow was";
    EXPECT_EQ(t.image().pixelColor(200 - 30, 100), QColor(Qt::black));
    EXPECT_EQ(t.image(), t.render());
}

TEST(Damage, ABoundaryPaintedStraightAndFromItsLayerLooksTheSame) {
    // A card with a shadow, a rounded clip, a translucent gradient and text, on a background
    // that shows through, at whole and fractional places and pixel ratios.
    // On a device of another pixel ratio the layer is made at once.
    struct Case {
        double left;
        double dpr;
        bool straight;
    };
    for (const Case c : {Case{20, 1, true}, Case{20.3, 1, true}, Case{19.75, 1, true}, Case{20.5, 1.5, false}, Case{19.75, 2, false}}) {
        SCOPED_TRACE(testing::Message() << "left " << c.left << " dpr " << c.dpr);
        const ui::BoxDecoration card{.color = QColor(40, 60, 90), .radius = ui::BorderRadius::all(10),
                                     .shadows = {{.color = QColor(0, 0, 0, 150), .offset = {0, 6}, .blur = 12}}};
        ui::Tester t({300, 200}, c.dpr);
        t.setRoot(ui::DecoratedBox{
            .decoration = {.gradient = ui::LinearGradient{.colors = {QColor(200, 30, 30), QColor(30, 30, 200)}}},
            .child = ui::Padding{.padding = {c.left, 17.25, 0, 0}, .child = ui::Align{.alignment = ui::Alignment::topLeft(), .child =
                ui::RepaintBoundary{.overflow = card.overflow(), .child = ui::SizedBox{.width = 160, .height = 120, .child = ui::DecoratedBox{
                    .decoration = card,
                    .child = ui::ClipRRect{.radius = ui::BorderRadius::all(10), .child = ui::Stack{.fit = ui::StackFit::expand, .children = {
                        ui::DecoratedBox{.decoration = {.gradient = ui::LinearGradient{.colors = {QColor(255, 255, 255, 0), QColor(255, 255, 255, 120)}}}},
                        ui::Center{.child = ui::Text{.text = "Signal", .style = {.size = 22.5, .weight = 700}}}}}}}}}}}});
        auto* boundary = t.element(ui::Finder::byType<ui::RepaintBoundary>())->renderBox();
        ASSERT_EQ(boundary->hasCachedLayer(), !c.straight);
        const QImage straight = t.image().copy();
        for (int frame = 0; frame < 2; ++frame) {
            t.host().rootBox()->markNeedsPaint();
            t.pump();
            EXPECT_TRUE(boundary->hasCachedLayer());
            // Translucent paint blended into a layer first and then onto the page rounds once
            // more than blended onto the page: a step or two of a channel, no shift.
            EXPECT_LE(testing_support::largestDifference(straight, t.image()), 2) << "frame " << frame;
        }
    }
}

// The page's first paint goes straight; then it is painted again, unchanged, and after each
// repaint so many boundaries hold their layer, the pixels staying the same.
void expectLayersOverRepaints(ui::Tester& t, const std::vector<int>& cached) {
    auto count = [&] {
        int n = 0;
        for (ui::Element* e : t.elements(ui::Finder::byType<ui::RepaintBoundary>())) n += e->renderBox()->hasCachedLayer();
        return n;
    };
    EXPECT_EQ(count(), 0) << "the first paint goes straight";
    const QImage first = t.image().copy();
    for (std::size_t frame = 0; frame < cached.size(); ++frame) {
        t.host().rootBox()->markNeedsPaint();
        t.pump();
        EXPECT_EQ(count(), cached[frame]) << "repaint " << frame;
        EXPECT_EQ(t.image(), first) << "repaint " << frame;
    }
}

TEST(Damage, NewLayersAreMadeAFewAFrame) {
    // A layer's buffer is fresh memory the first time, a page fault per 4 KiB: a frame makes
    // new layers in fresh memory up to its budget, the rest wait for the next frames (painted
    // straight). One larger than the budget is made alone in a frame; a window-sized one
    // never. Layers that find buffers of their size given back are made at once.
    struct Case {
        QSizeF tile;
        int count;
        int pooled;               // buffers of the tile's size given back before
        std::vector<int> cached;  // after each repaint of the page
    };
    const Case cases[] = {{{300, 300}, 3, 0, {1, 2, 3, 3}}, {{600, 500}, 2, 0, {1, 2, 2}}, {{1500, 1400}, 1, 0, {0, 0}},
                          {{300, 300}, 6, 6, {6, 6}},       {{300, 300}, 4, 2, {3, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " tiles of " << c.tile.width() << " x " << c.tile.height() << ", " << c.pooled
                                        << " buffers given back");
        ui::image_pool::clear();
        for (int i = 0; i < c.pooled; ++i) ui::image_pool::give(QImage(c.tile.toSize(), QImage::Format_ARGB32_Premultiplied));
        ui::Views tiles;
        for (int i = 0; i < c.count; ++i)
            tiles.push_back(ui::RepaintBoundary{.child = ui::SizedBox{.width = c.tile.width(), .height = c.tile.height(),
                                                                      .child = ui::DecoratedBox{.decoration = {.color = QColor::fromHsv(i * 50, 200, 200)}}}});
        ui::Tester t(QSizeF(c.tile.width() * c.count, c.tile.height()));
        t.setRoot(ui::Row{.children = tiles});
        expectLayersOverRepaints(t, c.cached);
    }
    ui::image_pool::clear();
}

TEST(Damage, ARowComingIntoViewHasItsLayersMadeEarlyAFewAFrame) {
    // Four 300 x 300 tiles shown a fifth at the foot of a page, as a row scrolling into view:
    // painted straight the first time, they get their layers two a frame (the budget of
    // layers made early) without waiting to be shown mostly whole, and look the same all
    // along. Without buffers given back, the first two come from fresh memory, one a frame,
    // and the pool stocks the size after the second: the rest come from its stock.
    struct Case {
        int pooled;
        std::vector<int> cached;  // after each repaint
    };
    for (const Case& c : {Case{4, {2, 4, 4}}, Case{0, {1, 2, 4}}}) {
        SCOPED_TRACE(testing::Message() << c.pooled << " buffers given back");
        ui::image_pool::clear();
        for (int i = 0; i < c.pooled; ++i) ui::image_pool::give(QImage(QSize(300, 300), QImage::Format_ARGB32_Premultiplied));
        ui::Views tiles;
        for (int i = 0; i < 4; ++i)
            tiles.push_back(ui::RepaintBoundary{.child = ui::SizedBox{.width = 300, .height = 300, .child = ui::DecoratedBox{
                .decoration = {.color = QColor::fromHsv(i * 60, 200, 200), .radius = ui::BorderRadius::all(24)}}}});
        ui::Tester t({1200, 400});
        t.setRoot(ui::ScrollView{.child = ui::Column{.children = {ui::SizedBox{.height = 340}, ui::Row{.children = tiles}}}});
        expectLayersOverRepaints(t, c.cached);
    }
    ui::image_pool::clear();
}

TEST(Damage, RecycledLayerBuffersAreReused) {
    ui::image_pool::clear();
    {
        ui::Tester t({400, 200});
        t.setRoot(page());
    }
    const qint64 kept = ui::image_pool::keptBytes();
    EXPECT_GE(kept, 400 * 200 * 4) << "the page and its layers went back to the pool";
    {
        ui::Tester t({400, 200});
        t.setRoot(page());
        EXPECT_LT(ui::image_pool::keptBytes(), kept) << "and were taken again";
    }
}

TEST(Damage, ReleasedLayersAreKeptWithinThePoolsBound) {
    // Two 100 x 100 layers (40 KB each) and the 400 x 200 page (320 KB) go back when the page
    // goes: within a bound of 100 KB the layers are kept and the page's buffer is released.
    ui::image_pool::clear();
    ui::image_pool::setMaxBytes(100 * 1024);
    {
        ui::Tester t({400, 200});
        t.setRoot(page());
        for (int frame = 0; frame < 2; ++frame) {
            t.host().rootBox()->markNeedsPaint();
            t.pump();
        }
        ASSERT_TRUE(t.element(ui::Finder::byType<ui::RepaintBoundary>())->renderBox()->hasCachedLayer());
    }
    EXPECT_EQ(ui::image_pool::keptBytes(), 2 * 100 * 100 * 4);
    ui::image_pool::setMaxBytes(32ll << 20);
    ui::image_pool::clear();
}

TEST(Damage, LayersScrolledOutOfSightKeepTheirBuffersWithinABound) {
    // Tiles in a view two tiles high, scrolled a view down at a time. Out of sight, layers
    // keep their buffers (a page scrolled back shows them at once) unless the pool keeps none
    // of their size, or they hold more than the bound: then the new layers take their buffers
    // instead of fresh memory, and those repaint as a fresh paint would when they show again.
    struct Case {
        const char* what;
        QSize tile;
        int count;
        qint64 poolBytes;
        int given;  // buffers of the tile's size given to the pool before
        std::vector<std::vector<bool>> cached;  // after each scroll
    };
    const Case cases[] = {
        {"within the bound", {200, 150}, 4, 32ll << 20, 0, {{true, true, false, false}, {true, true, true, true}}},
        {"a pool too small to keep buffers of the size", {200, 150}, 4, 400 * 1024, 0,
         {{true, true, false, false}, {false, false, true, true}}},
        {"past the bound", {1000, 1100}, 6, 32ll << 20, 4,
         {{true, true, false, false, false, false}, {true, true, true, true, false, false}, {false, false, false, false, true, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::image_pool::clear();
        ui::image_pool::setMaxBytes(c.poolBytes);
        for (int i = 0; i < c.given; ++i) ui::image_pool::give(QImage(c.tile, QImage::Format_ARGB32_Premultiplied));
        ui::ScrollController scroll;
        auto color = [](int i) { return QColor(QColor::fromHsv(i * 50, 200, 220).rgb()); };
        ui::Views tiles;
        for (int i = 0; i < c.count; ++i)
            tiles.push_back(ui::RepaintBoundary{.key = QString::number(i), .child = ui::SizedBox{.width = double(c.tile.width()), .height = double(c.tile.height()),
                .child = ui::DecoratedBox{.decoration = {.color = color(i), .radius = ui::BorderRadius::all(20)}}}});
        const double view = 2.0 * c.tile.height();
        ui::Tester t({double(c.tile.width()), view});
        t.setRoot(ui::ScrollView{.controller = &scroll, .child = ui::Column{.children = tiles}});
        auto cached = [&] {
            std::vector<bool> out;
            for (int i = 0; i < c.count; ++i) out.push_back(t.box(ui::Finder::byKey(QString::number(i)))->hasCachedLayer());
            return out;
        };
        for (std::size_t step = 0; step < c.cached.size(); ++step) {
            scroll.jumpTo(view * double(step));
            t.pump();
            for (int frame = 0; frame < 2; ++frame) {
                t.host().rootBox()->markNeedsPaint();
                t.pump();
            }
            EXPECT_EQ(cached(), c.cached[step]) << "at " << scroll.offset();
            EXPECT_EQ(t.image(), t.render()) << "at " << scroll.offset();
        }
        // Back at the top, every tile shows its own colour.
        scroll.jumpTo(0);
        t.pump();
        EXPECT_EQ(t.colorAt({c.tile.width() / 2.0, c.tile.height() / 2.0}), color(0));
        EXPECT_EQ(t.colorAt({c.tile.width() / 2.0, c.tile.height() * 1.5}), color(1));
        EXPECT_EQ(t.image(), t.render());
    }
    ui::image_pool::clear();
    ui::image_pool::setMaxBytes(32ll << 20);
}

TEST(Damage, ClearBuffersAreTransparentWhetherNewOrRecycled) {
    ui::image_pool::clear();
    const QSize size(300, 500);  // large enough for the allocator to map fresh pages
    auto transparent = [](const QImage& img) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != 0) return false;
        return true;
    };
    QImage fresh = ui::image_pool::takeClear(size);
    ASSERT_EQ(fresh.size(), size);
    EXPECT_EQ(fresh.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(transparent(fresh));
    // Painted on and given back: taken clear again, it is cleared.
    fresh.fill(Qt::red);
    ui::image_pool::give(std::move(fresh));
    EXPECT_GT(ui::image_pool::keptBytes(), 0);
    const QImage again = ui::image_pool::takeClear(size);
    EXPECT_EQ(ui::image_pool::keptBytes(), 0) << "the kept buffer was taken";
    EXPECT_TRUE(transparent(again));
}

}  // namespace
