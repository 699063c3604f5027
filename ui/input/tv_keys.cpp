/*
 * Keys are handled along two paths: a shortcut map that turns them into intents, and a global
 * handler that times key-downs, switches remote mode on and steps in for text fields and lost
 * focus. Back arrives either as a BackIntent or as a system request, and both ask takeBack, so one
 * debounce window covers them together. The two paths share one static state object, while the
 * mode itself is kept in the kit. install connects the global parts; the shortcut and action maps
 * are built anew for each caller.
 */
#include "ui/input/tv_keys.h"

#include "platform/clock/clock.h"
#include "platform/ui/focus_manager.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/navigator.h"
#include "platform/ui/pointer_router.h"
#include "platform/ui/view_host.h"
#include "ui/kit/remote_mode.h"

#include <optional>

using ui::LogicalKey;

namespace {

struct KeysState {
    ui::GlobalKey root;
    // Monotonic time of the last key-down or key-repeat; unset until the stopwatch's first use.
    std::optional<std::chrono::milliseconds> sinceKey;
    // Wall time of the last accepted Back.
    std::optional<qint64> lastBack;
    // Guards the registrations in install. resetForTests leaves it set, so a later install does
    // not add the handlers a second time.
    bool installed = false;
    ui::ListenerId backOnce = 0;
};

KeysState& keys() {
    static KeysState s;
    return s;
}

// The keys that switch remote mode on.
bool isNavKey(LogicalKey k) {
    switch (k) {
    case LogicalKey::arrowUp:
    case LogicalKey::arrowDown:
    case LogicalKey::arrowLeft:
    case LogicalKey::arrowRight:
    case LogicalKey::select:
    case LogicalKey::gameButtonA:
    case LogicalKey::enter:
    case LogicalKey::numpadEnter:
    case LogicalKey::tab: return true;
    default: return false;
    }
}

// Walks from the node up through its parents, so focus on a descendant of a text input counts too.
// A null node gives false.
bool insideTextInput(const ui::FocusNode* n) {
    for (; n; n = n->parent())
        if (n->isTextInput()) return true;
    return false;
}

std::optional<ui::TraversalDirection> directionOf(LogicalKey k) {
    switch (k) {
    case LogicalKey::arrowDown: return ui::TraversalDirection::down;
    case LogicalKey::arrowUp: return ui::TraversalDirection::up;
    case LogicalKey::arrowLeft: return ui::TraversalDirection::left;
    case LogicalKey::arrowRight: return ui::TraversalDirection::right;
    default: return std::nullopt;
    }
}

// Uses monotonic time, so a change of the wall clock cannot distort sinceLastKey.
void restartStopwatch() { keys().sinceKey = Clock::current().monotonic(); }

}  // namespace

// The mode's notifier lives in the kit, which draws focus from it.
ui::ValueNotifier<bool>& TvKeys::modoControle() { return kit::remoteMode(); }

const ui::GlobalKey& TvKeys::rootNavigator() { return keys().root; }

void TvKeys::install(bool tv) {
    KeysState& s = keys();
    // Set before the installed check, so that repeated calls still change the mode.
    TvKeys::modoControle().setValue(tv);
    if (s.installed) return;
    s.installed = true;
    ui::Lifecycle& life = ui::Lifecycle::instance();
    if (s.backOnce) life.removeBackHandler(s.backOnce);
    // The system's back request: swallowed while the debounce refuses it, otherwise left to
    // the usual handling (closing the top page).
    s.backOnce = life.addBackHandler([] { return !TvKeys::takeBack(); });
    ui::keyboard::addGlobalHandler(&TvKeys::_safetyNet);
    ui::pointer::addGlobalRoute([](const ui::PointerEvent& e) {
        if (e.phase == ui::PointerPhase::down && e.kind == ui::PointerKind::touch) TvKeys::modoControle().setValue(false);
    });
}

