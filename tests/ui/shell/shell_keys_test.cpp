// Remote keys and navigation: the key dispatch order through the global handler (select inside
// a text field, the first arrow after focus was lost, up and down leaving a field while left
// and right move the caret), the Back debounce with a clock set back, remote mode, the time
// since the last key, the openers with their placeholder pages, replacing the top page, the
// page observer and the round back button.
#include "app/app_session.h"
#include "platform/store/store.h"
#include "platform/ui/editable_text.h"
#include "platform/ui/focus_manager.h"
#include "platform/ui/focus_view.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/navigator.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"
#include "support/placeholder_page.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/focusable.h"
#include "ui/kit/krv_canvas.h"
#include "ui/kit/krv_env.h"
#include "ui/screens/details/movie_details_screen.h"
#include "ui/screens/details/series_details_screen.h"
#include "ui/shell/nav.h"
#include "ui/shell/session_scope.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ui::LogicalKey;

namespace {

QString focused(ui::Tester& t) {
    ui::FocusNode* p = t.host().focusManager().primaryFocus();
    return p ? p->debugLabel() : QString();
}

ui::ViewPtr cell(const QString& label, std::function<void()> onTap = {}) {
    return ui::keyed(label, ui::Focus{.debugLabel = label,
                                      .child = ui::Actions{.actions = onTap ? ui::ActionMap().on<ui::ActivateIntent>([onTap](const ui::ActivateIntent&) { onTap(); })
                                                                            : ui::ActionMap(),
                                                           .child = ui::SizedBox{.width = 200, .height = 60}}});
}

// The application's key layer over a tester, as the root sets it up.
struct Shell {
    QTemporaryDir dir;
    AppLog log;
    std::shared_ptr<AppSession> session = AppSession::create(
        dir.filePath("lists"), log, PlatformInfo::current(), AppPrefs::create(std::make_unique<Store>(dir.filePath("prefs.sqlite"))));
    ui::Tester t;
    std::vector<bool> imeCalls;
    explicit Shell(QSizeF size = {1920, 1080}) : t(size) {
        TvKeys::install(false);
        TvKeys::resetForTests();
        auto& fm = t.host().focusManager();
        fm.setDefaultShortcuts(TvKeys::shortcutsFor());
        fm.defaultActions().merge(TvKeys::actions());
        t.host().setInputMethodListener([this](bool on) { imeCalls.push_back(on); });
    }
    // The application navigator with the page as its first route.
    void showApp(ui::ViewPtr home, bool tv = false) {
        t.setRoot(SessionScope{.session = session,
                               .child = KrvEnv{.tv = tv, .child = KrvCanvas{.child = ui::Navigator{.key = TvKeys::rootNavigator(),
                                                                                                   .initialRoute = [home] { return nav::fadeRoute(home); },
                                                                                                   .observers = {&nav::pageRoutes()}}}}});
        t.pump(300ms);
    }
    ui::NavigatorState& nav() { return *TvKeys::rootNavigator().currentState<ui::NavigatorState>(); }
    int depth() {
        int n = 0;
        for (auto& r : nav().routes()) n += r->isActive();
        return n;
    }
    // The texts of the topmost placeholder page.
    QStringList topTexts() {
        const auto pages = t.elements(ui::Finder::byKey("placeholder"));
        if (pages.empty()) return {};
        const ui::Element* top = pages.back();
        return t.texts(ui::Finder([top](const ui::Element& e) { return &e == top; }));
    }
};

// A plain page pushed as the openers push theirs.
void openPlain(ui::BuildContext& context) {
    if (ui::NavigatorState* nav = ui::Navigator::of(context)) nav->push(nav::fadeRoute(PlaceholderPage{.name = "Plain"}));
}

QCoro::Task<void> markDone(QCoro::Task<void> task, bool& done) {
    co_await task;
    done = true;
}

}  // namespace

