// The focus wrapper: the highlighted flag (hover by mouse only, focus in remote mode or on a
// television), taps that focus and act but never scroll, the activate key, and the two reveal
// rules over nested scroll views (reveal-if-hidden within half a unit, the 72 margin rule)
// with their 160 ms ease-out cubic animation.
#include "platform/ui/focus_manager.h"
#include "platform/ui/scroll_controller.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/focusable.h"
#include "ui/kit/krv_env.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ui::LogicalKey;

namespace {

struct Keys {
    ui::Tester t;
    explicit Keys(QSizeF size = {1000, 600}) : t(size) {
        TvKeys::install(false);
        TvKeys::resetForTests();
        t.host().focusManager().setDefaultShortcuts(TvKeys::shortcutsFor());
        t.host().focusManager().defaultActions().merge(TvKeys::actions());
    }
    ui::FocusNode* nodeOf(const QString& key) {
        ui::Element* e = t.element(ui::Finder::byKey(key));
        if (!e) return nullptr;
        ui::FocusNode* found = nullptr;
        e->visitDescendants([&](ui::Element& d) {
            if (!found && d.focusNode()) found = d.focusNode();
            return !found;
        });
        return found;
    }
    bool hasFocus(const QString& key) {
        ui::FocusNode* n = nodeOf(key);
        return n && n->hasPrimaryFocus();
    }
};

// A control of a size whose face reports its highlighted flag.
ui::ViewPtr control(const QString& key, double w, double h, std::map<QString, bool>* lit = nullptr, std::function<void()> onTap = {},
                    Focusable extra = {}) {
    extra.key = key;
    extra.builder = [key, w, h, lit](ui::BuildContext&, bool highlighted) -> ui::ViewPtr {
        if (lit) (*lit)[key] = highlighted;
        return ui::SizedBox{.width = w, .height = h};
    };
    extra.onTap = std::move(onTap);
    return extra;
}

ui::ViewPtr topLeft(ui::ViewPtr child) { return ui::Align{.alignment = ui::Alignment::topLeft(), .child = std::move(child)}; }

}  // namespace

TEST(Focusable, HighlightFollowsHoverOrFocusInRemoteModeOrOnATelevision) {
    for (bool tv : {false, true}) {
        std::map<QString, bool> lit;
        ui::FocusNode blocked("blocked");
        blocked.setCanRequestFocus(false);
        Keys k;
        k.t.setRoot(KrvEnv{.tv = tv,
                           .child = topLeft(ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                                                    .children = {control("a", 200, 100, &lit, [] {}), ui::SizedBox{.width = 100},
                                                                 control("b", 200, 100, &lit, {}, Focusable{.focusNode = &blocked})}})});
        const std::string where = tv ? "tv" : "desktop";
        // A mouse click focuses; with remote mode off only a television highlights it.
        k.t.tap(ui::Finder::byKey("a"), ui::PointerKind::mouse);
        k.t.hover(QPointF(900, 500), ui::PointerKind::mouse);  // leave the control
        k.t.pump(200ms);
        ASSERT_TRUE(k.hasFocus("a")) << where;
        EXPECT_EQ(lit["a"], tv) << where;
        // An arrow turns remote mode on: the focused control lights up without a focus change.
        k.t.press(LogicalKey::arrowUp);
        EXPECT_TRUE(k.hasFocus("a")) << where;
        EXPECT_TRUE(lit["a"]) << where;
        // A touch turns it off again.
        k.t.tap(QPointF(900, 500), ui::PointerKind::touch);
        EXPECT_EQ(lit["a"], tv) << where;
    }
}

TEST(Focusable, HoverHighlightsForTheMouseOnlyAndNeverFocuses) {
    std::map<QString, bool> lit;
    ui::FocusNode blocked("blocked");
    blocked.setCanRequestFocus(false);
    Keys k;
    k.t.setRoot(topLeft(ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                                .children = {control("a", 200, 100, &lit, [] {}), ui::SizedBox{.width = 100},
                                             control("b", 200, 100, &lit, {}, Focusable{.focusNode = &blocked}), ui::SizedBox{.width = 100},
                                             control("c", 200, 100, &lit)}}));
    struct Step {
        const char* what;
        QString at;
        ui::PointerKind kind;
        bool a, b, c;
        ui::CursorShape cursor;
    };
    const std::vector<Step> steps = {
        {"stylus over a", "a", ui::PointerKind::stylus, false, false, false, ui::CursorShape::basic},
        {"mouse over a", "a", ui::PointerKind::mouse, true, false, false, ui::CursorShape::click},
        {"mouse over b (cannot focus)", "b", ui::PointerKind::mouse, false, false, false, ui::CursorShape::basic},
        {"mouse over c (no action)", "c", ui::PointerKind::mouse, false, false, true, ui::CursorShape::basic},
    };
    for (const Step& s : steps) {
        k.t.hover(ui::Finder::byKey(s.at), s.kind);
        k.t.pump();
        EXPECT_EQ(lit["a"], s.a) << s.what;
        EXPECT_EQ(lit["b"], s.b) << s.what;
        EXPECT_EQ(lit["c"], s.c) << s.what;
        if (s.kind == ui::PointerKind::mouse) {
            EXPECT_EQ(int(k.t.host().cursor()), int(s.cursor)) << s.what;
        }
    }
    EXPECT_FALSE(k.hasFocus("a"));
    EXPECT_FALSE(k.hasFocus("c"));
}

