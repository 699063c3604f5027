// Layout results per primitive: each table row builds a page and checks the rectangles of
// its keyed boxes in the page.
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

namespace {

// A leaf of a fixed size with an optional baseline (as text would have).
class RenderFixed final : public ui::RenderBox {
public:
    // The size asked for, copied from the Fixed view by its update. The size after layout can
    // differ where the constraints do not allow it.
    QSizeF want;
    std::optional<double> base;
    // An empty value means the box has no baseline, which the baseline row uses to see how such a
    // child is placed.
    std::optional<double> baseline() const override { return base; }
    // Claims every point that reaches the box, so the hit tests below depend on the geometry,
    // clips and transforms around it and not on what is painted.
    bool hitTestSelf(QPointF) const override { return true; }

protected:
    // Asks for the wanted size as it is. The tables expect it to be held to the constraints: under
    // stretch a box of 50 by 20 becomes 50 by 300, so the limiting happens in setSize.
    void performLayout() override { setSize(want); }
};
// The view that configures a RenderFixed. It names its render box as Box and passes its values on
// in update.
struct Fixed {
    ui::Key key;
    double w = 0, h = 0;
    std::optional<double> baseline;
    using Box = RenderFixed;
    void update(RenderFixed& b) const {
        // Marks layout only when the size really differs. Marking on each update would lay out an
        // unchanged box again and break OnlyChangedBoxesLayOutAgain.
        if (b.want != QSizeF(w, h)) b.want = QSizeF(w, h), b.markNeedsLayout();
        b.base = baseline;
    }
};
// An empty key, as in box({}, 5, 5), is used where a table checks the parent's rectangle and not
// the box itself.
ui::ViewPtr box(ui::Key k, double w, double h, std::optional<double> base = {}) { return Fixed{std::move(k), w, h, base}; }
// Loose constraints of the page's size.
ui::ViewPtr loose(ui::ViewPtr child) {
    // The page's own constraints are tight, so without this wrapper the root box would be forced
    // to the full page, as the row "sized box inside tight constraints" shows.
    return ui::Align{.key = {}, .alignment = ui::Alignment::topLeft(), .widthFactor = {}, .heightFactor = {}, .child = std::move(child)};
}

using Rects = std::vector<std::pair<QString, QRectF>>;
// The view is a function, so it is built when its row runs and each row gets its own tree. Boxes
// left out of the expected list are simply not checked.
struct Case {
    const char* name;
    std::function<ui::ViewPtr()> view;
    Rects expected;
};

// Each row gets a new Tester, so no box or layout state carries over from one row to the next. The
// trace names the row when a check fails.
void runTable(const std::vector<Case>& cases, QSizeF page = {400, 300}) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Tester t(page);
        t.setRoot(c.view());
        for (const auto& [key, rect] : c.expected) {
            // Rectangles are in page coordinates with transforms applied, so the expected values
            // add up the offsets of all parents.
            const QRectF got = t.rect(ui::Finder::byKey(key));
            EXPECT_NEAR(got.x(), rect.x(), 1e-6) << key.toStdString();
            EXPECT_NEAR(got.y(), rect.y(), 1e-6) << key.toStdString();
            EXPECT_NEAR(got.width(), rect.width(), 1e-6) << key.toStdString();
            EXPECT_NEAR(got.height(), rect.height(), 1e-6) << key.toStdString();
        }
    }
}

// The key is fixed to "row" so that a table can also check the size of the row itself.
ui::ViewPtr row(ui::MainAxisAlignment main, ui::CrossAxisAlignment cross, ui::MainAxisSize size, double gap, ui::Views kids) {
    return ui::Row{.key = "row", .mainAxisAlignment = main, .mainAxisSize = size, .crossAxisAlignment = cross, .gap = gap, .children = std::move(kids)};
}
ui::ViewPtr column(ui::MainAxisAlignment main, ui::CrossAxisAlignment cross, ui::MainAxisSize size, double gap, ui::Views kids) {
    return ui::Column{.key = "col", .mainAxisAlignment = main, .mainAxisSize = size, .crossAxisAlignment = cross, .gap = gap, .children = std::move(kids)};
}
using MA = ui::MainAxisAlignment;
using CA = ui::CrossAxisAlignment;
using MS = ui::MainAxisSize;

