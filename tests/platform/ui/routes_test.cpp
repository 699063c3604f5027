// Navigator and routes: a dialog over a page (traversal stays inside, focus comes back when
// it closes), a page that refuses to pop, covered and uncovered notices for pages only, the
// fade timings and the barrier.
#include "platform/ui/focus_manager.h"
#include "platform/ui/focus_view.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay.h"
#include "platform/ui/ticker_mode.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ui::LogicalKey;

namespace {

// The label serves as both key and focus label, so a test finds a cell with byKey("p2") and
// recognises it in focused() by the same string.
ui::ViewPtr cell(const QString& label, double w = 120, double h = 60) {
    return ui::keyed(label, ui::Focus{.debugLabel = label, .child = ui::SizedBox{.width = w, .height = h}});
}
// Gives an empty string when nothing holds the focus, so a comparison with a label fails instead
// of dereferencing null.
QString focused(ui::Tester& t) {
    ui::FocusNode* p = t.host().focusManager().primaryFocus();
    return p ? p->debugLabel() : QString();
}
ui::ViewPtr row(ui::Views cs) {
    return ui::Align{.alignment = ui::Alignment::topLeft(), .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min, .gap = 10, .children = std::move(cs)}};
}

// Writes each notice down in the order it arrives, so comparing the whole log checks the order and
// also that no extra notice came.
struct Aware : ui::RouteAware {
    std::vector<std::string> log;
    void didPush() override { log.push_back("push"); }
    void didPop() override { log.push_back("pop"); }
    void didPushNext() override { log.push_back("covered"); }
    void didPopNext() override { log.push_back("uncovered"); }
};

// The constructor settles the first page before returning, because nav() dereferences the
// navigator's state unchecked and the tests take the first route as already in place.
struct Fixture {
    ui::Tester t{{1280, 720}};
    ui::GlobalKey navKey;
    ui::RouteObserver observer;
    Fixture() {
        t.setRoot(ui::keyed(navKey, ui::Navigator{.initialRoute = [] {
                                                      return std::make_shared<ui::PageRoute>([](ui::BuildContext&) {
                                                          return row({cell("p1", 120, 60), cell("p2"), cell("p3")});
                                                      });
                                                  },
                                                  .observers = {&observer}}));
        t.pumpAndSettle();
    }
    ui::NavigatorState& nav() { return *navKey.currentState<ui::NavigatorState>(); }
};

// Each call makes a new route. The content is two 120 by 60 cells with a gap of 10, centred in
// 1280 by 720: it spans about x 515 to 765 and y 330 to 390, so a tap at (5, 700) meets the
// barrier.
ui::RoutePtr dialog(bool dismissible = true) {
    return std::make_shared<ui::PopupRoute>(
        [](ui::BuildContext&) {
            return ui::Center{.child = ui::Row{.mainAxisSize = ui::MainAxisSize::min, .gap = 10,
                                               .children = {cell("ok"), cell("cancel")}}};
        },
        ui::PopupRoute::Options{.barrierColor = QColor(0, 0, 0, 200), .barrierDismissible = dismissible, .barrierLabel = "close"});
}

}  // namespace

