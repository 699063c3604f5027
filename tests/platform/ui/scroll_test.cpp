// Scrolling: controllers (clamping, jumpTo, animateTo replacing a running animation, initial
// offset), shrink-wrapping, the reveal rules in nested scroll views (a row inside a list), the margin rule,
// focus from a tap not scrolling, and a lazy list of 10,000 items that builds only what is
// visible and keeps a focused card's state when items move.
#include "platform/ui/focus_manager.h"
#include "platform/ui/focus_view.h"
#include "platform/ui/gesture_detector.h"
#include "platform/ui/lazy_list.h"
#include "platform/ui/scroll_reveal.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ui::LogicalKey;

namespace {

ui::ViewPtr card(const QString& label, double w, double h, ui::RevealPolicy reveal = {.scrollOnFocus = true}) {
    // A tap focuses the card (as the kit's focus wrapper does).
    return ui::keyed(label, ui::Focus{.debugLabel = label, .reveal = reveal,
                                      .child = ui::Builder{.builder = [w, h](ui::BuildContext& ctx) -> ui::ViewPtr {
                                          ui::FocusNode* n = ui::focus::nodeOf(ctx);
                                          return ui::GestureDetector{.behavior = ui::HitTestBehavior::opaque,
                                                                     .onTap = [n] { n->requestFocus(); },
                                                                     .child = ui::SizedBox{.width = w, .height = h}};
                                      }}});
}
QString focused(ui::Tester& t) {
    ui::FocusNode* p = t.host().focusManager().primaryFocus();
    return p ? p->debugLabel() : QString();
}

// An outer vertical list of 6 rows, each a horizontal scroll view of 10 cards 300 x 200.
struct Nested {
    ui::ScrollController outer;
    std::vector<std::unique_ptr<ui::ScrollController>> inner;
    ui::ViewPtr build(ui::RevealPolicy reveal) {
        ui::Views rows;
        for (int r = 0; r < 6; ++r) {
            inner.push_back(std::make_unique<ui::ScrollController>());
            ui::Views cards;
            for (int c = 0; c < 10; ++c) cards.push_back(card(QStringLiteral("r%1c%2").arg(r).arg(c), 300, 200, reveal));
            rows.push_back(ui::SizedBox{.height = 200,
                                        .child = ui::ScrollView{.axis = ui::Axis::horizontal, .controller = inner.back().get(),
                                                                .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min, .gap = 20, .children = cards}}});
        }
        return ui::ScrollView{.controller = &outer, .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min, .gap = 40, .children = rows}};
    }
};

}  // namespace

TEST(ScrollController, ClampsJumpsAndANewAnimationReplacesTheRunningOne) {
    ui::Tester t({400, 300});
    ui::ScrollController c(50);
    t.setRoot(ui::ScrollView{.controller = &c, .child = ui::SizedBox{.width = 400, .height = 1000}});
    EXPECT_TRUE(c.attached());
    EXPECT_EQ(c.offset(), 50);  // the initial offset
    EXPECT_EQ(c.viewportExtent(), 300);
    EXPECT_EQ(c.maxExtent(), 700);
    c.jumpTo(5000);
    EXPECT_EQ(c.offset(), 700);
    c.jumpTo(-10);
    EXPECT_EQ(c.offset(), 0);
    c.animateTo(600, 200ms, ui::Curve::linear());
    t.pump(16ms);
    t.pump(100ms);
    EXPECT_NEAR(c.offset(), 300, 40);
    c.animateTo(100, 100ms, ui::Curve::linear());  // replaces the first
    t.pumpAndSettle();
    EXPECT_EQ(c.offset(), 100);
    // The wheel scrolls and stops at the end.
    t.wheel({200, 150}, {0, 10000});
    EXPECT_EQ(c.offset(), 700);
    // A drag by touch moves the content with the finger.
    t.drag({200, 50}, {200, 250}, ui::PointerKind::touch);
    EXPECT_EQ(c.offset(), 500);
}

// A shrink-wrapped scroll view is as long as its content within its constraints, and scrolls
// only what lies past its longest.
TEST(ScrollView, ShrinkWrapTakesTheContentsLengthWithinTheConstraints) {
    const struct {
        ui::Axis axis;
        double content, min, max;
        double extent, scrolls;
    } cases[] = {
        {ui::Axis::vertical, 100, 0, 520, 100, 0},
        {ui::Axis::vertical, 800, 0, 520, 520, 280},
        {ui::Axis::vertical, 100, 200, 520, 200, 0},
        {ui::Axis::horizontal, 150, 0, 300, 150, 0},
        {ui::Axis::horizontal, 450, 0, 300, 300, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        ui::Tester t({600, 600});
        ui::ScrollController controller;
        const bool v = c.axis == ui::Axis::vertical;
        const ui::BoxConstraints limits = v ? ui::BoxConstraints{0, 400, c.min, c.max} : ui::BoxConstraints{c.min, c.max, 0, 100};
        t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(),
                            .child = ui::ConstrainedBox{.constraints = limits,
                                                        .child = ui::ScrollView{.key = ui::Key(QStringLiteral("scroll")),
                                                                                .axis = c.axis,
                                                                                .controller = &controller,
                                                                                .shrinkWrap = true,
                                                                                .child = ui::SizedBox{.width = v ? 400 : c.content,
                                                                                                      .height = v ? c.content : 100}}}});
        t.pump();
        const QRectF r = t.rect(ui::Finder::byKey(ui::Key(QStringLiteral("scroll"))));
        EXPECT_EQ(v ? r.height() : r.width(), c.extent);
        EXPECT_EQ(controller.maxExtent(), c.scrolls);
    }
}

