// Painting only what can be seen, and repainting only what changed: children outside the clip
// are skipped (and get no layer), lazy-list items and scroll viewports are repaint boundaries
// of their own, so a scroll or a change in one card damages only its boundary.
#include "platform/ui/lazy_list.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"
#include "support/image_difference.h"

#include <gtest/gtest.h>

namespace {

constexpr double kRowHeight = 300;
constexpr int kRows = 12;

struct TileState;
// A card whose state holds its colour (a focus highlight would change it the same way).
struct Tile {
    ui::Key key;
    QColor color;
    std::unique_ptr<ui::StateBase> createState() const;
};
struct TileState final : ui::State<Tile> {
    QColor color;
    void onCreate() override { color = view().color; }
    ui::ViewPtr build(ui::BuildContext&) override {
        return ui::DecoratedBox{.decoration = {.color = color, .radius = ui::BorderRadius::all(8),
                                               .shadows = {{.color = QColor(0, 0, 0, 150), .offset = {0, 6}, .blur = 12}}},
                                .child = ui::Center{.child = ui::Text{.text = "Tile", .style = {.size = 22, .weight = 700}}}};
    }
};
std::unique_ptr<ui::StateBase> Tile::createState() const { return std::make_unique<TileState>(); }

QString tileKey(int row, int col) { return QStringLiteral("t%1-%2").arg(row).arg(col); }

// A home-like page: a top bar over a scroll view of eagerly built rows, each a horizontal
// lazy list of tiles with a controller of its own.
ui::ViewPtr homePage(std::vector<std::unique_ptr<ui::ScrollController>>& rows, ui::ScrollController& page) {
    ui::Views rowViews;
    for (int r = 0; r < kRows; ++r) {
        ui::ScrollController* c = rows[std::size_t(r)].get();
        rowViews.push_back(ui::SizedBox{
            .height = kRowHeight,
            .child = ui::ListView{.axis = ui::Axis::horizontal, .itemCount = 40,
                                  .itemBuilder = [r](ui::BuildContext&, int i) {
                                      return Tile{.key = tileKey(r, i), .color = QColor::fromHsv((r * 40 + i * 7) % 360, 160, 200)};
                                  },
                                  .itemExtent = 200, .spacing = 24, .padding = ui::Insets::all(30), .controller = c}});
    }
    return ui::DecoratedBox{
        .decoration = {.color = QColor(10, 12, 16)},
        .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = {
            ui::SizedBox{.key = "top-bar", .height = 100, .child = ui::DecoratedBox{.decoration = {.color = QColor(30, 34, 44)}}},
            ui::Expanded{.child = ui::ScrollView{.key = "page", .controller = &page,
                                                 .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = rowViews}}}}}};
}

struct Home {
    std::vector<std::unique_ptr<ui::ScrollController>> rows;
    ui::ScrollController page;
    Home() {
        for (int r = 0; r < kRows; ++r) rows.push_back(std::make_unique<ui::ScrollController>());
    }
    ui::ViewPtr view() { return homePage(rows, page); }
};

struct SwatchState;
// A translucent band in a layer of its own.
struct Swatch {
    std::unique_ptr<ui::StateBase> createState() const;
};
struct SwatchState final : ui::State<Swatch> {
    QColor color = Qt::darkGray;
    ui::ViewPtr build(ui::BuildContext&) override {
        return ui::RepaintBoundary{.child = ui::SizedBox{.width = 300, .height = 100,
                                                         .child = ui::DecoratedBox{.decoration = {.color = QColor(color.red(), color.green(), color.blue(), 120)}}}};
    }
};
std::unique_ptr<ui::StateBase> Swatch::createState() const { return std::make_unique<SwatchState>(); }

// The page as the frames painted it is the page painted afresh (blending into a layer first
// rounds a step or two differently).
void expectSameAsPaintedAfresh(ui::Tester& t) { EXPECT_LE(testing_support::largestDifference(t.image(), t.render()), 2); }

// Paints the whole page again (as a new route or a resize would) and pumps the frame.
void repaintAll(ui::Tester& t) {
    t.host().rootBox()->markNeedsPaint();
    t.pump();
}

TEST(PaintCull, BoxesBelowTheScreenAreNeitherPaintedNorCached) {
    Home home;
    ui::Tester t({1920, 1080});
    t.setRoot(home.view());
    // Painted again until every shown tile has its layer (a frame makes one or two new ones
    // in fresh memory).
    for (int i = 0; i < 30; ++i) repaintAll(t);
    // The page viewport shows 980 units: rows 0 to 3 (row 3 in part); the rest are built and
    // laid out far below, and must cost nothing to paint.
    struct Case {
        int row, col;
        bool shown;
    };
    for (const Case c : {Case{0, 0, true}, Case{2, 5, true}, Case{3, 1, true}, Case{4, 0, false}, Case{7, 3, false}, Case{11, 0, false},
                         Case{0, 9, false} /* right of the screen, in the row's cache margin */}) {
        SCOPED_TRACE(testing::Message() << "tile " << c.row << "," << c.col);
        ui::RenderBox* tile = t.box(ui::Finder::byKey(tileKey(c.row, c.col)));
        ASSERT_TRUE(tile) << "built";
        // The item's boundary is the box the list holds: the tile's own top box.
        EXPECT_TRUE(tile->isRepaintBoundary());
        EXPECT_EQ(tile->paintCount() > 0, c.shown);
        EXPECT_EQ(tile->hasCachedLayer(), c.shown) << "row 3 too, shown in part";
    }
    expectSameAsPaintedAfresh(t);
}