// The three children take 100 of 400, leaving 300 to share out. Space between gives two gaps of
// 150, so b starts at 50 + 150 = 200. Space around gives 100 per child, half of it on each side,
// so a starts at 50. Space evenly makes four gaps of 75, so c starts at 75 + 50 + 75 + 30 + 75 =
// 305.
TEST(LayoutTest, RowAndColumn) {
    // 50 + 30 + 20 = 100 wide, and b is the tallest with 40, which sets the row's height. Centring
    // a across the row thus gives y = (40 - 20) / 2 = 10.
    auto three = [] { return ui::Views{box("a", 50, 20), box("b", 30, 40), box("c", 20, 10)}; };
    runTable({
        {"start, centre cross, max", [&] { return loose(row(MA::start, CA::center, MS::max, 0, three())); },
         {{"row", {0, 0, 400, 40}}, {"a", {0, 10, 50, 20}}, {"b", {50, 0, 30, 40}}, {"c", {80, 15, 20, 10}}}},
        {"min size wraps the children", [&] { return loose(row(MA::start, CA::start, MS::min, 0, three())); },
         {{"row", {0, 0, 100, 40}}, {"a", {0, 0, 50, 20}}}},
        {"gap", [&] { return loose(row(MA::start, CA::start, MS::min, 10, three())); },
         {{"row", {0, 0, 120, 40}}, {"b", {60, 0, 30, 40}}, {"c", {100, 0, 20, 10}}}},
        {"end", [&] { return loose(row(MA::end, CA::end, MS::max, 0, three())); },
         {{"a", {300, 20, 50, 20}}, {"c", {380, 30, 20, 10}}}},
        {"centre", [&] { return loose(row(MA::center, CA::start, MS::max, 0, three())); }, {{"a", {150, 0, 50, 20}}}},
        {"space between", [&] { return loose(row(MA::spaceBetween, CA::start, MS::max, 0, three())); },
         {{"a", {0, 0, 50, 20}}, {"b", {200, 0, 30, 40}}, {"c", {380, 0, 20, 10}}}},
        {"space around", [&] { return loose(row(MA::spaceAround, CA::start, MS::max, 0, three())); },
         {{"a", {50, 0, 50, 20}}, {"b", {200, 0, 30, 40}}}},
        {"space evenly", [&] { return loose(row(MA::spaceEvenly, CA::start, MS::max, 0, three())); },
         {{"a", {75, 0, 50, 20}}, {"b", {200, 0, 30, 40}}, {"c", {305, 0, 20, 10}}}},
        {"stretch", [&] { return row(MA::start, CA::stretch, MS::max, 0, {box("a", 50, 20)}); }, {{"a", {0, 0, 50, 300}}}},
        {"baseline", [&] {
             // The deepest baseline, 20 in a, is the common line, so b moves down by 20 - 16 = 4.
             // The child without a baseline stays at the top. The height is the larger of 30 and 4
             // + 20.
             return loose(row(MA::start, CA::baseline, MS::min, 0, {box("a", 10, 30, 20.0), box("b", 10, 20, 16.0), box("c", 10, 10)}));
         },
         {{"a", {0, 0, 10, 30}}, {"b", {10, 4, 10, 20}}, {"c", {20, 0, 10, 10}}, {"row", {0, 0, 30, 30}}}},
        {"expanded and flexible share the rest", [&] {
             // Each start adds the previous slot and a gap: e1 at 40 + 10 = 50, e2 at 50 + 82.5 +
             // 10 = 142.5, f at 142.5 + 165 + 10 = 317.5. The loose child uses 20 of its 82.5, and
             // the rest is not handed back to the others.
             return loose(row(MA::start, CA::start, MS::max, 10,
                              {box("a", 40, 10), ui::Expanded{.key = "e1", .flex = 1, .child = box({}, 5, 5)},
                               ui::Expanded{.key = "e2", .flex = 2, .child = box({}, 5, 5)},
                               ui::Flexible{.key = "f", .flex = 1, .fit = ui::FlexFit::loose, .child = box({}, 20, 5)}}));
         },
         // free = 400 - 40 - 30 (gaps) = 330, 82.5 per flex; the flexible child keeps 20.
         {{"e1", {50, 0, 82.5, 5}}, {"e2", {142.5, 0, 165, 5}}, {"f", {317.5, 0, 20, 5}}}},
        {"spacer", [&] { return loose(row(MA::start, CA::start, MS::max, 0, {box("a", 10, 10), ui::Spacer{}, box("b", 10, 10)})); },
         {{"b", {390, 0, 10, 10}}}},
        {"column", [&] { return loose(column(MA::start, CA::end, MS::min, 5, three())); },
         {{"col", {0, 0, 50, 80}}, {"a", {0, 0, 50, 20}}, {"b", {20, 25, 30, 40}}, {"c", {30, 70, 20, 10}}}},
        {"column expanded", [&] {
             // Used without loose, so the column has the page's height and the expanded child gets
             // 300 - 100 = 200. With start alignment its width stays at the 10 it asks for.
             return column(MA::start, CA::start, MS::max, 0, {box("a", 10, 100), ui::Expanded{.key = "e", .flex = 1, .child = box({}, 10, 10)}});
         },
         {{"e", {0, 100, 10, 200}}}},
    });
}

