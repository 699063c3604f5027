// Focus and traversal on real layouts: a grid, rows of rows under a top bar, traversal
// groups, Tab order, exclusion, wrappers and autofocus. Moves are tables of keys and the
// focused cell expected after each.
#include "platform/ui/focus_manager.h"
#include "platform/ui/focus_view.h"
#include "platform/ui/lazy_list.h"
#include "platform/ui/stack.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ui::LogicalKey;

namespace {

ui::ViewPtr cell(const QString& label, double w = 100, double h = 60) {
    return ui::keyed(label, ui::Focus{.debugLabel = label, .child = ui::SizedBox{.width = w, .height = h}});
}

QString focused(ui::Tester& t) {
    ui::FocusNode* p = t.host().focusManager().primaryFocus();
    return p ? p->debugLabel() : QString();
}

void focusOn(ui::Tester& t, const QString& label) {
    ui::Element* e = t.element(ui::Finder::byKey(label));
    ASSERT_TRUE(e && e->focusNode()) << label.toStdString();
    e->focusNode()->requestFocus();
    t.pump();
    ASSERT_EQ(focused(t), label);
}

struct Step {
    LogicalKey key;
    const char* expected;
};

void run(ui::Tester& t, const std::vector<Step>& steps) {
    int i = 0;
    for (const Step& s : steps) {
        t.press(s.key);
        EXPECT_EQ(focused(t).toStdString(), s.expected) << "step " << i << " (" << ui::name(s.key) << ")";
        ++i;
    }
}

ui::ViewPtr topLeft(ui::ViewPtr child) { return ui::Align{.alignment = ui::Alignment::topLeft(), .child = std::move(child)}; }

ui::ViewPtr grid(int rows, int cols) {
    ui::Views rs;
    for (int r = 0; r < rows; ++r) {
        ui::Views cs;
        for (int c = 0; c < cols; ++c) cs.push_back(cell(QStringLiteral("%1,%2").arg(r).arg(c)));
        rs.push_back(ui::Row{.mainAxisSize = ui::MainAxisSize::min, .gap = 10, .children = cs});
    }
    return topLeft(ui::Column{.mainAxisSize = ui::MainAxisSize::min, .gap = 10, .children = rs});
}

}  // namespace

TEST(FocusTraversal, GridMovesAlongRowsAndColumnsAndStopsAtEdges) {
    ui::Tester t({800, 600});
    t.setRoot(grid(3, 3));
    focusOn(t, "1,1");
    run(t, {{LogicalKey::arrowRight, "1,2"},
            {LogicalKey::arrowRight, "1,2"},
            {LogicalKey::arrowDown, "2,2"},
            {LogicalKey::arrowDown, "2,2"},
            {LogicalKey::arrowLeft, "2,1"},
            {LogicalKey::arrowLeft, "2,0"},
            {LogicalKey::arrowUp, "1,0"},
            {LogicalKey::arrowUp, "0,0"},
            {LogicalKey::arrowRight, "0,1"},
            {LogicalKey::arrowDown, "1,1"}});
}

