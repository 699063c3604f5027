// Key dispatch order with a handler at each level, the repeat flags of shortcut bindings,
// taps, hover highlighting without focus (touch never hovers), cursor shapes, horizontal
// drags with local positions, the global pointer route and lifecycle notices.
#include "platform/ui/focus_manager.h"
#include "platform/ui/focus_view.h"
#include "platform/ui/gesture_detector.h"
#include "platform/ui/hover_region.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

using ui::LogicalKey;

namespace {
// The intents are empty on purpose: actions are registered by intent type, so the type alone
// selects what runs. PingIntent gets an enabled action in the dispatch test, DeadIntent a disabled
// one.
struct PingIntent : ui::Intent {};
struct DeadIntent : ui::Intent {};
}  // namespace

// Each digit is claimed at a different stage, so the log left behind shows both the order of the
// stages and where dispatch stopped. Every handler writes to the log before it decides, which
// makes an ignored key visible too.
TEST(KeyDispatch, GlobalThenFocusChainThenShortcutsThenActions) {
    ui::Tester t({400, 300});
    std::vector<std::string> log;
    // Returns before logging on key-up, so "global" stands for downs and repeats alone. Claiming
    // digit1 here must keep the event from the focused node altogether.
    const auto global = ui::keyboard::addGlobalHandler([&](const ui::KeyEvent& e) {
        if (e.isUp()) return false;
        log.push_back("global");
        return e.key == LogicalKey::digit1;
    });
    ui::FocusNode leaf("leaf");
    ui::ShortcutMap inner, outer;
    // digit4 is bound in both maps. The inner binding is nearer to the leaf, but its intent finds
    // no enabled action, so the search must go on to the outer map and end in PingIntent.
    inner.set(LogicalKey::digit4, std::make_shared<DeadIntent>());  // no enabled action: falls through
    outer.set(LogicalKey::digit4, std::make_shared<PingIntent>());
    // The last argument turns repeats off for this binding. digit4 above leaves it at its default,
    // and the repeat checks below compare the two.
    outer.set(LogicalKey::digit5, std::make_shared<PingIntent>(), false);
    ui::ActionMap actions;
    actions.on<PingIntent>([&](const PingIntent&) { log.push_back("action"); });
    // The second callback is the enabled test. Since it returns false, the first must not run; a
    // "dead" entry in the log would break the digit4 row.
    actions.on<DeadIntent>([&](const DeadIntent&) { log.push_back("dead"); }, [] { return false; });
    t.setRoot(ui::Actions{.actions = actions,
                          .child = ui::Shortcuts{.map = outer,
                                                 .child = ui::Focus{.debugLabel = "outer",
                                                                    .onKey = [&](ui::FocusNode&, const ui::KeyEvent& e) {
                                                                        // Logged after the leaf, since a key the leaf
                                                                        // ignores moves up the focus chain. The inner
                                                                        // Shortcuts lies between the two nodes, yet
                                                                        // shortcuts are expected to wait until this handler
                                                                        // has ignored the key as well.
                                                                        log.push_back("ancestor");
                                                                        return e.key == LogicalKey::digit3 ? ui::KeyResult::handled : ui::KeyResult::ignored;
                                                                    },
                                                                    .child = ui::Shortcuts{.map = inner,
                                                                                           .child = ui::Focus{.node = &leaf,
                                                                                                              .onKey = [&](ui::FocusNode&, const ui::KeyEvent& e) {
                                                                                                                  log.push_back("leaf");
                                                                                                                  return e.key == LogicalKey::digit2 ? ui::KeyResult::handled : ui::KeyResult::ignored;
                                                                                                              },
                                                                                                              .child = ui::SizedBox{.width = 50, .height = 50}}}}}});
    // Done after setRoot, when the node belongs to a mounted Focus. Without focus on the leaf, the
    // key events would not take the leaf-then-ancestor path that the table expects.
    leaf.requestFocus();
    // One key press: the key, what keyDown must return, and the exact sequence of log entries.
    struct Case {
        LogicalKey key;
        bool handled;
        std::vector<std::string> log;
    };
    // digit6 is bound nowhere, so it passes each handler and comes back unhandled. digit4 is
    // handled although both focus handlers ignore it, because its action ran.
    const std::vector<Case> cases = {
        {LogicalKey::digit1, true, {"global"}},
        {LogicalKey::digit2, true, {"global", "leaf"}},
        {LogicalKey::digit3, true, {"global", "leaf", "ancestor"}},
        {LogicalKey::digit4, true, {"global", "leaf", "ancestor", "action"}},
        {LogicalKey::digit6, false, {"global", "leaf", "ancestor"}},
    };
    for (const auto& c : cases) {
        // The log is shared by all rows, so entries of the previous key have to go before the
        // exact comparison.
        log.clear();
        EXPECT_EQ(t.keyDown(c.key), c.handled) << ui::name(c.key);
        EXPECT_EQ(log, c.log) << ui::name(c.key);
    }
    // Repeat flags: digit4's binding repeats, digit5's does not; key-up never triggers.
    log.clear();
    EXPECT_TRUE(t.keyRepeat(LogicalKey::digit4));
    EXPECT_FALSE(t.keyRepeat(LogicalKey::digit5));
    EXPECT_TRUE(t.keyDown(LogicalKey::digit5));
    EXPECT_FALSE(t.keyUp(LogicalKey::digit5));
    // The two entries come from digit4's repeat and digit5's down. Counting just "action" leaves
    // out what the handlers log on the way.
    EXPECT_EQ(std::count(log.begin(), log.end(), "action"), 2);
    // The handler is registered outside the Tester and holds a reference to the local log, so it
    // has to be removed before the log goes out of scope.
    ui::keyboard::removeGlobalHandler(global);
}

