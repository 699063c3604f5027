// The kit's modal forms over a real navigator page: dialog and sheet results, their geometry,
// barriers and transitions, where focus goes while they are open and where it returns after
// they close; the exit question and its exit action; toasts (one at a time, 4 s, taps pass
// through); and the after-frame function.
#include "platform/async/async.h"
#include "platform/ui/focus_manager.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/after_frame.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/krv_canvas.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/toast.h"
#include "ui/kit/v2_item.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ui::LogicalKey;

// Opens the kit's modal forms and toasts in a ui::Tester, pumps frames so that transitions and
// promises advance, then reads focus, geometry, pixels and the navigator's route count. Page
// supplies the usual tree and counts taps that reach it. Answers come through watch, which starts
// a coroutine that stores the result in a shared Outcome, so a test can ask at any moment whether
// the form has answered. Tests that change the language, the remote mode or the exit action
// declare a KitGlobals first, because those settings outlive a single test.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// A white page with three focusable cells at the top left and a floor that counts taps,
// under a navigator, the way the application root shows its screens.
struct Page {
    // The expected positions in this file rest on this window size: the middle is 960, 540, and a
    // sheet 660 wide starts at 1920 - 660 = 1260.
    ui::Tester t{{1920, 1080}};
    ui::GlobalKey navKey;
    // Both counters show whether a tap got through to the page. They must stay 0 under a dialog or
    // sheet, while a tap on a toast must raise this one.
    int floorTaps = 0;
    int cellTaps = 0;

    Page() {
        // The route and page builders capture this and can run again on later frames, so a Page
        // has to stay at the address where it was built.
        t.setRoot(AfterFrameScope{.child = ui::keyed(navKey, ui::Navigator{.initialRoute = [this] {
                                                                  return std::make_shared<ui::PageRoute>(
                                                                      [this](ui::BuildContext&) { return page(); });
                                                              }})});
        t.pumpAndSettle();
    }
    // The floor comes first in the stack, so the cells lie above it and take the taps at their
    // places. Its plain white is what dimmedWhite starts from when a barrier's opacity is checked.
    ui::ViewPtr page() {
        return ui::Stack{.fit = ui::StackFit::expand,
                         .children = {ui::GestureDetector{.behavior = ui::HitTestBehavior::opaque,
                                                          .onTap = [this] { ++floorTaps; },
                                                          .child = ui::DecoratedBox{.decoration = {.color = QColor(Qt::white)}}},
                                      ui::Align{.alignment = ui::Alignment::topLeft(),
                                                .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                                                                 .gap = 10,
                                                                 .children = {cell("p1"), cell("p2"), cell("p3")}}}}};
    }
    // One string serves as key and as focus label: the key finds the cell in the tree, the label
    // is what focused() returns. The opaque behaviour lets a box with nothing painted in it take
    // taps.
    ui::ViewPtr cell(const QString& label) {
        return ui::keyed(label, ui::Focus{.debugLabel = label,
                                          .child = ui::GestureDetector{.behavior = ui::HitTestBehavior::opaque,
                                                                       .onTap = [this] { ++cellTaps; },
                                                                       .child = ui::SizedBox{.width = 120, .height = 60}}});
    }
    // The element of p1 lies below the navigator and serves as the place from which the forms are
    // opened. It is dereferenced unchecked, so the page must be mounted.
    ui::BuildContext& context() { return *t.element(ui::Finder::byKey("p1")); }
    ui::NavigatorState& nav() { return *navKey.currentState<ui::NavigatorState>(); }
    // An empty string means that nothing holds the primary focus.
    QString focused() {
        ui::FocusNode* p = t.host().focusManager().primaryFocus();
        return p ? p->debugLabel() : QString();
    }
    void focus(const char* label) {
        // The frame after the request lets the focus change settle before a form opens, since the
        // forms are expected to give focus back to this cell.
        t.element(ui::Finder::byKey(QString::fromLatin1(label)))->focusNode()->requestFocus();
        t.pump();
    }
    QRectF rect(const char* key) { return t.rect(ui::Finder::byKey(QString::fromLatin1(key))); }
    // Whether the primary focus lies inside the view of that key.
    bool focusInside(const char* key) {
        ui::FocusNode* p = t.host().focusManager().primaryFocus();
        if (!p || !p->context()) return false;
        const ui::Key k(QString::fromLatin1(key));
        // Walks up from the focused element and compares keys. This serves controls such as the
        // exit buttons, whose focus node sits somewhere inside the keyed view and has a label the
        // test does not know.
        return p->context()->findAncestor([&k](const ui::Element& e) { return e.view() && e.view()->key() == k; }) != nullptr;
    }
};