TEST(FocusTraversal, RowsOfRowsRememberTheCardLeftForTheTopBar) {
    ui::Tester t({1280, 720});
    ui::Views tabs;
    for (int i = 0; i < 3; ++i) tabs.push_back(cell(QStringLiteral("tab%1").arg(i), 200, 50));
    ui::Views rows{ui::Row{.mainAxisSize = ui::MainAxisSize::min, .gap = 20, .children = tabs}};
    for (int r = 0; r < 3; ++r) {
        ui::Views cards;
        for (int c = 0; c < 6; ++c) cards.push_back(cell(QStringLiteral("r%1c%2").arg(r).arg(c), 150, 90));
        rows.push_back(ui::Row{.mainAxisSize = ui::MainAxisSize::min, .gap = 10, .children = cards});
    }
    t.setRoot(topLeft(ui::Column{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::start, .gap = 30, .children = rows}));
    focusOn(t, "r0c4");
    run(t, {// No tab lies above card 4: the nearest one is taken.
            {LogicalKey::arrowUp, "tab2"},
            // Back down to the card that was left, not the one below the tab.
            {LogicalKey::arrowDown, "r0c4"},
            {LogicalKey::arrowDown, "r1c4"},
            {LogicalKey::arrowDown, "r2c4"},
            {LogicalKey::arrowUp, "r1c4"},
            {LogicalKey::arrowUp, "r0c4"},
            {LogicalKey::arrowUp, "tab2"},
            // A sideways move clears the memory: down from tab1 goes by geometry.
            {LogicalKey::arrowLeft, "tab1"},
            {LogicalKey::arrowDown, "r0c2"},
            {LogicalKey::arrowRight, "r0c3"},
            // Card 3 overlaps tab 2 on the horizontal band.
            {LogicalKey::arrowUp, "tab2"}});
}

TEST(FocusTraversal, GroupsAreSearchedBeforeLeavingThem) {
    ui::Tester t({800, 600});
    auto at = [](double x, double y, ui::ViewPtr v) { return ui::Positioned{.left = x, .top = y, .child = std::move(v)}; };
    // a1 and a2 are one group, b1 another; b1 lies right below a1, a2 far down to the right.
    t.setRoot(ui::Stack{.fit = ui::StackFit::expand,
                        .children = {ui::FocusTraversalGroup{.child = ui::Stack{.fit = ui::StackFit::expand,
                                                                                 .children = {at(0, 0, cell("a1")), at(400, 300, cell("a2"))}}},
                                     ui::FocusTraversalGroup{.child = ui::Stack{.fit = ui::StackFit::expand,
                                                                                 .children = {at(0, 100, cell("b1")), at(0, 450, cell("b2"))}}}}});
    focusOn(t, "a1");
    run(t, {{LogicalKey::arrowDown, "a2"},     // the group first, though b1 is in the band
            {LogicalKey::arrowDown, "b2"},     // nothing below a2 in its group: leave it
            {LogicalKey::arrowUp, "a2"},       // retraces
            {LogicalKey::arrowLeft, "a1"}});   // the group member, though b1 is as near
}

TEST(FocusTraversal, TabFollowsBuildOrderAndWraps) {
    ui::Tester t({800, 600});
    t.setRoot(grid(2, 2));
    focusOn(t, "1,1");
    run(t, {{LogicalKey::tab, "0,0"}, {LogicalKey::tab, "0,1"}, {LogicalKey::tab, "1,0"}});
    t.press(LogicalKey::tab, {.shift = true});
    EXPECT_EQ(focused(t), "0,1");
}

TEST(FocusTraversal, LostFocusStaysInTheScopeAndTheFirstArrowLandsOnTheFirstFocusable) {
    ui::Tester t({800, 600});
    bool show = true;
    t.setRoot(ui::FocusScope{.debugLabel = "page", .child = ui::Builder{.builder = [&](ui::BuildContext&) {
                                                            ui::Views cs{cell("a"), cell("b")};
                                                            if (show) cs.push_back(cell("gone"));
                                                            return topLeft(ui::Row{.mainAxisSize = ui::MainAxisSize::min, .children = cs});
                                                        }}});
    focusOn(t, "gone");
    show = false;
    t.host().rootElement()->visitDescendants([](ui::Element& e) {
        if (e.view() && e.view()->type() == typeid(ui::Builder)) e.markNeedsBuild();
        return true;
    });
    t.pump();
    EXPECT_EQ(focused(t), "page");
    auto* scope = static_cast<ui::FocusScopeNode*>(t.host().focusManager().primaryFocus());
    EXPECT_EQ(scope->focusedChild(), nullptr);
    EXPECT_TRUE(t.press(LogicalKey::arrowRight));
    EXPECT_EQ(focused(t), "a");
}