TEST(TvKeys, SelectInsideATextFieldAsksForTheTextInputInsteadOfActivating) {
    ui::TextEditingController text("abc");
    ui::FocusNode fieldNode("field");
    std::vector<QString> seenByAncestor;
    int activated = 0;
    Shell s;
    s.t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(),
                          .child = ui::Actions{.actions = ui::ActionMap().on<ui::ActivateIntent>([&](const ui::ActivateIntent&) { ++activated; }),
                                               .child = ui::Focus{.canRequestFocus = false,
                                                                  .onKey = [&](ui::FocusNode&, const ui::KeyEvent& e) {
                                                                      if (e.isPress()) seenByAncestor.push_back(ui::name(e.key));
                                                                      return ui::KeyResult::ignored;
                                                                  },
                                                                  .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                                                      .children = {ui::SizedBox{.width = 300, .child = ui::EditableText{.controller = &text, .focusNode = &fieldNode, .style = {.size = 24}}},
                                                                                                   cell("below")}}}}});
    fieldNode.requestFocus();
    s.t.pump();
    s.imeCalls.clear();
    // The global handler takes select and game button A before the focus sees them.
    for (LogicalKey k : {LogicalKey::select, LogicalKey::gameButtonA}) {
        EXPECT_TRUE(s.t.press(k)) << ui::name(k);
    }
    EXPECT_EQ(activated, 0);
    EXPECT_TRUE(seenByAncestor.empty());
    EXPECT_EQ(s.imeCalls, (std::vector<bool>{true, true}));
    EXPECT_EQ(focused(s.t), "field");
    // Outside a field select goes on to the binding and activates.
    s.t.press(LogicalKey::arrowDown);
    ASSERT_EQ(focused(s.t), "below");
    EXPECT_TRUE(s.t.press(LogicalKey::select));
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(seenByAncestor, (std::vector<QString>{"select"}));
}

TEST(TvKeys, UpAndDownLeaveATextFieldWhileLeftAndRightMoveTheCaret) {
    ui::TextEditingController text("abc");
    ui::FocusNode fieldNode("field");
    Shell s;
    s.t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(),
                          .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                              .children = {cell("above"),
                                                           ui::SizedBox{.width = 300, .child = ui::EditableText{.controller = &text, .focusNode = &fieldNode, .style = {.size = 24}}},
                                                           cell("below")}}});
    fieldNode.requestFocus();
    s.t.pump();
    struct Step {
        LogicalKey key;
        const char* focus;
        int caret;
    };
    const std::vector<Step> steps = {
        {LogicalKey::arrowLeft, "field", 2}, {LogicalKey::arrowLeft, "field", 1}, {LogicalKey::arrowRight, "field", 2},
        {LogicalKey::arrowDown, "below", 2}, {LogicalKey::arrowUp, "field", 2},   {LogicalKey::arrowUp, "above", 2},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_TRUE(s.t.press(steps[i].key)) << i;
        EXPECT_EQ(focused(s.t).toStdString(), steps[i].focus) << "step " << i;
        EXPECT_EQ(text.selection().extent, steps[i].caret) << "step " << i;
    }
}

TEST(TvKeys, TheFirstArrowAfterFocusWasLostLandsOnTheFirstControl) {
    bool showGone = true;
    ui::ValueNotifier<int> rebuild;
    Shell s;
    s.t.setRoot(ui::ListenableBuilder{.listenable = &rebuild, .builder = [&](ui::BuildContext&, const ui::ViewPtr&) -> ui::ViewPtr {
                                          ui::Views cs{cell("first"), cell("second")};
                                          if (showGone) cs.push_back(cell("gone"));
                                          return ui::Align{.alignment = ui::Alignment::topLeft(), .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min, .children = cs}};
                                      }});
    s.t.element(ui::Finder::byKey("gone"))->focusNode()->requestFocus();
    s.t.pump();
    ASSERT_EQ(focused(s.t), "gone");
    showGone = false;
    rebuild.setValue(1);
    s.t.pump();
    ASSERT_TRUE(s.t.host().focusManager().primaryFocus()->isScope());
    // Any arrow, even one pointing away from the first control, is consumed and lands there.
    EXPECT_TRUE(s.t.press(LogicalKey::arrowUp));
    EXPECT_EQ(focused(s.t), "first");
    // With a focused control the arrow is left to the bindings.
    EXPECT_TRUE(s.t.press(LogicalKey::arrowDown));
    EXPECT_EQ(focused(s.t), "second");
}