// The height of 60 enters the geometry checks: a dialog holding a row of these is 60 + 2 * 64 =
// 188 high.
ui::ViewPtr focusCell(const QString& label) {
    return ui::keyed(label, ui::Focus{.debugLabel = label, .child = ui::SizedBox{.width = 160, .height = 60}});
}

// Two fields are needed because a form may close without a value: done tells "answered with
// nothing" from "not answered yet".
struct Outcome {
    bool done = false;
    ui::RouteResult value;
};
// Both parameters are taken by value, because the coroutine is suspended after watch has returned
// and references to watch's locals would dangle. The value is stored before done is set.
QCoro::Task<void> collect(async::Promise<ui::RouteResult> promise, std::shared_ptr<Outcome> out) {
    out->value = co_await promise;
    out->done = true;
}
// The caller and the running coroutine share the Outcome, so it stays valid even if the test drops
// its pointer before the form closes.
std::shared_ptr<Outcome> watch(async::Promise<ui::RouteResult> promise) {
    auto out = std::make_shared<Outcome>();
    async::start(collect(std::move(promise), out));
    return out;
}

// The page's white under a barrier of the background colour at an opacity.
QColor dimmedWhite(double opacity) {
    const QColor bg = C::bg;
    // Ordinary alpha blending per channel: a background channel of 10 at opacity 0.84 gives 255 *
    // 0.16 + 10 * 0.84 = 49.2, so 49.
    auto mix = [opacity](int c) { return int(std::lround(255 * (1 - opacity) + c * opacity)); };
    return QColor(mix(bg.red()), mix(bg.green()), mix(bg.blue()));
}
// Two steps of slack per channel absorb rounding in the blending.
void expectColorNear(QColor got, QColor want) {
    EXPECT_NEAR(got.red(), want.red(), 2);
    EXPECT_NEAR(got.green(), want.green(), 2);
    EXPECT_NEAR(got.blue(), want.blue(), 2);
}

// Strings::lang, the remote-control mode and the exit action back to how a test found them.
struct KitGlobals {
    // The values are read when the object is built, so it must be declared before the test changes
    // them.
    QString lang = Strings::lang().value();
    bool remote = TvKeys::modoControle().value();
    ~KitGlobals() {
        Strings::lang().setValue(lang);
        TvKeys::modoControle().setValue(remote);
        // The action is emptied rather than restored: the tests' lambdas hold a reference to a
        // local counter that is gone once the test returns.
        kit::setExitAction({});
    }
};

}  // namespace