TEST(LayoutTest, StackAndPositioned) {
    runTable({
        {"sized by the largest child, aligned", [] {
             // Width and height are the largest of each and come from different children: 100 from
             // a, 80 from b. Each child is then centred in that box, giving a the offset (80 - 50)
             // / 2 = 15 and b (100 - 20) / 2 = 40.
             return loose(ui::Stack{.key = "s", .alignment = ui::Alignment::center(), .fit = ui::StackFit::loose,
                                    .children = {box("a", 100, 50), box("b", 20, 80)}});
         },
         {{"s", {0, 0, 100, 80}}, {"a", {0, 15, 100, 50}}, {"b", {40, 0, 20, 80}}}},
        {"positioned by edges", [] {
             // Expand forces the unpositioned bg to the full page. A positioned child keeps its
             // own size on an axis where just one edge is given: p2 lies at x = 400 - 10 - 50 =
             // 340 and y = 300 - 5 - 30 = 265. The inset of 8 on all edges leaves fill 384 by 284.
             return ui::Stack{.key = "s", .alignment = ui::Alignment::topLeft(), .fit = ui::StackFit::expand,
                              .children = {box("bg", 1, 1),
                                           ui::Positioned{.key = "p1", .left = 10, .top = 20, .right = {}, .bottom = {}, .width = {}, .height = {},
                                                          .child = box({}, 30, 30)},
                                           ui::Positioned{.key = "p2", .left = {}, .top = {}, .right = 10, .bottom = 5, .width = 50, .height = {},
                                                          .child = box({}, 30, 30)},
                                           ui::Positioned::fill(box("fill", 1, 1), 8)}};
         },
         {{"s", {0, 0, 400, 300}}, {"bg", {0, 0, 400, 300}}, {"p1", {10, 20, 30, 30}}, {"p2", {340, 265, 50, 30}}, {"fill", {8, 8, 384, 284}}}},
    });
}