TEST(TvKeys, TheGlobalHandlerSeesEveryKeyBeforeTheFocus) {
    Shell s;
    s.t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(),
                          .child = ui::Focus{.debugLabel = "greedy",
                                             .onKey = [](ui::FocusNode&, const ui::KeyEvent&) { return ui::KeyResult::handled; },
                                             .child = ui::SizedBox{.width = 100, .height = 100}}});
    s.t.element(ui::Finder::byType<ui::Focus>())->focusNode()->requestFocus();
    s.t.pump();
    s.t.clock().advance(5s);
    EXPECT_EQ(TvKeys::sinceLastKey(), 0ms);  // the stopwatch starts at its first use
    s.t.clock().advance(2s);
    EXPECT_EQ(TvKeys::sinceLastKey(), 2000ms);
    // A letter restarts the stopwatch without turning remote mode on.
    s.t.press(LogicalKey::character, {}, "x");
    EXPECT_EQ(TvKeys::sinceLastKey(), 0ms);
    EXPECT_FALSE(TvKeys::modoControle().value());
    s.t.clock().advance(700ms);
    s.t.keyUp(LogicalKey::arrowDown);  // a key-up is no key
    EXPECT_EQ(TvKeys::sinceLastKey(), 700ms);
    EXPECT_FALSE(TvKeys::modoControle().value());
    // The focused node takes every key, and still the arrow switches remote mode on.
    s.t.keyDown(LogicalKey::arrowLeft);
    EXPECT_TRUE(TvKeys::modoControle().value());
    EXPECT_EQ(TvKeys::sinceLastKey(), 0ms);
    s.t.clock().advance(300ms);
    s.t.keyRepeat(LogicalKey::arrowLeft);
    EXPECT_EQ(TvKeys::sinceLastKey(), 0ms);
}

TEST(TvKeys, NavigationKeysTurnRemoteModeOnAndOnlyATouchTurnsItOff) {
    Shell s;
    s.t.setRoot(ui::SizedBox::expand());
    struct Step {
        const char* what;
        std::function<void()> act;
        bool mode;
    };
    const std::vector<Step> steps = {
        {"digit", [&] { s.t.press(LogicalKey::digit5); }, false},
        {"space", [&] { s.t.press(LogicalKey::space); }, false},
        {"tab", [&] { s.t.press(LogicalKey::tab); }, true},
        {"touch", [&] { s.t.tap(QPointF(10, 10), ui::PointerKind::touch); }, false},
        {"enter", [&] { s.t.press(LogicalKey::enter); }, true},
        {"mouse", [&] { s.t.tap(QPointF(10, 10), ui::PointerKind::mouse); }, true},
        {"stylus", [&] { s.t.tap(QPointF(10, 10), ui::PointerKind::stylus); }, true},
        {"touch again", [&] { s.t.tap(QPointF(10, 10), ui::PointerKind::touch); }, false},
        {"numpad enter", [&] { s.t.press(LogicalKey::numpadEnter); }, true},
        {"touch", [&] { s.t.tap(QPointF(10, 10), ui::PointerKind::touch); }, false},
        {"game button", [&] { s.t.press(LogicalKey::gameButtonA); }, true},
        {"touch", [&] { s.t.tap(QPointF(10, 10), ui::PointerKind::touch); }, false},
        {"escape", [&] { s.t.press(LogicalKey::escape); }, false},
        {"select", [&] { s.t.press(LogicalKey::select); }, true},
    };
    for (const Step& st : steps) {
        st.act();
        EXPECT_EQ(TvKeys::modoControle().value(), st.mode) << st.what;
    }
    // A later install only sets the mode.
    TvKeys::install(true);
    EXPECT_TRUE(TvKeys::modoControle().value());
    TvKeys::install(false);
    EXPECT_FALSE(TvKeys::modoControle().value());
}