TEST(FocusNodes, ExclusionWrappersAndAutofocus) {
    ui::Tester t({800, 600});
    std::vector<bool> wrapperHeard;
    ui::FocusNode own("own");
    t.setRoot(topLeft(ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                              .children = {ui::Focus{.debugLabel = "wrapper", .canRequestFocus = false, .skipTraversal = true,
                                                     .onFocusChange = [&](bool f) { wrapperHeard.push_back(f); },
                                                     .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min, .children = {cell("w1"), cell("w2")}}},
                                           ui::ExcludeFocus{.child = cell("excluded")},
                                           ui::Focus{.node = &own, .autofocus = true, .child = ui::SizedBox{.width = 50, .height = 50}}}}));
    t.pump();
    // Autofocus after the first frame, on the caller's node.
    EXPECT_TRUE(own.hasPrimaryFocus());
    EXPECT_TRUE(own.attached());
    EXPECT_EQ(focused(t), "own");
    // The excluded cell is no candidate and refuses focus.
    t.press(LogicalKey::arrowLeft);
    EXPECT_EQ(focused(t), "w2");
    t.element(ui::Finder::byKey("excluded"))->focusNode()->requestFocus();
    EXPECT_EQ(focused(t), "w2");
    // The wrapper never takes focus but hears focus inside it.
    ui::FocusNode* wrapper = t.host().focusManager().primaryFocus()->parent();
    EXPECT_EQ(wrapper->debugLabel(), "wrapper");
    EXPECT_TRUE(wrapper->hasFocus());
    EXPECT_FALSE(wrapper->hasPrimaryFocus());
    wrapper->requestFocus();
    EXPECT_EQ(focused(t), "w2");
    t.press(LogicalKey::arrowLeft);
    t.press(LogicalKey::arrowRight);
    EXPECT_EQ(focused(t), "w2");
    t.press(LogicalKey::arrowRight);
    EXPECT_EQ(focused(t), "own");
    EXPECT_EQ(wrapperHeard, (std::vector<bool>{true, false}));
    // Removing the page detaches the caller's node without disposing it.
    t.setRoot(ui::SizedBox{});
    EXPECT_FALSE(own.attached());
    EXPECT_FALSE(own.disposed());
}

namespace {

// A home page: a lazy list of rows, each a lazy row of cards 300 x 200 (20 apart, a cache
// margin of 250 each way), under a bar of two tabs. Row r has counts[r] cards.
struct Home {
    ui::ScrollController rows;
    std::vector<std::unique_ptr<ui::ScrollController>> cards;
    std::vector<int> counts;
    ui::GroupEdges edges;
    bool grouped = false;
    explicit Home(std::vector<int> c) : counts(std::move(c)) {
        for (std::size_t i = 0; i < counts.size(); ++i) cards.push_back(std::make_unique<ui::ScrollController>());
    }
    ui::ViewPtr row(int r) {
        ui::ViewPtr list = ui::ListView{.axis = ui::Axis::horizontal, .itemCount = counts[std::size_t(r)],
                                        .itemBuilder = [r](ui::BuildContext&, int c) { return cell(QStringLiteral("r%1c%2").arg(r).arg(c), 300, 200); },
                                        .itemExtent = 300, .spacing = 20, .cacheExtent = 250, .controller = cards[std::size_t(r)].get()};
        if (grouped) list = ui::FocusTraversalGroup{.edges = edges, .child = list};
        return ui::SizedBox{.height = 200, .child = list};
    }
    ui::ViewPtr build() {
        return ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::start,
                          .children = {ui::Row{.mainAxisSize = ui::MainAxisSize::min, .gap = 20, .children = {cell("tab0", 200, 60), cell("tab1", 200, 60)}},
                                       ui::Expanded{.child = ui::ListView{.itemCount = int(counts.size()),
                                                                          .itemBuilder = [this](ui::BuildContext&, int r) { return row(r); },
                                                                          .itemExtent = 200, .spacing = 40, .cacheExtent = 250, .controller = &rows}}}};
    }
};