TEST(Focusable, ATapFocusesAndActsTheActivateKeyActsOnlyWithAnAction) {
    int tapsA = 0, focusA = 0;
    Keys k;
    k.t.setRoot(topLeft(ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                                .children = {control("a", 200, 100, nullptr, [&] { ++tapsA; }, Focusable{.onFocus = [&] { ++focusA; }}),
                                             control("none", 200, 100)}}));
    k.t.tap(ui::Finder::byKey("a"), ui::PointerKind::touch);
    EXPECT_TRUE(k.hasFocus("a"));
    EXPECT_EQ(tapsA, 1);
    EXPECT_EQ(focusA, 1);
    for (LogicalKey key : {LogicalKey::select, LogicalKey::enter, LogicalKey::numpadEnter, LogicalKey::gameButtonA}) k.t.press(key);
    EXPECT_EQ(tapsA, 5);
    EXPECT_EQ(focusA, 1);
    // Without an action a tap still focuses; OK then does nothing.
    k.t.tap(ui::Finder::byKey("none"), ui::PointerKind::mouse);
    EXPECT_TRUE(k.hasFocus("none"));
    EXPECT_FALSE(k.t.press(LogicalKey::select));
    EXPECT_EQ(tapsA, 5);
    k.t.press(LogicalKey::arrowLeft);
    EXPECT_TRUE(k.hasFocus("a"));
    EXPECT_EQ(focusA, 2);
}

namespace {

// An outer vertical list with, 550 down, a horizontal row of ten 300-wide controls 100 high:
// the row is cut by the outer viewport's bottom edge (600) at first.
struct Nested {
    ui::ScrollController outer, inner;
    Keys k;
    Nested() {
        ui::Views cells;
        for (int i = 0; i < 10; ++i) cells.push_back(control(QStringLiteral("c%1").arg(i), 300, 100, nullptr, [] {}));
        k.t.setRoot(ui::ScrollView{
            .controller = &outer,
            .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                .children = {ui::SizedBox{.width = 1000, .height = 550},
                                             ui::SizedBox{.width = 1000, .height = 100,
                                                          .child = ui::ScrollView{.axis = ui::Axis::horizontal, .controller = &inner,
                                                                                  .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min, .children = cells}}},
                                             ui::SizedBox{.width = 1000, .height = 1000}}}});
    }
    void focus(const QString& key) {
        k.nodeOf(key)->requestFocus();
        k.t.pump();
    }
};

}  // namespace

TEST(Focusable, RevealIfHiddenMovesOnlyTheScrollViewsThatCutTheControl) {
    struct Case {
        const char* what;
        double outerStart, innerStart;
        QString control;
        double outerEnd, innerEnd;
    };
    const std::vector<Case> cases = {
        // Cut by both: each moves to centre it (alignment 0.5).
        {"cut by both", 0, 0, "c4", 300, 850},
        // Fully visible in both: nothing moves.
        {"visible", 250, 0, "c1", 250, 0},
        // Visible to within half a unit: still counts as shown.
        {"half a unit", 49.6, 0, "c0", 49.6, 0},
        // Cut only by the row: only the row moves.
        {"row only", 250, 0, "c3", 250, 550},
        // Cut only by the list: only the list moves; the trailing edge would be past the list's end.
        {"list only", 0, 600, "c2", 300, 600},
        // At the end of the row the target is clamped to the extent.
        {"clamped", 250, 0, "c9", 250, 2000},
    };
    for (const Case& c : cases) {
        Nested n;
        n.outer.jumpTo(c.outerStart);
        n.inner.jumpTo(c.innerStart);
        n.k.t.pump();
        n.focus(c.control);
        n.k.t.pump(200ms);
        EXPECT_NEAR(n.outer.offset(), c.outerEnd, 0.01) << c.what;
        EXPECT_NEAR(n.inner.offset(), c.innerEnd, 0.01) << c.what;
    }
}

TEST(Focusable, RevealAnimatesOver160MsWithAnEaseOutCubic) {
    Nested n;
    n.focus("c4");
    n.k.t.pump(1ms);  // the animation starts after the frame in which the focus arrived
    const double start = n.inner.offset();
    n.k.t.pump(80ms);
    const double mid = n.inner.offset();
    n.k.t.pump(100ms);
    EXPECT_NEAR(n.inner.offset(), 850, 0.01);
    EXPECT_LT(start, 850 * 0.2);
    // Halfway in time an ease-out cubic has covered 87.5 % of the way (a frame either side).
    EXPECT_GT(mid, 850 * 0.8);
    EXPECT_LT(mid, 850 * 0.93);
}