TEST(KitDialog, ClosesWithTheContentsValueAndGivesFocusBack) {
    Page f;
    // The dialog is opened from p1's context while p2 has the focus, so the return to p2 at the
    // end shows that the earlier focus counts, not the context.
    f.focus("p2");
    kit::DialogClose close;
    auto out = watch(kit::showV2Dialog(
        f.context(),
        [&close](ui::BuildContext&, const kit::DialogClose& c) {
            // The close function is copied out so that the test can end the dialog from outside
            // its content.
            close = c;
            return ui::Row{.mainAxisSize = ui::MainAxisSize::min, .gap = 10, .children = {focusCell("d1"), focusCell("d2")}};
        },
        900));
    f.t.pumpAndSettle();
    // The content's scope has the focus; the first arrow lands on its first control and the
    // page's cells are no candidates.
    EXPECT_EQ(f.focused(), "dialog");
    f.t.press(LogicalKey::arrowRight);
    EXPECT_EQ(f.focused(), "d1");
    f.t.press(LogicalKey::arrowRight);
    // The second press finds nothing further right and must leave the focus on d2, without
    // wrapping round or leaving the dialog.
    f.t.press(LogicalKey::arrowRight);
    EXPECT_EQ(f.focused(), "d2");
    // The page's cells lie above the panel, so an arrow up would reach them if the dialog did not
    // hold the focus.
    f.t.press(LogicalKey::arrowUp);
    EXPECT_EQ(f.focused(), "d2");

    // A panel of the given width in the middle, the content 64 inside it.
    const QRectF panel = f.rect("v2-dialog");
    EXPECT_DOUBLE_EQ(panel.width(), 900);
    EXPECT_NEAR(panel.center().x(), 960, 0.01);
    EXPECT_NEAR(panel.center().y(), 540, 0.01);
    EXPECT_DOUBLE_EQ(panel.height(), 60 + 2 * 64);
    EXPECT_EQ(f.rect("d1").topLeft(), panel.topLeft() + QPointF(64, 64));
    // The panel covers x from 510 to 1410, so this corner shows the page through the barrier
    // alone.
    expectColorNear(f.t.colorAt({5, 1075}), dimmedWhite(0.84));
    // 40 lies within the padding of 64, where no content covers the panel's colour.
    expectColorNear(f.t.colorAt(panel.topLeft() + QPointF(40, 40)), C::surface);

    close(QVariant(7));
    // A single frame is enough for the answer: it does not wait for the closing transition, which
    // the later pumpAndSettle plays to its end.
    f.t.pump();
    ASSERT_TRUE(out->done);
    ASSERT_TRUE(out->value.has_value());
    EXPECT_EQ(out->value->toInt(), 7);
    close(QVariant(8));  // closing twice changes nothing
    f.t.pumpAndSettle();
    EXPECT_EQ(f.nav().routes().size(), 1u);
    EXPECT_EQ(f.focused(), "p2");
    EXPECT_EQ(f.t.count(ui::Finder::byKey("v2-dialog")), 0);
}