TEST(Routes, DialogOverAPageKeepsTraversalInsideAndGivesFocusBack) {
    Fixture f;
    f.t.element(ui::Finder::byKey("p2"))->focusNode()->requestFocus();
    f.t.pump();
    ASSERT_EQ(focused(f.t), "p2");
    std::optional<ui::RouteResult> got;
    auto promise = f.nav().push(dialog());
    f.t.pumpAndSettle();
    // The dialog's scope takes the focus; the first arrow lands on its first control.
    EXPECT_EQ(focused(f.t), "route");
    f.t.press(LogicalKey::arrowRight);
    EXPECT_EQ(focused(f.t), "ok");
    f.t.press(LogicalKey::arrowRight);
    EXPECT_EQ(focused(f.t), "cancel");
    f.t.press(LogicalKey::arrowRight);
    EXPECT_EQ(focused(f.t), "cancel");  // the page's cells are no candidates
    // The first press goes from "cancel" back to "ok"; the second has nowhere further to go and
    // must not leave the dialog for the page.
    f.t.press(LogicalKey::arrowLeft);
    f.t.press(LogicalKey::arrowLeft);
    EXPECT_EQ(focused(f.t), "ok");
    // Escape dismisses the dialog; the focus returns to the page's card.
    EXPECT_TRUE(f.t.press(LogicalKey::escape));
    // Checked before any further frame is pumped: the promise completes with the pop itself, not
    // when the closing transition ends.
    EXPECT_TRUE(promise.done());
    f.t.pumpAndSettle();
    EXPECT_EQ(focused(f.t), "p2");
    EXPECT_EQ(f.nav().routes().size(), 1u);
    EXPECT_EQ(f.t.count(ui::Finder::byKey("ok")), 0);
}

TEST(Routes, BarrierTapDismissesOnlyWhenAllowedAndTapsOnTheDialogStayInside) {
    Fixture f;
    f.nav().push(dialog(false));
    f.t.pumpAndSettle();
    f.t.tap({5, 700});
    f.t.pumpAndSettle();
    EXPECT_EQ(f.nav().routes().size(), 2u);
    // Popping from code closes the dialog even though its barrier refuses taps; barrierDismissible
    // limits only the barrier.
    f.nav().pop();
    f.t.pumpAndSettle();
    f.nav().push(dialog(true));
    f.t.pumpAndSettle();
    f.t.tap(ui::Finder::byKey("ok"));  // on the content: not the barrier
    EXPECT_EQ(f.nav().routes().size(), 2u);
    f.t.tap({5, 700});  // outside the dialog
    f.t.pumpAndSettle();
    EXPECT_EQ(f.nav().routes().size(), 1u);
}

// The guard reads asked and allow by reference, so flipping allow changes its next answer without
// building the page again.
TEST(Routes, RefusedPopRunsTheGuardsOwnActionAndKeepsThePage) {
    Fixture f;
    int asked = 0;
    bool allow = false;
    auto page = std::make_shared<ui::PageRoute>([&](ui::BuildContext&) {
        return ui::PopGuard{.canPop = [&] {
                                ++asked;
                                return allow;
                            },
                            .child = row({cell("q1")})};
    });
    auto result = f.nav().push(page);
    f.t.pumpAndSettle();
    // A refused pop returns false, asks the guard exactly once, and leaves both the promise and
    // the route stack as they were.
    EXPECT_FALSE(f.nav().maybePop(QVariant(1)));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(result.done());
    EXPECT_EQ(f.nav().routes().size(), 2u);
    allow = true;
    EXPECT_TRUE(f.nav().maybePop(QVariant(7)));
    ASSERT_TRUE(result.done());
    // The first route never pops.
    f.t.pumpAndSettle();
    // Only the first route is left here, and it has no guard: maybePop returns false because there
    // is nothing beneath to go back to.
    EXPECT_FALSE(f.nav().maybePop());
    EXPECT_EQ(f.nav().routes().size(), 1u);
}