// Insets are given as left, top, right, bottom: with {1, 2, 3, 4} a box of 10 by 10 makes the
// padding 1 + 10 + 3 = 14 wide and 2 + 10 + 4 = 16 high.
TEST(LayoutTest, PaddingAlignSizedAndConstrained) {
    runTable({
        {"padding", [] { return loose(ui::Padding{.key = "p", .padding = {1, 2, 3, 4}, .child = box("a", 10, 10)}); },
         {{"p", {0, 0, 14, 16}}, {"a", {1, 2, 10, 10}}}},
        {"padding deflates tight constraints", [] { return ui::Padding{.key = "p", .padding = ui::Insets::all(10), .child = box("a", 1, 1)}; },
         {{"a", {10, 10, 380, 280}}}},
        {"align bottom right", [] {
             // Without factors the Align takes all the room it is given, and the child goes to 400
             // - 40 = 360 and 300 - 30 = 270.
             return ui::Align{.key = "al", .alignment = ui::Alignment::bottomRight(), .widthFactor = {}, .heightFactor = {}, .child = box("a", 40, 30)};
         },
         {{"al", {0, 0, 400, 300}}, {"a", {360, 270, 40, 30}}}},
        {"centre with factors", [] {
             // With factors the size follows the child instead of the page: 40 * 2 = 80 and 20 *
             // 1.5 = 30. The child is centred in that, at (20, 5).
             return loose(ui::Center{.key = "c", .widthFactor = 2.0, .heightFactor = 1.5, .child = box("a", 40, 20)});
         },
         {{"c", {0, 0, 80, 30}}, {"a", {20, 5, 40, 20}}}},
        {"sized box", [] { return loose(ui::SizedBox{.key = "s", .width = 120, .height = {}, .child = box("a", 10, 30)}); },
         {{"s", {0, 0, 120, 30}}, {"a", {0, 0, 120, 30}}}},
        {"sized box inside tight constraints", [] { return ui::SizedBox{.key = "s", .width = 10, .height = 10, .child = nullptr}; },
         {{"s", {0, 0, 400, 300}}}},
        {"constrained box", [] {
             // The order is minimum width, maximum width, minimum height, maximum height. The
             // child's width of 10 is raised to 50 and its height of 40 cut to 20.
             return loose(ui::ConstrainedBox{.key = "c", .constraints = {50, 100, 0, 20}, .child = box("a", 10, 40)});
         },
         {{"c", {0, 0, 50, 20}}}},
        {"container", [] {
             // The margin is added outside the given size, 100 + 10 by 50 + 10, and the padding is
             // taken from within it. That leaves an area of 80 by 30 at (15, 15), where the child
             // is centred: 15 + (80 - 20) / 2 = 45 and 15 + (30 - 10) / 2 = 25.
             return loose(ui::Container{.key = "k", .margin = ui::Insets::all(5), .decoration = ui::BoxDecoration{.color = QColor(Qt::red)},
                                        .width = 100, .height = 50, .constraints = {}, .padding = ui::Insets::all(10),
                                        .alignment = ui::Alignment::center(), .child = box("a", 20, 10)});
         },
         {{"k", {0, 0, 110, 60}}, {"a", {45, 25, 20, 10}}}},
    });
}

// The builder runs during layout, so a new page size alone must be enough to swap its child,
// without setting the root again.
TEST(LayoutTest, LayoutBuilderBuildsFromTheConstraints) {
    int builds = 0;
    ui::Tester t({400, 300});
    auto page = [&] {
        return ui::Padding{.key = {}, .padding = ui::Insets::all(50),
                           .child = ui::LayoutBuilder{.key = "lb", .builder = [&](ui::BuildContext&, const ui::BoxConstraints& c) -> ui::ViewPtr {
                               ++builds;
                               // The padding takes 100 off the width: a page of 400 leaves 300 and
                               // builds the wide box, a page of 300 leaves 200 and builds the
                               // narrow one.
                               return c.maxWidth > 250 ? box("wide", c.maxWidth, 10) : box("narrow", 10, 10);
                           }}};
    };
    t.setRoot(page());
    // The box asks for a height of 10, but the constraints from the padding are tight, so it gets
    // the full 200.
    EXPECT_EQ(t.rect(ui::Finder::byKey("wide")), QRectF(50, 50, 300, 200));
    t.setSize({300, 300});
    // The old child has to leave the tree; finding both keys would mean that the rebuild added a
    // child instead of replacing it.
    EXPECT_EQ(t.count(ui::Finder::byKey("wide")), 0);
    EXPECT_EQ(t.count(ui::Finder::byKey("narrow")), 1);
    const int before = builds;
    // Lets time pass with nothing changed. The number of builds before it is not fixed to a value,
    // since the point is that it stops growing.
    t.pump(std::chrono::milliseconds(100));
    EXPECT_EQ(builds, before);  // same constraints: not built again
}