TEST(TvKeys, BackIsAcceptedOncePer350MsAndAClockSetBackIsANewBack) {
    Shell s;
    s.t.setRoot(ui::SizedBox::expand());
    ManualClock& c = s.t.clock();
    struct Step {
        qint64 wallShift;  // moves the wall clock before the Back
        bool accepted;
    };
    const std::vector<Step> steps = {
        {0, true}, {200, false}, {149, false}, {1, true},  // 350 after the accepted one
        {349, false}, {51, true}, {-10'000, true},         // set back: a new Back
        {-1, true},                                        // set back by 1 ms
        {0, false},                                        // the same instant
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        c.setWallMs(c.nowMs() + steps[i].wallShift);
        EXPECT_EQ(TvKeys::takeBack(), steps[i].accepted) << "step " << i;
    }
}

TEST(TvKeys, BackKeysClosePagesThroughTheDebounce) {
    Shell s;
    ui::BuildContext* home = nullptr;
    s.showApp(ui::Builder{.builder = [&](ui::BuildContext& c) -> ui::ViewPtr {
        home = &c;
        return PlaceholderPage{.name = "Home"};
    }});
    auto openThree = [&] {
        for (int i = 0; i < 3; ++i) openPlain(*home);
        s.t.pump(300ms);
    };
    openThree();
    ASSERT_EQ(s.depth(), 4);
    // Two presses 200 ms apart close one page; 400 ms apart, two.
    s.t.press(LogicalKey::escape);
    s.t.pump(200ms);
    s.t.press(LogicalKey::escape);
    s.t.pump(400ms);
    EXPECT_EQ(s.depth(), 3);
    s.t.press(LogicalKey::goBack);
    s.t.pump(400ms);
    s.t.press(LogicalKey::browserBack);
    s.t.pump(400ms);
    EXPECT_EQ(s.depth(), 1);
    // The first page is never popped.
    s.t.press(LogicalKey::escape);
    s.t.pump(400ms);
    EXPECT_EQ(s.depth(), 1);

    // A held Escape repeats Back, each through the debounce; a held remote Back does not repeat.
    openThree();
    ASSERT_EQ(s.depth(), 4);
    s.t.keyDown(LogicalKey::goBack);
    for (int i = 0; i < 10; ++i) {
        s.t.pump(100ms);
        s.t.keyRepeat(LogicalKey::goBack);
    }
    s.t.keyUp(LogicalKey::goBack);
    s.t.pump(400ms);
    EXPECT_EQ(s.depth(), 3);
    s.t.keyDown(LogicalKey::escape);  // accepted at 0, then repeats at 100 .. 700: 400 only
    for (int i = 0; i < 7; ++i) {
        s.t.pump(100ms);
        s.t.keyRepeat(LogicalKey::escape);
    }
    s.t.keyUp(LogicalKey::escape);
    s.t.pump(400ms);
    EXPECT_EQ(s.depth(), 1);
}

TEST(TvKeys, TheSystemBackIsSwallowedOnlyWithinTheDebounce) {
    Shell s;
    s.t.setRoot(ui::SizedBox::expand());
    EXPECT_FALSE(ui::Lifecycle::instance().handleSystemBack());  // accepted: the usual handling goes on
    s.t.clock().setWallMs(s.t.clock().nowMs() + 100);
    EXPECT_TRUE(ui::Lifecycle::instance().handleSystemBack());  // swallowed
    EXPECT_FALSE(TvKeys::takeBack());                           // the key and the system share the debounce
    s.t.clock().setWallMs(s.t.clock().nowMs() + 300);
    EXPECT_TRUE(TvKeys::takeBack());
}

TEST(Nav, EachOpenerPushesItsPageWithItsArgumentsAndCompletesWhenItCloses) {
    Shell s;
    ui::BuildContext* home = nullptr;
    s.showApp(ui::Builder{.builder = [&](ui::BuildContext& c) -> ui::ViewPtr {
        home = &c;
        return PlaceholderPage{.name = "Home"};
    }});
    VodItem film;
    film.name = "Heat (1995)";
    SeriesItem series;
    series.name = "Dark";
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>()> open;
        ui::Finder page;
        QString shows;
    };
    const std::vector<Case> cases = {
        {"movie", [&] { return nav::openMovie(*home, film); }, ui::Finder::byType<MovieDetailsScreen>(), "Heat"},
        {"series", [&] { return nav::openSeries(*home, series); }, ui::Finder::byType<SeriesDetailsScreen>(), "Dark"},
    };
    for (const Case& c : cases) {
        bool done = false;
        markDone(c.open(), done);
        s.t.pump(300ms);
        EXPECT_EQ(s.depth(), 2) << c.name;
        EXPECT_EQ(s.t.count(c.page), 1) << c.name;
        EXPECT_TRUE(s.t.texts(c.page).contains(c.shows)) << c.name;
        EXPECT_FALSE(done) << c.name;
        s.t.press(LogicalKey::escape);
        s.t.pump(400ms);
        EXPECT_TRUE(done) << c.name;
        EXPECT_EQ(s.depth(), 1) << c.name;
        EXPECT_EQ(s.t.count(ui::Finder::byKey("placeholder")), 1) << c.name;
    }
}