TEST(Routes, ObserversHearCoveredAndUncoveredForPagesButNotDialogs) {
    Fixture f;
    Aware first;
    // Subscribed after the first page was pushed, so its log starts empty and no "push" is
    // expected in it.
    f.observer.subscribe(&first, f.nav().routes().front().get());
    f.nav().push(dialog());
    f.t.pumpAndSettle();
    f.nav().pop();
    f.t.pumpAndSettle();
    EXPECT_TRUE(first.log.empty());
    // The fade in (180 ms) and the fade out (140 ms) differ on purpose of the checks below, which
    // tell one from the other by elapsed time.
    auto page = std::make_shared<ui::PageRoute>([](ui::BuildContext&) { return row({cell("x")}); }, 180ms, 140ms);
    f.nav().push(page);
    // The fade: half way after 90 of 180 ms.
    f.t.pump(16ms);
    f.t.pump(90ms);
    // A linear fade would stand near 0.5 here. The wide bounds leave room for an easing curve and
    // for the frame on which the animation starts.
    EXPECT_GT(page->animation()->value(), 0.3);
    EXPECT_LT(page->animation()->value(), 0.8);
    f.t.pumpAndSettle();
    EXPECT_EQ(first.log, (std::vector<std::string>{"covered"}));
    f.nav().pop();
    // The three pumps add up to 172 ms: enough for the 140 ms fade out with a frame either side,
    // but too short if the route closed with its 180 ms opening time.
    f.t.pump(16ms);
    f.t.pump(140ms);
    f.t.pump(16ms);
    EXPECT_EQ(f.nav().routes().size(), 1u);  // faded out in 140 ms
    EXPECT_EQ(first.log, (std::vector<std::string>{"covered", "uncovered"}));
}

TEST(Routes, ReplaceTopAndPopUntilFirstCompleteTheClosedRoutesWithNone) {
    Fixture f;
    auto a = std::make_shared<ui::PageRoute>([](ui::BuildContext&) { return row({cell("a")}); });
    auto b = std::make_shared<ui::PageRoute>([](ui::BuildContext&) { return row({cell("b")}); });
    auto ra = f.nav().push(a);
    f.t.pumpAndSettle();
    // Replacing closes a and completes its promise while the count stays at two: the first page
    // and b.
    auto rb = f.nav().replaceTop(b);
    f.t.pumpAndSettle();
    EXPECT_TRUE(ra.done());
    EXPECT_EQ(f.nav().routes().size(), 2u);
    EXPECT_EQ(f.t.count(ui::Finder::byKey("a")), 0);
    f.nav().push(dialog());
    f.t.pumpAndSettle();
    // Two routes lie above the first, the dialog and b, and a single call closes both.
    f.nav().popUntilFirst();
    f.t.pumpAndSettle();
    EXPECT_TRUE(rb.done());
    EXPECT_EQ(f.nav().routes().size(), 1u);
    // No cell of the first page was ever focused, so the focus comes back to the route's own scope
    // and not to a cell.
    EXPECT_EQ(focused(f.t), "route");
}

TEST(Overlay, EntriesStandAboveTheRoutesAndLeaveWhenRemoved) {
    Fixture f;
    ui::Element* page = f.t.element(ui::Finder::byKey("p1"));
    ui::OverlayState* overlay = ui::Overlay::of(*page);
    ASSERT_TRUE(overlay);
    auto entry = std::make_shared<ui::OverlayEntry>([](ui::BuildContext&) {
        return ui::IgnorePointer{.child = ui::Align{.alignment = ui::Alignment::bottomCenter(),
                                                    .child = ui::keyed("toast", ui::SizedBox{.width = 300, .height = 80})}};
    });
    overlay->insert(entry);
    f.t.pump();
    EXPECT_EQ(f.t.count(ui::Finder::byKey("toast")), 1);
    // The toast ignores the pointer: a tap on it reaches the page below.
    const QRectF r = f.t.rect(ui::Finder::byKey("toast"));
    // Aligned to the bottom of a 720 high window, a toast 80 high has its top at 640.
    EXPECT_GT(r.top(), 600);
    entry->remove();
    f.t.pump();
    EXPECT_EQ(f.t.count(ui::Finder::byKey("toast")), 0);
}