TEST(PaintCull, ScrollingPaintsWhatComesIntoView) {
    Home home;
    ui::Tester t({1920, 1080});
    t.setRoot(home.view());
    ui::RenderBox* below = t.box(ui::Finder::byKey(tileKey(6, 0)));
    ASSERT_TRUE(below);
    EXPECT_EQ(below->paintCount(), 0);
    home.page.jumpTo(1500);
    t.pump();
    EXPECT_GT(below->paintCount(), 0);
    expectSameAsPaintedAfresh(t);
}

TEST(PaintCull, ADamagedRectangleRepaintsTheShadowsThatReachIntoIt) {
    // A card's shadow reaches 40 below its row; the swatch below changes alone. The part of the
    // shadow inside the swatch's rectangle is painted again though the card's box misses it.
    ui::Tester t({400, 300});
    t.setRoot(ui::DecoratedBox{.decoration = {.color = Qt::white}, .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::start, .children = {
        ui::SizedBox{.width = 300, .height = 100, .child = ui::DecoratedBox{.decoration = {
            .color = QColor(40, 60, 90), .shadows = {{.color = Qt::black, .offset = {0, 20}, .blur = 16}}}}},
        Swatch{}}}});
    const QImage before = t.image().copy();
    auto* s = t.state<SwatchState>(ui::Finder::byType<Swatch>());
    ASSERT_TRUE(s);
    s->setState([&] { s->color = Qt::red; });
    t.pump();
    EXPECT_EQ(t.partialFrames(), 1);
    EXPECT_EQ(t.lastDamage(), QRect(0, 100, 300, 100));
    EXPECT_NE(t.image().pixel(150, 110), before.pixel(150, 110));
    // The shadow under the swatch is painted again.
    expectSameAsPaintedAfresh(t);
}

TEST(PaintDamage, AScrollDamagesOnlyItsViewport) {
    Home home;
    ui::Tester t({1920, 1080});
    t.setRoot(home.view());
    repaintAll(t);
    const int partial = t.partialFrames();
    struct Case {
        const char* what;
        std::function<void()> scroll;
        QRect damage;
    };
    const Case cases[] = {
        {"a row", [&] { home.rows[1]->jumpTo(137); }, QRect(0, 100 + 300, 1920, 300)},
        {"a row by a fraction", [&] { home.rows[2]->jumpTo(61.5); }, QRect(0, 100 + 600, 1920, 300)},
        {"the page", [&] { home.page.jumpTo(420); }, QRect(0, 100, 1920, 980)},
        {"a row moved up the page", [&] { home.rows[3]->jumpTo(500); }, QRect(0, 100 + 900 - 420, 1920, 300)},
    };
    int n = partial;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.scroll();
        t.pump();
        EXPECT_EQ(t.partialFrames(), ++n) << "not the whole page";
        EXPECT_EQ(t.lastDamage(), c.damage);
        expectSameAsPaintedAfresh(t);
    }
}

TEST(PaintDamage, AChangeInOneListItemDamagesOnlyThatItem) {
    Home home;
    ui::Tester t({1920, 1080});
    t.setRoot(home.view());
    repaintAll(t);
    const QRectF tile = t.rect(ui::Finder::byKey(tileKey(1, 2)));
    auto* s = t.state<TileState>(ui::Finder::byKey(tileKey(1, 2)));
    ASSERT_TRUE(s);
    ui::RenderBox* neighbour = t.box(ui::Finder::byKey(tileKey(0, 2)));
    const int neighbourPaints = neighbour->paintCount();
    s->setState([&] { s->color = Qt::white; });
    t.pump();
    EXPECT_EQ(t.partialFrames(), 1);
    // The tile and how far its shadow and glyphs reach, no more.
    const QRect damage = t.lastDamage();
    EXPECT_TRUE(damage.contains(tile.toAlignedRect()));
    EXPECT_LE(damage.width(), tile.width() + 60);
    EXPECT_LE(damage.height(), tile.height() + 60);
    EXPECT_EQ(neighbour->paintCount(), neighbourPaints) << "the tile of the row above keeps its layer";
    EXPECT_EQ(t.colorAt(tile.center() + QPointF(0, 60)), QColor(Qt::white));
    expectSameAsPaintedAfresh(t);
}

}  // namespace