ui::ShortcutMap TvKeys::shortcutsFor() {
    ui::ShortcutMap m = ui::defaultShortcuts();
    m.set(LogicalKey::arrowUp, std::make_shared<ui::DirectionalFocusIntent>(ui::TraversalDirection::up));
    m.set(LogicalKey::arrowDown, std::make_shared<ui::DirectionalFocusIntent>(ui::TraversalDirection::down));
    m.set(LogicalKey::arrowLeft, std::make_shared<ui::DirectionalFocusIntent>(ui::TraversalDirection::left));
    m.set(LogicalKey::arrowRight, std::make_shared<ui::DirectionalFocusIntent>(ui::TraversalDirection::right));
    for (LogicalKey k : {LogicalKey::select, LogicalKey::enter, LogicalKey::numpadEnter, LogicalKey::gameButtonA})
        m.set(k, std::make_shared<ui::ActivateIntent>());
    const auto back = std::make_shared<BackIntent>();
    m.set(LogicalKey::escape, back, true);
    m.set(LogicalKey::goBack, back, false);
    m.set(LogicalKey::browserBack, back, false);
    return m;
}

ui::ActionMap TvKeys::actions() {
    ui::ActionMap m;
    m.bind<BackIntent>(std::make_shared<BackAction>());
    return m;
}

bool TvKeys::takeBack() {
    KeysState& s = keys();
    const qint64 now = Clock::current().nowMs();
    if (s.lastBack) {
        // With a Back accepted at 1000 ms, one at 1200 is refused (200 < 350) and one at 1350 is
        // accepted. A refusal leaves lastBack alone, so repeated presses do not lengthen the
        // window. A negative difference means the clock went back, and is accepted.
        const qint64 since = now - *s.lastBack;
        if (since >= 0 && since < kBackDebounce.count()) return false;
    }
    s.lastBack = now;
    return true;
}

std::chrono::milliseconds TvKeys::sinceLastKey() {
    KeysState& s = keys();
    // Before any key, the first call starts the stopwatch and returns about zero, which reads like
    // a key just pressed.
    if (!s.sinceKey) restartStopwatch();
    return Clock::current().monotonic() - *s.sinceKey;
}

bool TvKeys::_safetyNet(const ui::KeyEvent& e) {
    if (e.isUp()) return false;
    // Comes before the early returns below, so each key-down or repeat counts even without a focus
    // manager.
    restartStopwatch();
    if (isNavKey(e.key)) TvKeys::modoControle().setValue(true);
    ui::FocusManager* fm = ui::FocusManager::instance();
    if (!fm) return false;
    ui::FocusNode* primary = fm->primaryFocus();
    // Enter and numpad enter switch the mode on above but are not caught here; they fall through
    // to the usual handling.
    if (e.key == LogicalKey::select || e.key == LogicalKey::gameButtonA) {
        if (!insideTextInput(primary)) return false;
        // OK inside a text field brings up the text input instead of activating.
        fm->host().notifyInputMethod(true);
        return true;
    }
    const auto d = directionOf(e.key);
    if (!d) return false;
    // The cast below relies on isScope. A scope that still has a focused child is left to normal
    // traversal.
    if (!primary || primary->isScope()) {
        auto* scope = primary ? static_cast<ui::FocusScopeNode*>(primary) : &fm->rootScope();
        if (scope->focusedChild()) return false;
        // Focus was lost: the first arrow lands on the scope's first focusable.
        const auto candidates = ui::traversal::candidates(*scope);
        if (candidates.empty()) return false;
        candidates.front()->requestFocus();
        // The focus request may not take effect, so the arrow counts as handled only if the focus
        // really landed there.
        return fm->primaryFocus() == candidates.front();
    }
    if ((*d == ui::TraversalDirection::up || *d == ui::TraversalDirection::down) && insideTextInput(primary)) {
        // Left and right stay with the caret; up and down leave the field.
        fm->moveFocus(*d);
        return true;
    }
    return false;
}

// Clears only the timing and the mode; the registered handlers stay in place.
void TvKeys::resetForTests() {
    KeysState& s = keys();
    s.lastBack.reset();
    s.sinceKey.reset();
    TvKeys::modoControle().setValue(false);
}

void BackAction::invoke(const ui::Intent&) {
    // Asked first, so an accepted Back starts the debounce window even if no navigator is found or
    // its page refuses to close.
    if (!TvKeys::takeBack()) return;
    ui::FocusManager* fm = ui::FocusManager::instance();
    ui::FocusNode* primary = fm ? fm->primaryFocus() : nullptr;
    ui::Element* at = primary ? primary->context() : nullptr;
    ui::NavigatorState* nav = at ? ui::Navigator::of(*at) : nullptr;
    // Reached when there is no focus, no element for it, or no navigator around it.
    if (!nav) nav = TvKeys::rootNavigator().currentState<ui::NavigatorState>();
    if (nav) nav->maybePop();
}