TEST(KitDialog, BackAndTheBarrierDismissWithoutAValueOnlyWhereAllowed) {
    Page f;
    // This content ignores its close function, so the dialog can end only by what the case does or
    // by the pop below.
    auto content = [](ui::BuildContext&, const kit::DialogClose&) { return focusCell("d1"); };
    struct Case {
        const char* name;
        bool dismissible;
        std::function<void(Page&)> act;
        bool closes;
    } const cases[] = {
        {"escape", true, [](Page& p) { p.t.press(LogicalKey::escape); }, true},
        {"barrier tap", true, [](Page& p) { p.t.tap({5, 5}); }, true},
        {"barrier tap, not dismissible", false, [](Page& p) { p.t.tap({5, 5}); }, false},
        {"tap on the panel's padding", true, [](Page& p) { p.t.tap(p.rect("v2-dialog").topLeft() + QPointF(20, 20)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.focus("p3");
        auto out = watch(kit::showV2Dialog(f.context(), content, 700, c.dismissible));
        f.t.pumpAndSettle();
        c.act(f);
        f.t.pumpAndSettle();
        EXPECT_EQ(out->done, c.closes);
        // The barrier taps at 5, 5 lie over p1, so one that leaked through would show up in
        // cellTaps.
        EXPECT_EQ(f.floorTaps + f.cellTaps, 0) << "the page below never sees the tap";
        if (!c.closes) {
            EXPECT_EQ(f.nav().routes().size(), 2u);
            // A dialog that rightly stayed open is popped by hand. That also answers without a
            // value, so the checks below hold for both kinds of case, and the next case starts
            // from the bare page.
            f.nav().pop();
            f.t.pumpAndSettle();
        }
        ASSERT_TRUE(out->done);
        EXPECT_FALSE(out->value.has_value());
        EXPECT_EQ(f.focused(), "p3");
        EXPECT_EQ(f.nav().routes().size(), 1u);
    }
}

TEST(KitDialog, FadesInAndOutOver160Milliseconds) {
    Page f;
    auto out = watch(kit::showV2Dialog(f.context(), [](ui::BuildContext&, const kit::DialogClose&) { return focusCell("d1"); }, 700));
    // The raw pointer is used only while the dialog is open; after the pop the navigator may let
    // go of the route.
    ui::Route* route = f.nav().routes().back().get();
    f.t.pump(16ms);
    // After the first frame, 64 ms is 0.4 of the 160 ms on a straight line. The wide bounds leave
    // room for an easing curve.
    f.t.pump(64ms);
    EXPECT_GT(route->animation()->value(), 0.3);
    EXPECT_LT(route->animation()->value(), 0.8);
    // 64 + 100 = 164 ms, just past the end, so the animation must sit at exactly 1.
    f.t.pump(100ms);
    EXPECT_DOUBLE_EQ(route->animation()->value(), 1);
    f.nav().pop();
    f.t.pump(16ms);
    f.t.pump(160ms);
    // One more frame after the 160 ms lets the finished route leave the navigator's list.
    f.t.pump(16ms);
    EXPECT_TRUE(out->done);
    EXPECT_EQ(f.nav().routes().size(), 1u);
}

TEST(KitSheet, SlidesInFromTheRightAndAnswersWithItsValueOrNone) {
    Page f;
    f.focus("p2");
    kit::DialogClose close;
    auto builder = [&close](ui::BuildContext&, const kit::DialogClose& c) {
        close = c;
        return ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                          .crossAxisAlignment = ui::CrossAxisAlignment::start,
                          .gap = 10,
                          .children = {focusCell("s1"), focusCell("s2")}};
    };
    auto out = watch(kit::showV2Sheet(f.context(), builder));
    f.t.pump(16ms);
    f.t.pump(60ms);
    // Part way in: still to the right of its place, at most 15 % of its width (99) away.
    const QRectF moving = f.rect("v2-sheet");
    // The lower bound is half a pixel beyond the resting place at 1260, so a sheet that jumped
    // straight there would fail.
    EXPECT_GT(moving.left(), 1260.5);
    EXPECT_LT(moving.left(), 1260 + 99);
    f.t.pumpAndSettle();
    EXPECT_EQ(f.rect("v2-sheet"), QRectF(1260, 0, 660, 1080));
    EXPECT_EQ(f.rect("s1").topLeft(), QPointF(1260 + 64, 80));
    // A sheet's barrier is lighter than a dialog's: 0.6 against 0.84.
    expectColorNear(f.t.colorAt({5, 1075}), dimmedWhite(0.6));
    expectColorNear(f.t.colorAt({1900, 1060}), C::surface);

    EXPECT_EQ(f.focused(), "sheet");
    f.t.press(LogicalKey::arrowDown);
    EXPECT_EQ(f.focused(), "s1");
    f.t.press(LogicalKey::arrowDown);
    EXPECT_EQ(f.focused(), "s2");
    f.t.press(LogicalKey::arrowLeft);  // nothing of the page is reachable
    EXPECT_EQ(f.focused(), "s2");

    close(QStringLiteral("picked"));
    f.t.pumpAndSettle();
    ASSERT_TRUE(out->done);
    ASSERT_TRUE(out->value.has_value());
    EXPECT_EQ(out->value->toString(), "picked");
    EXPECT_EQ(f.focused(), "p2");

    // Back, or a tap beside it (not on it), closes it without a value.
    for (auto act : std::vector<std::function<void()>>{[&] { f.t.press(LogicalKey::escape); }, [&] {
                                                           f.t.tap({1300, 1000});  // the sheet's padding
                                                           f.t.pumpAndSettle();
                                                           EXPECT_EQ(f.nav().routes().size(), 2u);
                                                           // x = 600 is left of the sheet's edge at 1260, so
                                                           // this tap lands on the barrier. The tap before it
                                                           // was inside the sheet and had to leave both routes
                                                           // in place.
                                                           f.t.tap({600, 600});
                                                       }}) {
        f.focus("p1");
        // The same builder serves again, so close now belongs to the newest sheet; this loop does
        // not call it.
        auto dismissed = watch(kit::showV2Sheet(f.context(), builder));
        f.t.pumpAndSettle();
        act();
        f.t.pumpAndSettle();
        ASSERT_TRUE(dismissed->done);
        EXPECT_FALSE(dismissed->value.has_value());
        EXPECT_EQ(f.focused(), "p1");
    }
    EXPECT_EQ(f.floorTaps + f.cellTaps, 0);
}

TEST(KitExit, OnlyAConfirmedExitRunsTheExitActionAndFocusComesBack) {
    KitGlobals restore;
    Page f;
    int exits = 0;
    // A counter stands in for leaving the application, so the test process lives on and can see
    // how often the action ran.
    kit::setExitAction([&exits] { ++exits; });
    struct Case {
        const char* name;
        // The lists differ in their confirming key on purpose: enter, select and numpadEnter must
        // all press the focused button.
        std::vector<LogicalKey> keys;
        bool leaves;
    } const cases[] = {
        {"OK on the focused stay", {LogicalKey::enter}, false},
        {"right, then OK on exit", {LogicalKey::arrowRight, LogicalKey::select}, true},
        {"back", {LogicalKey::escape}, false},
        {"right, left, OK", {LogicalKey::arrowRight, LogicalKey::arrowLeft, LogicalKey::numpadEnter}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exits = 0;
        f.focus("p3");
        // The task is held in a variable so that the question can be asked for its state after the
        // keys have been pressed.
        QCoro::Task<void> question = kit::askExitApp(f.context());
        f.t.pumpAndSettle();
        EXPECT_TRUE(f.focusInside("exit-stay")) << "stay has the focus at once";
        EXPECT_DOUBLE_EQ(f.rect("v2-dialog").width(), 820);
        // The test does not set the language, so Portuguese has to be in force when it starts.
        // This is one reason why tests that switch it restore it.
        EXPECT_EQ(f.t.count(ui::Finder::byText("Sair do Korvane?")), 1);
        EXPECT_EQ(f.t.count(ui::Finder::byText("O que você está assistindo fica salvo para continuar depois.")), 1);
        for (LogicalKey k : c.keys) f.t.press(k);
        f.t.pumpAndSettle();
        // The task finishes whichever way the question is answered; only the counter tells leaving
        // from staying.
        EXPECT_TRUE(question.isReady());
        EXPECT_EQ(exits, c.leaves ? 1 : 0);
        EXPECT_EQ(f.nav().routes().size(), 1u);
        EXPECT_EQ(f.focused(), "p3");
    }
}

TEST(KitExit, SpeaksEnglishAndLeavesOnATapOfExit) {
    KitGlobals restore;
    Strings::lang().setValue(QStringLiteral("en"));
    TvKeys::modoControle().setValue(true);  // the remote's highlight on the focused button
    Page f;
    int exits = 0;
    kit::setExitAction([&exits] { ++exits; });
    QCoro::Task<void> question = kit::askExitApp(f.context());
    f.t.pumpAndSettle();
    // The texts are compared in tree order, which also fixes that the button for staying comes
    // before the one for leaving.
    EXPECT_EQ(f.t.texts(ui::Finder::byKey("v2-dialog")),
              QStringList({"Exit Korvane?", "What you are watching is saved so you can continue later.", "Stay here", "Exit"}));
    // Stay first, then exit, 20 apart; the stay face is white (focused), the exit face is not.
    const QRectF stay = f.rect("exit-stay"), leave = f.rect("exit-leave");
    EXPECT_DOUBLE_EQ(leave.left() - stay.right(), 20);
    EXPECT_DOUBLE_EQ(stay.height(), 76);
    EXPECT_DOUBLE_EQ(stay.left(), f.rect("v2-dialog").left() + 64);
    // The button is 76 high, so 30 below its middle is 8 above the lower edge: clear of the label,
    // on the bare face.
    expectColorNear(f.t.colorAt(stay.center() + QPointF(0, 30)), Qt::white);
    EXPECT_NE(f.t.colorAt(leave.center() + QPointF(0, 30)), QColor(Qt::white));
    f.t.tap(ui::Finder::byKey("exit-leave"));
    f.t.pumpAndSettle();
    EXPECT_TRUE(question.isReady());
    EXPECT_EQ(exits, 1);
}

TEST(KitToast, ShowsAtTheBottomForFourSecondsAndLetsTapsThrough) {
    Page f;
    kit::showToast(f.context(), "Lista atualizada.", "Tudo certo por aqui");
    f.t.pump();
    const QRectF r = f.rect("toast");
    EXPECT_DOUBLE_EQ(r.width(), 720);
    EXPECT_NEAR(r.center().x(), 960, 0.01);
    EXPECT_NEAR(r.bottom(), 1080 - 64, 0.01);
    EXPECT_EQ(f.t.texts(ui::Finder::byKey("toast")), QStringList({"Lista atualizada.", "Tudo certo por aqui"}));
    // The floor must get this tap even though the toast covers the point.
    f.t.tap(r.center());
    EXPECT_EQ(f.floorTaps, 1);
    // 3900 ms and then 100 ms straddle the limit: still there at 3.9 s, gone at 4.0 s.
    f.t.pump(3900ms);
    EXPECT_EQ(f.t.count(ui::Finder::byKey("toast")), 1);
    f.t.pump(100ms);
    EXPECT_EQ(f.t.count(ui::Finder::byKey("toast")), 0);
    EXPECT_EQ(kit::detail::currentToast(), nullptr);
}

TEST(KitToast, ANewToastReplacesTheOneOnScreenAndKeepsItsFullTime) {
    Page f;
    kit::showToast(f.context(), "first");
    f.t.pump(2s);
    kit::showToast(f.context(), "second");
    f.t.pump();
    EXPECT_EQ(f.t.count(ui::Finder::byKey("toast")), 1);
    EXPECT_EQ(f.t.texts(ui::Finder::byKey("toast")), QStringList({"second"}));  // no text line
    f.t.pump(2s);  // the first toast's time is over; the second stays
    EXPECT_EQ(f.t.count(ui::Finder::byText("second")), 1);
    // The clock now stands at 5.9 s. The second toast appeared at 2 s, so it has had 3.9 of its 4
    // s and goes at 6 s.
    f.t.pump(1900ms);
    EXPECT_EQ(f.t.count(ui::Finder::byText("second")), 1);
    f.t.pump(100ms);
    EXPECT_EQ(f.t.count(ui::Finder::byKey("toast")), 0);
}

// A toast speaks of what came before a dialog: the dialog takes it away as it opens, and
// closing the dialog does not bring it back. One shown while the dialog is open stays.
TEST(KitToast, ADialogThatOpensHidesTheToastShownBeforeIt) {
    Page f;
    kit::showToast(f.context(), "PIN alterado.");
    f.t.pump(1s);
    ASSERT_EQ(f.t.count(ui::Finder::byKey("toast")), 1);
    // The holder is shared with the builder, which fills it when the dialog's content is built.
    auto closer = std::make_shared<kit::DialogClose>();
    auto answer = watch(kit::showV2Dialog(f.context(), [closer](ui::BuildContext&, const kit::DialogClose& close) -> ui::ViewPtr {
        *closer = close;
        return focusCell("d1");
    }, 820));
    // The toast must be gone in the first frame of the dialog, not after its transition.
    f.t.pump();
    EXPECT_EQ(f.t.count(ui::Finder::byKey("toast")), 0);
    EXPECT_EQ(kit::detail::currentToast(), nullptr);
    kit::showToast(f.context(), "during");
    f.t.pump();
    EXPECT_EQ(f.t.texts(ui::Finder::byKey("toast")), QStringList({"during"}));
    (*closer)(true);
    // 300 ms covers the 160 ms fade, yet the first toast would be only about 1.3 s old. Its
    // absence below therefore comes from the dialog and not from its time running out.
    f.t.pump(300ms);
    ASSERT_TRUE(answer->done);
    EXPECT_EQ(f.t.count(ui::Finder::byText("PIN alterado.")), 0);
    EXPECT_EQ(f.t.texts(ui::Finder::byKey("toast")), QStringList({"during"}));  // closing a dialog hides nothing
}

TEST(KitAfterFrame, RunsOnceAfterThePagesNextFrame) {
    Page f;
    // With nothing left to draw, the frame request checked below can only come from afterFrame.
    f.t.pumpAndSettle();
    int runs = 0;
    kit::afterFrame([&runs] { ++runs; });
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(f.t.scheduler().frameRequested()) << "a frame is requested even though nothing changed";
    f.t.pump(20ms);
    EXPECT_EQ(runs, 1);
    f.t.pump(200ms);
    EXPECT_EQ(runs, 1);
}

TEST(KitAfterFrame, WithoutAPageItRunsOnTheClocksNextTurn) {
    // The test drives the clock by hand, so the callback cannot run before runDue is called.
    ManualClockScope clock;
    int runs = 0;
    kit::afterFrame([&runs] { ++runs; });
    EXPECT_EQ(runs, 0);
    clock.clock.runDue();
    EXPECT_EQ(runs, 1);
}

// Renders the exit question (both languages, two window sizes) and a track sheet to PNG files
// in the working folder (kit-exit-pt-1080.png, kit-exit-en-720.png, kit-sheet-1080.png), for a
// look at the faces.
TEST(KitLook, WritesTheExitQuestionAndASheetToPng) {
    KitGlobals restore;
    TvKeys::modoControle().setValue(true);
    struct Shot {
        const char* file;
        const char* lang;
        QSizeF size;
        bool sheet;
    } const shots[] = {{"kit-exit-pt-1080.png", "pt", {1920, 1080}, false},
                       {"kit-exit-en-720.png", "en", {1280, 720}, false},
                       {"kit-sheet-1080.png", "pt", {1920, 1080}, true}};
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.file);
        Strings::lang().setValue(QString::fromLatin1(shot.lang));
        // A tester of its own instead of Page, since the window size varies and the tree needs the
        // KrvCanvas around it.
        ui::Tester t(shot.size);
        ui::GlobalKey navKey;
        t.setRoot(KrvCanvas{.child = AfterFrameScope{.child = ui::keyed(navKey, ui::Navigator{.initialRoute = [] {
            return std::make_shared<ui::PageRoute>([](ui::BuildContext&) -> ui::ViewPtr {
                return ui::Container{.decoration = ui::BoxDecoration{.color = C::bg},
                                     .padding = ui::Insets::all(72),
                                     .alignment = ui::Alignment::topLeft(),
                                     .child = ui::keyed(QStringLiteral("behind"),
                                                        ui::Text{.text = QStringLiteral("Início  ·  Ao vivo  ·  Filmes  ·  Séries"),
                                                                 .style = kit::t(34, {.w = 800})})};
            });
        }})}});
        t.pumpAndSettle();
        ui::BuildContext& context = *t.element(ui::Finder::byKey("behind"));
        // Filled only for the exit shots. It lives to the end of the loop body, so the question is
        // still open when the picture is taken.
        std::optional<QCoro::Task<void>> question;
        if (shot.sheet) {
            // The promise is dropped, because these shots are about the look and nobody chooses a
            // row.
            kit::showV2Sheet(context, [](ui::BuildContext&, const kit::DialogClose& close) -> ui::ViewPtr {
                return ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                  .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                  .children = {ui::Text{.text = kit::tr("subtitles"), .style = kit::t(40, {.height = 1.1, .w = 800})},
                                               ui::SizedBox{.height = 32},
                                               V2Item{.label = kit::tr("subtitles_off"), .selected = true, .onTap = [close] { close(0); },
                                                      .autofocus = true},
                                               V2Item{.label = QStringLiteral("Português"), .onTap = [close] { close(1); }},
                                               V2Item{.label = QStringLiteral("English"), .onTap = [close] { close(2); }}}};
            });
        } else {
            question.emplace(kit::askExitApp(context));
        }
        // Waits for the end of the transition, so the file shows the form at rest and not half
        // faded or part way in.
        t.pumpAndSettle();
        EXPECT_TRUE(t.savePng(QString::fromLatin1(shot.file)));
    }
}
