// Focus and traversal on real layouts: a grid, rows of rows under a top bar, traversal
// groups, Tab order, exclusion, wrappers and autofocus. Moves are tables of keys and the
// focused cell expected after each.
#include "platform/ui/focus_manager.h"
#include "platform/ui/focus_view.h"
#include "platform/ui/stack.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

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