TEST(LayoutTest, FittedBox) {
    auto fitted = [](ui::BoxFit fit, double w, double h) {
        // Captured by value because runTable calls this function after fitted has returned and its
        // parameters are gone.
        return [=] {
            return loose(ui::SizedBox{.key = "frame", .width = 200, .height = 100,
                                      .child = ui::FittedBox{.key = "f", .fit = fit, .alignment = ui::Alignment::center(), .child = box("a", w, h)}});
        };
    };
    // The frame is 200 by 100, so a box of 50 by 50 could be scaled by 4 across or 2 down. Contain
    // takes the smaller, 2, and centres 100 by 100 at x = 50. Cover takes the larger, 4, and
    // overflows to y = (100 - 200) / 2 = -50. Scale down is contain limited to 1: 400 by 100
    // shrinks by half to 200 by 50.
    runTable({
        {"contain", fitted(ui::BoxFit::contain, 50, 50), {{"a", {50, 0, 100, 100}}}},
        {"cover", fitted(ui::BoxFit::cover, 50, 50), {{"a", {0, -50, 200, 200}}}},
        {"scale down leaves small children", fitted(ui::BoxFit::scaleDown, 50, 50), {{"a", {75, 25, 50, 50}}}},
        {"scale down shrinks large children", fitted(ui::BoxFit::scaleDown, 400, 100), {{"a", {0, 25, 200, 50}}}},
        {"fill", fitted(ui::BoxFit::fill, 50, 25), {{"a", {0, 0, 200, 100}}}},
    });
}

TEST(LayoutTest, WrapAndGrid) {
    auto chips = [] {
        ui::Views v;
        // The third chip is taller than the others, so that the first run's height and the
        // alignment across it can be told apart from a single chip's height.
        for (int i = 0; i < 5; ++i) v.push_back(box(QString("c%1").arg(i), 100, i == 2 ? 30 : 20));
        return v;
    };
    runTable({
        {"wrap breaks runs", [&] {
             // c2 makes the first run 30 high, so the chips of 20 are centred at y = 5. The second
             // run starts at 30 + 5 = 35 and the whole is 35 + 20 = 55 high. The width is that of
             // the longest run.
             return loose(ui::Wrap{.key = "w", .direction = ui::Axis::horizontal, .spacing = 10, .runSpacing = 5, .alignment = {}, .runAlignment = {},
                                   .crossAlignment = ui::WrapCrossAlignment::center, .children = chips()});
         },
         // 100 + 10 + 100 + 10 + 100 = 320 fits 400; the fourth starts a new run.
         {{"c0", {0, 5, 100, 20}}, {"c2", {220, 0, 100, 30}}, {"c3", {0, 35, 100, 20}}, {"c4", {110, 35, 100, 20}}, {"w", {0, 0, 320, 55}}}},
        {"wrap centred runs", [&] {
             // Each run is centred by its own width: (400 - 320) / 2 = 40 for the first and (400 -
             // 210) / 2 = 95 for the second. With the default cross alignment c0 stays at the top
             // of its run.
             return ui::Wrap{.key = "w", .direction = ui::Axis::horizontal, .spacing = 10, .runSpacing = 5, .alignment = ui::WrapAlignment::center,
                             .runAlignment = {}, .crossAlignment = {}, .children = chips()};
         },
         {{"c0", {40, 0, 100, 20}}, {"c3", {95, 35, 100, 20}}}},
        {"grid by aspect", [&] {
             // Five children in three columns need two rows, 60 + 10 + 60 = 130 high. c4 is second
             // in the second row, at x = 120 + 20 = 140 and y = 60 + 10 = 70.
             return loose(ui::Grid{.key = "g", .columns = 3, .spacing = 20, .runSpacing = 10, .aspectRatio = 2, .rowHeight = {}, .children = chips()});
         },
         // cell width (400 - 40) / 3 = 120, height 60
         {{"g", {0, 0, 400, 130}}, {"c0", {0, 0, 120, 60}}, {"c2", {280, 0, 120, 60}}, {"c4", {140, 70, 120, 60}}}},
        {"grid with a row height", [&] {
             // A row height overrides the aspect ratio, which would have made the cells 200 high.
             // Three rows of 33 give 99, the last one being half empty.
             return loose(ui::Grid{.key = "g", .columns = 2, .spacing = 0, .runSpacing = 0, .aspectRatio = 1, .rowHeight = 33.0, .children = chips()});
         },
         {{"g", {0, 0, 400, 99}}, {"c3", {200, 33, 200, 33}}}},
    });
}