TEST(KeyDispatch, DefaultBindings) {
    const ui::ShortcutMap m = ui::defaultShortcuts();
    // Returns a pointer into the map's binding, so it is valid while m lives. No match gives null,
    // and dynamic_cast of null stays null, so a missing binding fails the checks just as a wrong
    // intent type does.
    auto intentOf = [&](ui::KeyEvent e) -> const ui::Intent* {
        const auto* b = m.match(e);
        return b ? b->intent.get() : nullptr;
    };
    // A repeat event is used because it is the stricter case: it matches only if the binding
    // accepts repeats, so a held arrow keeps moving the focus.
    EXPECT_TRUE(dynamic_cast<const ui::DirectionalFocusIntent*>(intentOf(ui::KeyEvent::repeat(LogicalKey::arrowUp))));
    for (LogicalKey k : {LogicalKey::select, LogicalKey::enter, LogicalKey::numpadEnter, LogicalKey::gameButtonA})
        EXPECT_TRUE(dynamic_cast<const ui::ActivateIntent*>(intentOf(ui::KeyEvent::repeat(k)))) << ui::name(k);
    EXPECT_TRUE(dynamic_cast<const ui::ActivateIntent*>(intentOf(ui::KeyEvent::down(LogicalKey::space))));
    // Space differs from the other activation keys: it matches on the first press, as checked
    // above, but holding it down must not activate again.
    EXPECT_EQ(intentOf(ui::KeyEvent::repeat(LogicalKey::space)), nullptr);
    EXPECT_TRUE(dynamic_cast<const ui::DismissIntent*>(intentOf(ui::KeyEvent::down(LogicalKey::escape))));
    // Shift is part of the match here; the same key with the modifier has to give the backwards
    // traversal intent.
    EXPECT_TRUE(dynamic_cast<const ui::PreviousFocusIntent*>(intentOf(ui::KeyEvent::down(LogicalKey::tab, {.shift = true}))));
    // Qt keys: the keypad's Enter and digits are told apart from the main block's.
    EXPECT_EQ(ui::logicalKeyFromQt(Qt::Key_Enter, Qt::KeypadModifier), LogicalKey::numpadEnter);
    EXPECT_EQ(ui::logicalKeyFromQt(Qt::Key_Return, Qt::NoModifier), LogicalKey::enter);
    // Both calls pass the same Qt key code. The keypad modifier alone decides between numpad5 and
    // digit5, so the mapping cannot work from the key code by itself.
    EXPECT_EQ(ui::logicalKeyFromQt(Qt::Key_5, Qt::KeypadModifier), LogicalKey::numpad5);
    EXPECT_EQ(ui::logicalKeyFromQt(Qt::Key_5, Qt::NoModifier), LogicalKey::digit5);
    EXPECT_EQ(ui::logicalKeyFromQt(Qt::Key_Back, Qt::NoModifier), LogicalKey::goBack);
    EXPECT_EQ(ui::logicalKeyFromQt(Qt::Key_ChannelUp, Qt::NoModifier), LogicalKey::channelUp);
}