TEST(Nav, ReplacingTheTopPageKeepsTheStackOneDeepAndBackReturnsBelowIt) {
    Shell s;
    ui::BuildContext* home = nullptr;
    s.showApp(ui::Builder{.builder = [&](ui::BuildContext& c) -> ui::ViewPtr {
        home = &c;
        return PlaceholderPage{.name = "Home"};
    }});
    VodItem a, b;
    a.name = "First film";
    b.name = "Second film";
    bool firstDone = false, secondDone = false, seriesDone = false;
    markDone(nav::openMovie(*home, a), firstDone);
    s.t.pump(300ms);
    markDone(nav::openMovie(*home, b, true), secondDone);
    s.t.pump(300ms);
    EXPECT_TRUE(firstDone);  // the replaced page closed with no result
    EXPECT_EQ(s.depth(), 2);
    const ui::Finder films = ui::Finder::byType<MovieDetailsScreen>();
    EXPECT_EQ(s.t.count(films), 1);
    EXPECT_TRUE(s.t.texts(films).contains("Second film"));
    SeriesItem show;
    show.name = "A series";
    markDone(nav::openSeries(*home, show, true), seriesDone);
    s.t.pump(300ms);
    EXPECT_TRUE(secondDone);
    EXPECT_EQ(s.depth(), 2);
    s.t.press(LogicalKey::escape);
    s.t.pump(400ms);
    EXPECT_TRUE(seriesDone);
    EXPECT_EQ(s.depth(), 1);
    EXPECT_EQ(s.topTexts(), QStringList{"Home"});
}

TEST(Nav, PageRoutesTellAPageWhenItIsCoveredAndUncovered) {
    struct Aware : ui::RouteAware {
        std::vector<std::string> log;
        void didPushNext() override { log.push_back("covered"); }
        void didPopNext() override { log.push_back("uncovered"); }
    } aware;
    Shell s;
    ui::BuildContext* home = nullptr;
    s.showApp(ui::Builder{.builder = [&](ui::BuildContext& c) -> ui::ViewPtr {
        home = &c;
        return PlaceholderPage{.name = "Home"};
    }});
    nav::pageRoutes().subscribe(&aware, ui::RouteScope::of(*home));
    openPlain(*home);
    s.t.pump(300ms);
    s.t.press(LogicalKey::escape);
    s.t.pump(400ms);
    nav::pageRoutes().unsubscribe(&aware);
    EXPECT_EQ(aware.log, (std::vector<std::string>{"covered", "uncovered"}));
}