// Where the home page's list of rows shows.
const QRectF kRows(0, 60, 1280, 660);

bool onScreen(ui::Tester& t, const QString& label, QRectF viewport) {
    const QRectF r = t.rect(ui::Finder::byKey(label));
    return !r.isEmpty() && viewport.adjusted(-0.5, -0.5, 0.5, 0.5).contains(r);
}

}  // namespace

// Cards clipped away by a row that does not hold the focus, or by the list of rows across the
// move, are never taken; a row's own next card beyond its edge is, and comes into view.
TEST(FocusTraversal, RowsOfLazyRowsMoveOnlyToCardsTheUserCanSee) {
    ui::Tester t({1280, 720});
    Home home({4, 10, 10, 10, 10, 10});
    t.setRoot(home.build());
    // Row 1 scrolled sideways: its first cards lie left of the screen, in its cache margin.
    home.cards[1]->jumpTo(640);
    t.pump();
    focusOn(t, "r0c3");
    run(t, {// Row 0 ends at c3; r1c4 lies to the right but off the screen (row 1's cache margin).
            {LogicalKey::arrowRight, "r0c3"},
            {LogicalKey::arrowLeft, "r0c2"},
            {LogicalKey::arrowLeft, "r0c1"},
            {LogicalKey::arrowLeft, "r0c0"},
            // Left of row 0's first card are only row 1's hidden cards.
            {LogicalKey::arrowLeft, "r0c0"},
            {LogicalKey::arrowDown, "r1c2"},
            // Row 1 holds the focus now: its own hidden card to the left is taken (and scrolled
            // in), then the one before it, not built yet, is built.
            {LogicalKey::arrowLeft, "r1c1"},
            {LogicalKey::arrowLeft, "r1c0"},
            {LogicalKey::arrowLeft, "r1c0"}});
    t.pumpAndSettle();
    EXPECT_TRUE(onScreen(t, "r1c0", kRows));
    // Right along row 2 past the screen's edge: the row's next card is taken and revealed.
    focusOn(t, "r2c3");
    run(t, {{LogicalKey::arrowRight, "r2c4"}});
    t.pumpAndSettle();
    EXPECT_TRUE(onScreen(t, "r2c4", kRows));
    run(t, {{LogicalKey::arrowRight, "r2c5"}, {LogicalKey::arrowRight, "r2c6"}});
    t.pumpAndSettle();
    EXPECT_TRUE(onScreen(t, "r2c6", kRows));
    // Down from the lowest row on the screen: the next row (built in the list's cache margin)
    // is taken at the card below on the screen and scrolled in; the row after it is not built
    // yet and is built; the last row ends the moves.
    run(t, {{LogicalKey::arrowDown, "r3c3"}});
    t.pumpAndSettle();
    EXPECT_TRUE(onScreen(t, "r3c3", kRows));
    run(t, {{LogicalKey::arrowDown, "r4c3"}, {LogicalKey::arrowDown, "r5c3"}, {LogicalKey::arrowDown, "r5c3"}});
    t.pumpAndSettle();
    EXPECT_TRUE(onScreen(t, "r5c3", kRows));
    EXPECT_GT(home.rows.offset(), 0);
    run(t, {{LogicalKey::arrowLeft, "r5c2"}, {LogicalKey::arrowLeft, "r5c1"}, {LogicalKey::arrowLeft, "r5c0"}});
    // A row above scrolled sideways: its cards left of the screen are no target for Left.
    home.cards[3]->jumpTo(960);
    t.pump();
    run(t, {{LogicalKey::arrowLeft, "r5c0"}});
}