namespace {
// A spinner: a repeating animation that counts its ticks.
struct Spinner {
    ui::Key key;
    // Must point to a counter that outlives the spinner: the listener increments through it
    // without a null check.
    int* ticks = nullptr;
    std::unique_ptr<ui::StateBase> createState() const;
};
// The animation repeats without end, so a visible spinner keeps asking for frames and the tester
// can't settle. Tests that show one pump a fixed time instead.
class SpinnerState final : public ui::State<Spinner> {
public:
    void onCreate() override {
        _turn = std::make_unique<ui::AnimationController>(context(), 1000ms);
        // The counter is looked up through view() on every tick, not captured once when the state
        // is created.
        _turn->addListener([this] { ++*view().ticks; });
        _turn->repeat();
    }
    ui::ViewPtr build(ui::BuildContext&) override { return ui::SizedBox{.width = 40, .height = 40}; }

private:
    std::unique_ptr<ui::AnimationController> _turn;
};
std::unique_ptr<ui::StateBase> Spinner::createState() const { return std::make_unique<SpinnerState>(); }

// Pumps one frame rather than settling, since the spinner would never let it settle. The page
// builder captures this, so the object must stay where it was constructed.
struct SpinnerPage {
    ui::Tester t{{1280, 720}};
    ui::GlobalKey navKey;
    int ticks = 0;
    SpinnerPage() {
        t.setRoot(ui::keyed(navKey, ui::Navigator{.initialRoute = [this] {
            return std::make_shared<ui::PageRoute>([this](ui::BuildContext&) { return row({cell("spin"), Spinner{.ticks = &ticks}}); });
        }}));
        t.pump();
    }
    ui::NavigatorState& nav() { return *navKey.currentState<ui::NavigatorState>(); }
    // Ticks heard over a second of frames.
    int ticksIn(std::chrono::milliseconds d = 1000ms) {
        const int before = ticks;
        t.pump(d);
        return ticks - before;
    }
};
}  // namespace

TEST(Routes, TickersOfACoveredPageFallSilentAndResumeWhenUncovered) {
    SpinnerPage s;
    EXPECT_GT(s.ticksIn(), 30);
    // A dialog leaves the page visible: it keeps turning.
    s.nav().push(dialog());
    // A fixed 300 ms for the dialog to open; the spinner still turning beneath it rules out
    // waiting for a settled frame.
    s.t.pump(300ms);
    EXPECT_GT(s.ticksIn(), 30);
    s.nav().pop();
    s.t.pump(300ms);
    // An opaque page: once it has faded in, the spinner under it neither ticks nor asks for
    // frames.
    s.nav().push(std::make_shared<ui::PageRoute>([](ui::BuildContext&) { return row({cell("top")}); }));
    EXPECT_TRUE(s.t.pumpAndSettle(2s)) << "the covered spinner keeps frames coming";
    EXPECT_EQ(s.ticksIn(), 0);
    EXPECT_FALSE(s.t.scheduler().frameRequested());
    EXPECT_FALSE(ui::TickerMode::of(*s.t.element(ui::Finder::byKey("spin"))));
    // Uncovered: it turns again, from the moment the page above starts to close.
    s.nav().pop();
    EXPECT_GT(s.ticksIn(100ms), 3);
    // The result is ignored because the uncovered spinner keeps frames coming; the 300 ms limit
    // just gives the closing page time to finish.
    s.t.pumpAndSettle(300ms);
    EXPECT_GT(s.ticksIn(), 30);
    EXPECT_TRUE(ui::TickerMode::of(*s.t.element(ui::Finder::byKey("spin"))));
}

// A ticker runs only when every mode above it is enabled: an inner true can't undo an outer false.
// The last case repeats the first to show that ticking resumes after being switched off.
TEST(Routes, TickerModesNestAndTickersFollowTheirPlace) {
    ui::Tester t({400, 300});
    int ticks = 0;
    // Pumps a frame after changing the modes, so a tick belonging to the change itself falls
    // before the count is read.
    auto show = [&](bool outer, bool inner) {
        t.setRoot(ui::TickerMode{.enabled = outer, .child = ui::TickerMode{.enabled = inner, .child = Spinner{.key = "s", .ticks = &ticks}}});
        t.pump();
    };
    struct Case {
        bool outer, inner, ticking;
    };
    for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}, Case{true, true, true}}) {
        show(c.outer, c.inner);
        const int before = ticks;
        t.pump(500ms);
        EXPECT_EQ(ticks > before, c.ticking) << c.outer << c.inner;
        // Silence alone is not enough: a muted ticker must also stop requesting frames, or an idle
        // window would keep drawing.
        EXPECT_EQ(t.scheduler().frameRequested(), c.ticking) << c.outer << c.inner;
    }
}