TEST(Pointer, HoverByMouseHighlightsWithoutFocusAndTouchNeverHovers) {
    ui::Tester t({400, 300});
    std::vector<std::string> log;
    ui::FocusNode node("card");
    std::vector<ui::PointerKind> downs;
    // The route sees pointer events wherever they land. Keeping downs alone means the hovers
    // before the first tap leave no entry, which is why the first entry can be the touch.
    const auto route = ui::pointer::addGlobalRoute([&](const ui::PointerEvent& e) {
        if (e.phase == ui::PointerPhase::down) downs.push_back(e.kind);
    });
    int taps = 0;
    // Align gives its child loose constraints, so the card stays 100 by 100 at the page's origin
    // instead of filling the page. (50, 50) is therefore inside it and (250, 250) outside.
    t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(),
                        .child = ui::Focus{.node = &node,
                                           .child = ui::MouseRegion{.onEnter = [&](const ui::PointerEvent& e) { log.push_back(std::string("enter ") + ui::name(e.kind)); },
                                                                    .onExit = [&](const ui::PointerEvent& e) { log.push_back(std::string("exit ") + ui::name(e.kind)); },
                                                                    .cursor = ui::CursorShape::click,
                                                                    .child = ui::GestureDetector{.behavior = ui::HitTestBehavior::opaque, .onTap = [&] { ++taps; },
                                                                                                 .child = ui::SizedBox{.width = 100, .height = 100}}}}});
    t.hover({50, 50}, ui::PointerKind::mouse);
    EXPECT_EQ(log, (std::vector<std::string>{"enter mouse"}));
    EXPECT_EQ(t.host().cursor(), ui::CursorShape::click);
    EXPECT_FALSE(node.hasFocus());  // hovering never moves focus
    t.hover({250, 250}, ui::PointerKind::mouse);
    EXPECT_EQ(log.back(), "exit mouse");
    // Leaving the region has to restore the basic cursor, not just report the exit.
    EXPECT_EQ(t.host().cursor(), ui::CursorShape::basic);
    log.clear();
    t.tap({50, 50}, ui::PointerKind::touch);
    EXPECT_TRUE(log.empty());  // touch does not hover
    EXPECT_EQ(taps, 1);
    t.hover({50, 50}, ui::PointerKind::stylus);
    EXPECT_EQ(log, (std::vector<std::string>{"enter stylus"}));  // the kind tells the caller
    // A press that leaves the box before going up is no tap.
    t.drag({50, 50}, {300, 50}, ui::PointerKind::mouse);
    // The drag starts inside the card and ends at x = 300, well past its right edge at 100, so the
    // count stays at the one from the touch tap.
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(downs.front(), ui::PointerKind::touch);
    EXPECT_EQ(downs.back(), ui::PointerKind::mouse);
    // The route refers to the local vector downs, so it must not outlive this test.
    ui::pointer::removeGlobalRoute(route);
}

// A tap and a horizontal drag are offered by the same detector. Once the movement is taken as a
// drag, the release must end the drag without also counting as a tap.
TEST(Pointer, HorizontalDragWithLocalPositionsWinsOverTheTap) {
    ui::Tester t({400, 300});
    std::vector<QPointF> at;
    bool tapped = false, ended = false;
    // The padding places the detector at (20, 20) with a size of 300 by 40, so page and local
    // coordinates differ by 20 on both axes.
    t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(),
                        .child = ui::Padding{.padding = ui::Insets::all(20),
                                             .child = ui::GestureDetector{.behavior = ui::HitTestBehavior::opaque, .onTap = [&] { tapped = true; },
                                                                          .onHorizontalDragUpdate = [&](const ui::DragDetails& d) { at.push_back(d.localPosition); },
                                                                          .onHorizontalDragEnd = [&](const ui::DragDetails&) { ended = true; },
                                                                          .child = ui::SizedBox{.width = 300, .height = 40}}}});
    // The pointer moves 100 across and 2 down, clearly horizontal, and stays inside the detector.
    // The missing tap is thus due to the drag, not to leaving the box.
    t.drag({30, 40}, {130, 42}, ui::PointerKind::touch, 4);
    // An assertion that stops the test, because at.back() below is undefined on an empty vector.
    ASSERT_FALSE(at.empty());
    EXPECT_FALSE(tapped);
    EXPECT_TRUE(ended);
    EXPECT_NEAR(at.back().x(), 110, 0.01);  // local to the detector (20 padding)
    // The same detector still takes a plain tap after a drag, which also proves that onTap was
    // connected when it stayed silent above.
    t.tap({60, 40});
    EXPECT_TRUE(tapped);
}

TEST(Lifecycle, WindowAndApplicationStatesMapToNotices) {
    ui::Lifecycle& l = ui::Lifecycle::instance();
    std::vector<std::string> heard;
    // The Lifecycle instance is shared by the whole process and the observer writes to a local
    // vector, so it is removed by its id before the test returns.
    const auto id = l.addObserver([&](ui::AppLifecycleState s) { heard.push_back(ui::name(s)); });
    // Adds nothing to the expected list, whose first entry is the "inactive" of the next call.
    l.setWindowState(true, true, Qt::ApplicationActive);
    l.setWindowState(true, false, Qt::ApplicationActive);  // focus lost alone: inactive
    l.setWindowState(false, false, Qt::ApplicationActive);
    // A suspended application outranks the window: the notice is "paused" although both window
    // flags are true.
    l.setWindowState(true, true, Qt::ApplicationSuspended);
    l.setWindowState(true, true, Qt::ApplicationActive);
    ui::Tester t({100, 100});
    // Sent through the tester, yet it must reach the observer registered on the shared instance.
    // The call after it puts that instance back to resumed.
    t.sendLifecycle(ui::AppLifecycleState::detached);
    l.setState(ui::AppLifecycleState::resumed);
    EXPECT_EQ(heard, (std::vector<std::string>{"inactive", "hidden", "paused", "resumed", "detached", "resumed"}));
    l.removeObserver(id);
    ui::platform_services::setTelevision(true);
    EXPECT_TRUE(ui::platform_services::isTelevision());
    // The setting lives outside the test, so it is put back to false once it has been read.
    ui::platform_services::setTelevision(false);
    ui::platform_services::setImmersive(true);
    EXPECT_TRUE(ui::platform_services::immersive());
}