// A traversal group's edge: a row that stops keeps Right on its last card, one that leaves
// goes on to the nearest card seen beyond it.
TEST(FocusTraversal, AGroupStopsOrLeavesAtItsEdge) {
    struct Case {
        const char* what;
        ui::GroupEdges edges;
        std::vector<Step> moves;
    };
    const std::vector<Case> cases{
        {"leave", {}, {{LogicalKey::arrowRight, "r1c3"}, {LogicalKey::arrowUp, "r0c2"}}},
        {"stop sideways", {.horizontal = ui::GroupEdge::stop},
         {{LogicalKey::arrowRight, "r0c2"}, {LogicalKey::arrowDown, "r1c2"}, {LogicalKey::arrowUp, "r0c2"}}},
        {"stop everywhere", ui::GroupEdges::stopAll(),
         {{LogicalKey::arrowRight, "r0c2"}, {LogicalKey::arrowDown, "r0c2"}, {LogicalKey::arrowUp, "r0c2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::Tester t({1280, 720});
        Home home({3, 10});
        home.grouped = true;
        home.edges = c.edges;
        t.setRoot(home.build());
        focusOn(t, "r0c2");
        run(t, c.moves);
    }
}

// Keys pressed faster than the frames: every press lands, past the built range of the list,
// and the last card is shown once the frames run.
TEST(FocusTraversal, FastPressesIntoALazyListAreNotLostAtTheEdgeOfTheBuiltRange) {
    struct Case {
        const char* what;
        bool grid;
        std::optional<ui::RevealPolicy> reveal;
        LogicalKey forward, back;
        int presses;
        int step;  // index change per press
    };
    const std::vector<Case> cases{
        {"row, no reveal policy", false, std::nullopt, LogicalKey::arrowRight, LogicalKey::arrowLeft, 30, 1},
        {"row, margin rule", false, ui::RevealPolicy{.scrollOnFocus = true, .ifHidden = false, .margin = 72}, LogicalKey::arrowRight, LogicalKey::arrowLeft, 30, 1},
        {"grid of 4 columns", true, ui::RevealPolicy{.scrollOnFocus = true}, LogicalKey::arrowDown, LogicalKey::arrowUp, 20, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::Tester t({1280, 720});
        ui::ScrollController sc;
        auto item = [reveal = c.reveal](ui::BuildContext&, int i) {
            const QString label = QStringLiteral("i%1").arg(i);
            return ui::keyed(label, ui::Focus{.debugLabel = label, .reveal = reveal, .child = ui::SizedBox{}});
        };
        if (c.grid)
            t.setRoot(ui::GridView{.columns = 4, .itemCount = 400, .itemBuilder = item, .itemExtent = 200, .spacing = 20,
                                   .crossSpacing = 20, .cacheExtent = 250, .controller = &sc});
        else
            t.setRoot(ui::ListView{.axis = ui::Axis::horizontal, .itemCount = 100, .itemBuilder = item, .itemExtent = 300,
                                   .spacing = 20, .cacheExtent = 250, .controller = &sc});
        focusOn(t, "i1");
        const int frames = t.frames();
        for (int i = 0; i < c.presses; ++i) t.host().sendKey(ui::KeyEvent::down(c.forward));
        EXPECT_EQ(t.frames(), frames) << "no frame ran between the presses";
        const QString last = QStringLiteral("i%1").arg(1 + c.presses * c.step);
        EXPECT_EQ(focused(t), last);
        t.pumpAndSettle();
        EXPECT_EQ(focused(t), last);
        EXPECT_TRUE(onScreen(t, last, {0, 0, 1280, 720}));
        // And back as fast.
        for (int i = 0; i < c.presses; ++i) t.host().sendKey(ui::KeyEvent::down(c.back));
        EXPECT_EQ(focused(t), "i1");
        t.pumpAndSettle();
        EXPECT_TRUE(onScreen(t, "i1", {0, 0, 1280, 720}));
    }
}