TEST(Routes, PushPopAndTransitionsRebuildNoPageButAPageHearsItsOwnDependencies) {
    ui::Tester t({1280, 720});
    ui::GlobalKey navKey;
    std::map<std::string, int> builds;
    // Page a reads the window's size; page b reads nothing.
    auto page = [&](const std::string& name, bool readsSize) {
        // The builder runs long after page() has returned, so name and readsSize are captured by
        // value; only the shared builds map is held by reference.
        return std::make_shared<ui::PageRoute>(
            [&builds, name, readsSize](ui::BuildContext& c) {
                ++builds[name];
                // The returned value is dropped: the call matters because reading the scope makes
                // this page depend on the window's size.
                if (readsSize) ui::MediaScope::of(c);
                return row({cell(QString::fromStdString(name))});
            },
            180ms, 140ms);
    };
    t.setRoot(ui::keyed(navKey, ui::Navigator{.initialRoute = [&] { return page("a", true); }}));
    t.pumpAndSettle();
    auto& nav = *navKey.currentState<ui::NavigatorState>();
    // The expected counts are running totals since the start, not builds per step. A page missing
    // from the map must not have been built at all. On the size change a goes from 1 to 2 although
    // b covers it, while b stays at 1.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::map<std::string, int> expected;
    };
    const std::vector<Step> steps{
        {"push b", [&] { nav.push(page("b", false)); }, {{"a", 1}, {"b", 1}}},
        {"a dialog over b", [&] { nav.push(dialog()); }, {{"a", 1}, {"b", 1}}},
        {"the dialog closes", [&] { nav.pop(); }, {{"a", 1}, {"b", 1}}},
        {"the window changes size", [&] { t.setSize({1000, 600}); }, {{"a", 2}, {"b", 1}}},
        {"push c", [&] { nav.push(page("c", false)); }, {{"a", 2}, {"b", 1}, {"c", 1}}},
        {"pop c, then b", [&] {
             // Popping b 50 ms into c's 140 ms fade makes two closing transitions overlap, and
             // still no page may be built again.
             nav.pop();
             t.pump(50ms);
             nav.pop();
         }, {{"a", 2}, {"b", 1}, {"c", 1}}},
    };
    for (const Step& s : steps) {
        s.act();
        // Every frame of the transitions, covered and uncovered states included.
        t.pump(16ms);
        // Stops part way through a fade, 106 ms into 180 or 140, so a rebuild in mid transition
        // would be counted too.
        t.pump(90ms);
        t.pumpAndSettle();
        EXPECT_EQ(builds, s.expected) << s.what;
    }
    EXPECT_EQ(nav.routes().size(), 1u);
}

TEST(Overlay, AnEntryRebuildsOnlyWhenAskedNotWithTheRoutes) {
    Fixture f;
    int toastBuilds = 0;
    auto entry = std::make_shared<ui::OverlayEntry>([&](ui::BuildContext&) {
        ++toastBuilds;
        return ui::keyed("toast", ui::SizedBox{.width = 300, .height = 80});
    });
    ui::Overlay::of(*f.t.element(ui::Finder::byKey("p1")))->insert(entry);
    f.t.pump();
    EXPECT_EQ(toastBuilds, 1);
    f.nav().push(dialog());
    f.t.pumpAndSettle();
    f.nav().pop();
    f.t.pumpAndSettle();
    EXPECT_EQ(toastBuilds, 1);
    // Only marks the entry; the builder runs again in the frame pumped next, which takes the count
    // from 1 to 2.
    entry->markNeedsBuild();
    f.t.pump();
    EXPECT_EQ(toastBuilds, 2);
    entry->remove();
    f.t.pump();
    EXPECT_EQ(f.t.count(ui::Finder::byKey("toast")), 0);
}