TEST(Nav, TheRoundBackButtonShowsForMouseAndTouchAwayFromATelevision) {
    for (bool tv : {false, true}) {
        Shell s;
        ui::BuildContext* home = nullptr;
        s.showApp(ui::Builder{.builder = [&](ui::BuildContext& c) -> ui::ViewPtr {
                      home = &c;
                      return PlaceholderPage{.name = "Home"};
                  }},
                  tv);
        openPlain(*home);
        s.t.pump(300ms);
        const ui::Finder back = ui::Finder::byKey("touch-back");
        if (tv) {
            // Never on a television, whatever the mode.
            EXPECT_EQ(s.t.count(back), 0);
            continue;
        }
        // Every page has it, the first one too, while remote mode is off.
        EXPECT_EQ(s.t.count(back), 2);
        const QRectF r = s.t.rect(back);
        EXPECT_NEAR(r.left(), 0, 0.01);
        EXPECT_NEAR(r.top(), 0, 0.01);
        EXPECT_NEAR(r.width(), 72, 0.01);
        EXPECT_NEAR(r.height(), 72, 0.01);
        s.t.press(LogicalKey::arrowDown);
        EXPECT_EQ(s.t.count(back), 0);
        s.t.tap(QPointF(900, 500), ui::PointerKind::touch);
        ASSERT_EQ(s.t.count(back), 2);
        // The transparent corner of the square takes the tap too.
        s.t.tap(QPointF(r.right() - 2, r.bottom() - 2), ui::PointerKind::touch);
        s.t.pump(400ms);
        EXPECT_EQ(s.depth(), 1);
        EXPECT_EQ(s.t.count(back), 1);
    }
}

TEST(Nav, TheRoundBackButtonIsAtLeast48ScreenPixels) {
    // At 640 x 360 the canvas scale is held at 0.5: 48 pixels are 96 design units.
    struct Case {
        QSizeF window;
        double side;
    };
    for (const Case& c : {Case{{1920, 1080}, 72}, Case{{1280, 720}, 72}, Case{{640, 360}, 96}, Case{{3840, 2160}, 72}}) {
        Shell s(c.window);
        s.showApp(PlaceholderPage{.name = "Home"});
        const QRectF r = s.t.rect(ui::Finder::byKey("touch-back"));
        const double scale = KrvCanvas::scaleFor(c.window);
        EXPECT_NEAR(r.width() / scale, c.side, 0.01) << c.window.width();
        EXPECT_NEAR(r.height() / scale, c.side, 0.01) << c.window.width();
    }
}

TEST(Nav, TheRoundBackButtonIsADarkCircleWithALeftChevron) {
    Shell s({1280, 720});
    s.showApp(PlaceholderPage{.name = "Home"});
    const double scale = KrvCanvas::scaleFor({1280, 720});
    // The circle's centre: 10 + 26 design units from the corner, on the page background.
    const QPointF centre = QPointF(36, 36) * scale;
    const QColor inside = s.t.colorAt(centre + QPointF(-6, 8) * scale);
    EXPECT_NEAR(inside.red(), 10, 3);
    EXPECT_NEAR(inside.blue(), 16, 3);
    // The ring: white at 12 % over the page.
    const QColor ring = s.t.colorAt(QPointF(36, 11) * scale);
    EXPECT_GT(ring.red(), 25);
    // The chevron is white and points left: more of it left of centre than right.
    int left = 0, right = 0;
    for (int dy = -10; dy <= 10; ++dy)
        for (int dx = 1; dx <= 10; ++dx) {
            left += s.t.colorAt(centre + QPointF(-dx, dy) * scale).red() > 200;
            right += s.t.colorAt(centre + QPointF(dx, dy) * scale).red() > 200;
        }
    EXPECT_GT(left + right, 0);
    EXPECT_GT(left, right);
    EXPECT_TRUE(s.t.savePng(QStringLiteral(KORVANE_BINARY_DIR "/touch-back.png")));
}