TEST(Focusable, ATapNeverScrollsButKeysAndCodeDo) {
    Nested n;
    n.outer.jumpTo(100);
    n.k.t.pump();
    // c3 (900..1200) is cut by the row's right edge and the list shows the row whole.
    n.k.t.tap(QPointF(950, 500), ui::PointerKind::mouse);
    n.k.t.pump(300ms);
    ASSERT_TRUE(n.k.hasFocus("c3"));
    EXPECT_EQ(n.inner.offset(), 0);
    EXPECT_EQ(n.outer.offset(), 100);
    // The same control reached by keys scrolls.
    n.k.t.press(LogicalKey::arrowLeft);
    n.k.t.pump(300ms);
    ASSERT_TRUE(n.k.hasFocus("c2"));
    EXPECT_EQ(n.inner.offset(), 0);
    n.k.t.press(LogicalKey::arrowRight);
    n.k.t.pump(300ms);
    ASSERT_TRUE(n.k.hasFocus("c3"));
    EXPECT_NEAR(n.inner.offset(), 550, 0.01);
    EXPECT_EQ(n.outer.offset(), 100);
}

TEST(Focusable, TheMarginRuleKeeps72BeforeTheControlInTheNearestScrollViewOnly) {
    ui::ScrollController outer, list;
    Keys k;
    ui::Views rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back(control(QStringLiteral("r%1").arg(i), 400, 100, nullptr, [] {}, Focusable{.revealIfHidden = false}));
    k.t.setRoot(ui::ScrollView{
        .controller = &outer,
        .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                            .children = {ui::SizedBox{.width = 1000, .height = 300},
                                         ui::SizedBox{.width = 1000, .height = 600,
                                                      .child = ui::ScrollView{.controller = &list,
                                                                              .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min, .children = rows}}},
                                         ui::SizedBox{.width = 1000, .height = 600}}}});
    struct Case {
        const char* row;
        double start, expected;
    };
    const std::vector<Case> cases = {
        {"r5", 0, 428},      // leading edge 500: 72 before it
        {"r2", 0, 128},      // already visible: it moves all the same
        {"r0", 300, 0},      // near the top: clamped to the minimum
        {"r19", 0, 1400},    // near the end: clamped to the maximum
        {"r10", 1000, 928},  // backwards
    };
    for (const Case& c : cases) {
        list.jumpTo(c.start);
        k.t.pump();
        k.nodeOf(c.row)->requestFocus();
        k.t.pump(300ms);
        EXPECT_NEAR(list.offset(), c.expected, 0.01) << c.row;
        EXPECT_EQ(outer.offset(), 0) << c.row;  // only the nearest scroll view moves
        k.nodeOf(c.row)->unfocus();
        k.t.pump();
    }
}

TEST(Focusable, ScrollOnFocusOffNeverScrolls) {
    // The list shows r0..r5 whole and the top half of r6 (a move may land on it).
    struct Case {
        const char* what;
        const char* from;  // focused first by code; none: straight to `to` by code
        LogicalKey key;
        const char* to;
    };
    const std::vector<Case> cases = {
        {"by code", nullptr, LogicalKey::arrowDown, "r12"},
        {"by a move onto a control cut by the edge", "r5", LogicalKey::arrowDown, "r6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScrollController list;
        Keys k;
        ui::Views rows;
        for (int i = 0; i < 20; ++i) rows.push_back(control(QStringLiteral("r%1").arg(i), 400, 100, nullptr, {}, Focusable{.scrollOnFocus = false}));
        k.t.setRoot(topLeft(ui::SizedBox{
            .width = 400,
            .height = 650,
            .child = ui::ScrollView{.controller = &list, .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min, .children = rows}}}));
        if (c.from) {
            k.nodeOf(c.from)->requestFocus();
            k.t.pump(300ms);
            k.t.press(c.key);
        } else {
            k.nodeOf(c.to)->requestFocus();
        }
        k.t.pump(300ms);
        EXPECT_TRUE(k.hasFocus(c.to));
        EXPECT_EQ(list.offset(), 0);
    }
}

TEST(Focusable, ACallersFocusHandleIsUsedAndNeverDisposed) {
    ui::FocusNode mine("mine");
    ui::ValueNotifier<bool> shown(true);
    Keys k;
    k.t.setRoot(ui::ListenableBuilder{.listenable = &shown, .builder = [&](ui::BuildContext&, const ui::ViewPtr&) -> ui::ViewPtr {
                                          return shown.value() ? topLeft(control("a", 100, 100, nullptr, {}, Focusable{.focusNode = &mine, .autofocus = true}))
                                                               : ui::ViewPtr(ui::SizedBox{});
                                      }});
    k.t.pump();
    EXPECT_TRUE(mine.hasPrimaryFocus());
    shown.setValue(false);
    k.t.pump();
    EXPECT_FALSE(mine.disposed());
    EXPECT_FALSE(mine.attached());
}