// The box starts at (100, 100). The quarter turn maps its height of 20 to the left and its width
// of 40 downwards; doubling gives 40 by 80, so it covers x from 60 to 100 and y from 100 to 180.
TEST(LayoutTest, TransformsMoveRectsAndHitTestsButNotLayout) {
    ui::Tester t({400, 300});
    t.setRoot(loose(ui::Padding{.key = {}, .padding = {100, 100, 0, 0},
                                .child = ui::Transform::scale(2, ui::Transform::rotate(90, box("a", 40, 20), ui::Alignment::topLeft()),
                                                              ui::Alignment::topLeft())}));
    // Rotated a quarter turn clockwise about its top left, then doubled.
    EXPECT_EQ(t.rect(ui::Finder::byKey("a")), QRectF(60, 100, 40, 80));
    auto* a = t.box(ui::Finder::byKey("a"));
    // Layout still sees the untransformed size; the transforms show up in rectangles and hit tests
    // alone.
    EXPECT_EQ(a->size(), QSizeF(40, 20));
    EXPECT_TRUE(t.host().hitTest({70, 110}).contains(a));  // within the parents' boxes too
    // This point lies where the upright box would have been. Undoing the transforms puts it at a
    // local y of -5, outside the box.
    EXPECT_FALSE(t.host().hitTest({110, 110}).contains(a));
    EXPECT_NEAR(a->toLocal({100, 100}).x(), 0, 1e-9);
    // The page's (60, 180) is the far corner of the turned box, so it maps back to about (40, 20).
    // A tolerance is used because the mapping works in floating point.
    EXPECT_NEAR(a->toLocal({60, 180}).y(), 20, 1e-9);
}

TEST(LayoutTest, RoundedClipsHitOnlyInsideTheShape) {
    ui::Tester t({400, 300});
    // The decorated box is a plain square without a radius of its own, so a miss at its corner can
    // come only from the clip around it.
    t.setRoot(loose(ui::ClipRRect{.key = "c", .radius = ui::BorderRadius::all(20),
                                  .child = ui::DecoratedBox{.key = "d", .decoration = {.color = QColor(Qt::white)}, .foreground = false,
                                                            .child = box({}, 100, 100)}}));
    auto* d = t.box(ui::Finder::byKey("d"));
    EXPECT_TRUE(t.host().hitTest({50, 50}).contains(d));
    EXPECT_TRUE(t.host().hitTest({10, 50}).contains(d));
    // The corner's circle has its centre at (20, 20) and a radius of 20. (2, 2) is about 25.5 from
    // that centre and so outside. (10, 50) above also lies near the edge, but beside its straight
    // part, and hits.
    EXPECT_FALSE(t.host().hitTest({2, 2}).contains(d));  // the cut corner
    EXPECT_FALSE(t.host().hitTest({150, 50}).contains(d));
}

TEST(LayoutTest, OnlyChangedBoxesLayOutAgain) {
    ui::Tester t({400, 300});
    auto page = [](double w) { return loose(row(MA::start, CA::start, MS::min, 0, {box("a", w, 10), box("b", 10, 10)})); };
    t.setRoot(page(10));
    // The pointer is kept across the second setRoot, which relies on the new view with the same
    // key updating this box instead of making another.
    auto* b = t.box(ui::Finder::byKey("b"));
    const int before = b->layoutCount();
    // Only a's width changes, from 10 to 30. The row has to lay out again and move b, but moving a
    // box must not count as laying it out.
    t.setRoot(page(30));
    EXPECT_EQ(t.rect(ui::Finder::byKey("b")).x(), 30);
    EXPECT_EQ(b->layoutCount(), before);  // same constraints, clean: its size is kept
}

}  // namespace