TEST(ScrollController, StaysAttachedWhenANewViewTakesItOverFromTheOldOne) {
    // A list swapped for another list (a new key) with the same controller: the new one
    // attaches before the old one lets go. Plain scroll views and lazy lists alike.
    struct Case {
        const char* name;
        std::function<ui::ViewPtr(ui::ScrollController*, int)> view;
    };
    const std::vector<Case> cases{
        {"scroll view", [](ui::ScrollController* c, int key) -> ui::ViewPtr {
             return ui::keyed(key, ui::ScrollView{.controller = c, .child = ui::SizedBox{.width = 400, .height = 1000}});
         }},
        {"lazy list", [](ui::ScrollController* c, int key) -> ui::ViewPtr {
             return ui::keyed(key, ui::ListView{.itemCount = 100,
                                                .itemBuilder = [](ui::BuildContext&, int) -> ui::ViewPtr { return ui::SizedBox{.height = 50}; },
                                                .itemExtent = 50,
                                                .controller = c});
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ui::Tester t({400, 300});
        ui::ScrollController c;
        t.setRoot(k.view(&c, 1));
        ASSERT_TRUE(c.attached());
        t.setRoot(k.view(&c, 2));
        EXPECT_TRUE(c.attached());
        c.animateTo(200, 100ms, ui::Curve::linear());  // animates only while attached
        t.pump(16ms);
        EXPECT_TRUE(c.isAnimating());
        t.pumpAndSettle();
        EXPECT_EQ(c.offset(), 200);
        // Gone from the page: detached.
        t.setRoot(ui::SizedBox{});
        EXPECT_FALSE(c.attached());
    }
}

TEST(Reveal, IfHiddenMovesOnlyTheScrollViewsThatDoNotShowTheCardFully) {
    ui::Tester t({1280, 720});
    Nested n;
    t.setRoot(n.build({.scrollOnFocus = true, .ifHidden = true, .alignment = 0.5}));
    t.element(ui::Finder::byKey("r0c0"))->focusNode()->requestFocus();
    t.pumpAndSettle();
    EXPECT_EQ(n.outer.offset(), 0);
    EXPECT_EQ(n.inner[0]->offset(), 0);  // fully visible: nothing moves
    // r0c3 (960..1260) is fully visible too; r0c4 (1280..1580) is not: the row centres it.
    t.press(LogicalKey::arrowRight);
    t.press(LogicalKey::arrowRight);
    t.press(LogicalKey::arrowRight);
    t.pumpAndSettle();
    EXPECT_EQ(focused(t), "r0c3");
    EXPECT_EQ(n.inner[0]->offset(), 0);
    t.press(LogicalKey::arrowRight);
    t.pumpAndSettle();
    EXPECT_NEAR(n.inner[0]->offset(), 1280 - (1280 - 300) / 2.0, 0.01);
    EXPECT_EQ(n.outer.offset(), 0);
    // Down into row 3 (partly hidden below): the outer list moves, the row's own view too.
    t.press(LogicalKey::arrowDown);
    t.press(LogicalKey::arrowDown);
    t.press(LogicalKey::arrowDown);
    t.pumpAndSettle();
    EXPECT_TRUE(focused(t).startsWith("r3"));
    const double rowTop = 3 * 240;
    EXPECT_NEAR(n.outer.offset(), rowTop - (720 - 200) / 2.0, 0.01);
    const QRectF r = t.rect(ui::Finder::byKey(focused(t)));
    EXPECT_GE(r.left(), -0.5);
    EXPECT_LE(r.right(), 1280.5);
}

TEST(Reveal, MarginRuleAndTapFocusNeverScrolls) {
    ui::Tester t({1280, 720});
    Nested n;
    t.setRoot(n.build({.scrollOnFocus = true, .ifHidden = false, .margin = 72}));
    // A tap focuses without scrolling.
    t.tap(ui::Finder::byKey("r0c3"));
    t.pumpAndSettle();
    EXPECT_EQ(focused(t), "r0c3");
    EXPECT_EQ(n.inner[0]->offset(), 0);
    // By key: the nearest scroll view (the row) puts the card 72 after its leading edge,
    // though the card was visible.
    t.press(LogicalKey::arrowLeft);
    t.pumpAndSettle();
    EXPECT_EQ(focused(t), "r0c2");
    EXPECT_NEAR(n.inner[0]->offset(), 640 - 72, 0.01);
    EXPECT_EQ(n.outer.offset(), 0);
    // Near the start the target is clamped to the minimum.
    t.press(LogicalKey::arrowLeft);
    t.press(LogicalKey::arrowLeft);
    t.pumpAndSettle();
    EXPECT_EQ(n.inner[0]->offset(), 0);
    // ensureVisible places a box at an alignment in every scroll view, visible or not.
    ui::scroll::ensureVisible(*t.box(ui::Finder::byKey("r1c0")), 0.4, 0ms);
    EXPECT_NEAR(n.outer.offset(), 240 - 0.4 * (720 - 200), 0.01);
}

namespace {
class CardState;
struct Card {
    ui::Key key;
    QString label;
    std::unique_ptr<ui::StateBase> createState() const;
};
class CardState final : public ui::State<Card> {
public:
    int taps = 0;
    static int live;
    void onCreate() override { ++live; }
    void dispose() override { --live; }
    ui::ViewPtr build(ui::BuildContext&) override {
        return ui::Focus{.debugLabel = view().label, .child = ui::SizedBox{.height = 80}};
    }
};
int CardState::live = 0;
std::unique_ptr<ui::StateBase> Card::createState() const { return std::make_unique<CardState>(); }
}  // namespace

TEST(LazyList, TenThousandItemsBuildOnlyTheVisibleOnesAndKeepAFocusedCardWhenItemsMove) {
    ui::Tester t({800, 600});
    std::vector<int> ids(10000);
    for (int i = 0; i < 10000; ++i) ids[std::size_t(i)] = i;
    ui::ScrollController c;
    auto list = [&] {
        return ui::ListView{.itemCount = int(ids.size()),
                            .itemBuilder = [&](ui::BuildContext&, int i) {
                                const int id = ids[std::size_t(i)];
                                return ui::keyed(id, Card{.label = QStringLiteral("item%1").arg(id)});
                            },
                            .itemExtent = 80, .spacing = 20, .padding = ui::Insets::all(10), .cacheExtent = 100, .controller = &c};
    };
    t.setRoot(list());
    // 600 visible + 100 cache below: rows starting before 700 (100 pitch, 10 padding): 0..6.
    EXPECT_EQ(CardState::live, 7);
    EXPECT_EQ(c.maxExtent(), 10 + 10000 * 100 - 20 + 10 - 600);
    t.element(ui::Finder::byKey(3))->renderBox();
    auto* s3 = t.state<CardState>(ui::Finder::byKey(3));
    ASSERT_TRUE(s3);
    s3->taps = 5;
    ui::FocusNode* n3 = nullptr;
    t.element(ui::Finder::byKey(3))->visitDescendants([&](ui::Element& e) {
        if (!n3) n3 = e.focusNode();
        return !n3;
    });
    ASSERT_TRUE(n3);
    n3->requestFocus();
    // Two items arrive at the front: item 3 moves to index 5 and keeps its state and focus.
    ids.insert(ids.begin(), {-1, -2});
    t.setRoot(list());
    EXPECT_EQ(t.state<CardState>(ui::Finder::byKey(3)), s3);
    EXPECT_EQ(s3->taps, 5);
    EXPECT_TRUE(n3->hasPrimaryFocus());
    EXPECT_NEAR(t.rect(ui::Finder::byKey(3)).top(), 10 + 5 * 100, 0.01);
    // Down moves to the next built item; items far away are no candidates.
    t.press(LogicalKey::arrowDown);
    EXPECT_EQ(t.host().focusManager().primaryFocus()->debugLabel(), "item4");
    // Scroll to the end: the built set stays small.
    c.jumpTo(1e9);
    t.pump();
    EXPECT_LE(CardState::live, 9);
    EXPECT_EQ(t.count(ui::Finder::byKey(9997)), 1);
    EXPECT_EQ(t.count(ui::Finder::byKey(3)), 0);
}

TEST(LazyList, MeasuredItemsAndAGrid) {
    ui::Tester t({600, 400});
    ui::ScrollController c;
    t.setRoot(ui::ListView{.itemCount = 100,
                           .itemBuilder = [](ui::BuildContext&, int i) { return ui::keyed(i, ui::SizedBox{.height = double(40 + (i % 3) * 20)}); },
                           .controller = &c});
    EXPECT_NEAR(t.rect(ui::Finder::byKey(3)).top(), 40 + 60 + 80, 0.01);
    ui::ScrollController g;
    t.setRoot(ui::GridView{.columns = 4, .itemCount = 1000,
                           .itemBuilder = [](ui::BuildContext&, int i) { return ui::keyed(i, ui::SizedBox{}); },
                           .childAspectRatio = 1.5, .spacing = 10, .crossSpacing = 10, .controller = &g});
    const QRectF r5 = t.rect(ui::Finder::byKey(5));
    const double cell = (600 - 30) / 4.0;
    EXPECT_NEAR(r5.left(), cell + 10, 0.01);
    EXPECT_NEAR(r5.top(), cell / 1.5 + 10, 0.01);
    EXPECT_LT(t.count(ui::Finder([](const ui::Element& e) { return e.view() && e.view()->type() == typeid(ui::SizedBox); })), 60);
}
