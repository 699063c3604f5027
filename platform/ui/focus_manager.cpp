#include "platform/ui/focus_manager.h"

#include "platform/ui/element.h"
#include "platform/ui/scroll_reveal.h"
#include "platform/ui/view_host.h"

#include <algorithm>

namespace ui {

namespace {
struct GlobalHandlers {
    std::vector<std::pair<ListenerId, keyboard::GlobalHandler>> list;
    ListenerId next = 1;
};
GlobalHandlers& handlers() {
    static GlobalHandlers h;
    return h;
}
std::vector<FocusManager*>& managers() {
    static std::vector<FocusManager*> m;
    return m;
}

bool insideTextInput(const FocusNode* n) {
    for (; n; n = n->parent())
        if (n->isTextInput()) return true;
    return false;
}

TraversalDirection opposite(TraversalDirection d) {
    switch (d) {
    case TraversalDirection::up: return TraversalDirection::down;
    case TraversalDirection::down: return TraversalDirection::up;
    case TraversalDirection::left: return TraversalDirection::right;
    case TraversalDirection::right: return TraversalDirection::left;
    }
    return d;
}
bool sameAxis(TraversalDirection a, TraversalDirection b) { return a == b || a == opposite(b); }

class DirectionalFocusAction final : public Action {
public:
    explicit DirectionalFocusAction(FocusManager& m) : _m(m) {}
    // The arrows belong to the caret while an editable text has focus.
    bool isEnabled(const Intent&) const override { return !insideTextInput(_m.primaryFocus()); }
    void invoke(const Intent& i) override { _m.moveFocus(static_cast<const DirectionalFocusIntent&>(i).direction); }

private:
    FocusManager& _m;
};

// Restores the cause after a dispatch.
struct CauseScope {
    FocusManager& m;
    FocusCause before;
    CauseScope(FocusManager& mm, FocusCause c, FocusCause prev) : m(mm), before(prev) { m.setCause(c); }
    ~CauseScope() { m.setCause(before); }
};
}  // namespace

ListenerId keyboard::addGlobalHandler(GlobalHandler fn) {
    auto& h = handlers();
    h.list.emplace_back(h.next, std::move(fn));
    return h.next++;
}

void keyboard::removeGlobalHandler(ListenerId id) {
    std::erase_if(handlers().list, [id](const auto& p) { return p.first == id; });
}

FocusManager::FocusManager(ViewHost& host) : _host(host), _root(std::make_unique<FocusScopeNode>(QStringLiteral("root"))) {
    _root->attach(nullptr, this, nullptr);
    _primary = _root.get();
    _root->setLastHasFocus(true);
    _shortcuts = ui::defaultShortcuts();
    _actions.bind<DirectionalFocusIntent>(std::make_shared<DirectionalFocusAction>(*this));
    _actions.on<NextFocusIntent>([this](const NextFocusIntent&) { nextFocus(false); });
    _actions.on<PreviousFocusIntent>([this](const PreviousFocusIntent&) { nextFocus(true); });
    managers().push_back(this);
}

FocusManager::~FocusManager() {
    std::erase(managers(), this);
    _primary = nullptr;
    _history.clear();
    _root->attach(nullptr, nullptr, nullptr);
    _root.reset();
}

FocusManager* FocusManager::instance() { return managers().empty() ? nullptr : managers().back(); }

ChangeNotifier& FocusManager::primaryFocusNotifier() {
    static ChangeNotifier n;
    return n;
}

void FocusManager::requestFocus(FocusNode& node) {
    if (node.manager() != this || node.disposed()) return;
    if (node.isScope()) {
        auto& scope = static_cast<FocusScopeNode&>(node);
        if (&scope != _root.get() && !scope.attached()) return;
        FocusNode* child = scope.focusedChild();
        if (child && child != &scope && (child->isScope() || child->isFocusable())) {
            requestFocus(*child);
            if (_primary == child || (child->isScope() && child->hasFocus())) return;
        }
        // Nothing focused in it: the scope itself holds the focus.
        scope.clearHistory();
        setPrimary(&scope);
        return;
    }
    if (!node.isFocusable()) return;
    setPrimary(&node);
}

void FocusManager::setPrimary(FocusNode* node) {
    _cause = _pendingCause;
    FocusNode* old = _primary;
    // Every scope on the way up remembers which of its children leads to the focus.
    for (FocusNode* n = node; n;) {
        FocusScopeNode* s = n->enclosingScope();
        if (!s) break;
        s->recordFocus(n);
        n = s;
    }
    if (node == old) return;
    _primary = node;
    std::vector<FocusNode*> chain;
    for (FocusNode* n = old; n; n = n->parent()) chain.push_back(n);
    for (FocusNode* n = node; n; n = n->parent()) chain.push_back(n);
    for (FocusNode* n : chain) {
        const bool now = n->hasFocus();
        if (now != n->lastHasFocus()) {
            n->setLastHasFocus(now);
            n->notifyFocusChange();
        }
    }
    primaryFocusNotifier().notifyListeners();
    if (node && node == _primary && node->reveal && node->reveal->scrollOnFocus && _cause != FocusCause::pointer) {
        _host.scheduler().afterFrame([this, node] {
            if (_primary == node && node->attached()) scroll::revealFocused(*node);
        });
    }
    if (FocusNode* p = _primary; p && !insideTextInput(p) && insideTextInput(old)) _host.notifyInputMethod(false);
    if (insideTextInput(_primary)) _host.notifyInputMethod(true);
}

void FocusManager::nodeDetached(FocusNode& node) {
    for (FocusScopeNode* s = node.enclosingScope(); s; s = s->enclosingScope()) s->forget(&node);
    if (node.isScope()) _history.erase(static_cast<FocusScopeNode*>(&node));
    for (auto& [scope, moves] : _history)
        std::erase_if(moves, [&](const Move& m) { return m.from == &node || m.to == &node; });
    std::erase(_autofocus, &node);
    if (_primary == &node || node.isAncestorOf(_primary)) {
        FocusScopeNode* scope = node.enclosingScope();
        while (scope && scope != _root.get() && !scope->attached()) scope = scope->enclosingScope();
        if (!scope) scope = _root.get();
        // The focus stays in the scope, with nothing focused in it.
        scope->clearHistory();
        const FocusCause c = _pendingCause;
        _pendingCause = FocusCause::code;
        setPrimary(scope);
        _pendingCause = c;
    }
    node.setLastHasFocus(false);
}

void FocusManager::nodeDisposed(FocusNode& node) { nodeDetached(node); }

void FocusManager::queueAutofocus(FocusNode& node) {
    _autofocus.push_back(&node);
    if (_autofocusQueued) return;
    _autofocusQueued = true;
    _host.scheduler().afterFrame([this] {
        _autofocusQueued = false;
        auto list = std::move(_autofocus);
        _autofocus.clear();
        for (FocusNode* n : list) {
            if (!n->attached() || !n->isFocusable()) continue;
            FocusScopeNode* scope = n->enclosingScope();
            if (!scope) scope = _root.get();
            // A scope that remembers a control which can no longer take focus (it is leaving)
            // has nothing focused for this purpose.
            if (FocusNode* had = scope->focusedChild(); had && had->isFocusable()) continue;
            if (scope->hasFocus())
                requestFocus(*n);
            else
                scope->recordFocus(n);
        }
    });
}

void FocusManager::clearHistory(FocusScopeNode* scope) { _history.erase(scope); }

bool FocusManager::moveFocus(TraversalDirection d) {
    FocusNode* p = _primary;
    if (!p) return false;
    FocusScopeNode* scope = p->isScope() ? static_cast<FocusScopeNode*>(p) : p->enclosingScope();
    if (!scope) scope = _root.get();
    if (p->isScope()) {
        const auto cands = traversal::seenCandidates(*scope, nullptr, d);
        if (cands.empty()) return false;
        _history.erase(scope);
        return moveTo(*cands.front(), d);
    }
    const auto cands = traversal::seenCandidates(*scope, p, d);
    auto& h = _history[scope];
    if (!h.empty()) {
        const Move last = h.back();
        if (last.to != p || !sameAxis(last.direction, d)) {
            h.clear();
        } else if (last.direction == opposite(d)) {
            h.pop_back();
            if (std::find(cands.begin(), cands.end(), last.from) != cands.end()) return moveTo(*last.from, d);
            h.clear();
        }
    }
    FocusNode* target = traversal::pickInDirection(*p, p->rect(), d, cands);
    if (FocusNode* next = traversal::nextInLazyList(*scope, *p, d, target)) target = next;
    if (!target || !moveTo(*target, d)) return false;
    _history[scope].push_back({d, p, target});
    return true;
}

bool FocusManager::moveTo(FocusNode& target, TraversalDirection d) {
    requestFocus(target);
    if (_primary != &target) return false;
    // A node without a reveal policy of its own is still brought into view: a move never
    // leaves the focus where it cannot be seen. A policy that says no scroll is kept (a key of
    // a fixed panel or bar stays where it is).
    if (!target.reveal) {
        const double alignment = d == TraversalDirection::down || d == TraversalDirection::right ? 1 : 0;
        _host.scheduler().afterFrame([this, node = &target, alignment] {
            if (_primary != node || !node->attached()) return;
            if (RenderBox* box = node->context()->renderBox()) scroll::revealIfHidden(*box, alignment);
        });
    }
    return true;
}

bool FocusManager::nextFocus(bool backwards) {
    FocusNode* p = _primary;
    if (!p) return false;
    FocusScopeNode* scope = p->isScope() ? static_cast<FocusScopeNode*>(p) : p->enclosingScope();
    if (!scope) scope = _root.get();
    const auto cands = traversal::candidates(*scope);
    if (cands.empty()) return false;
    auto it = std::find(cands.begin(), cands.end(), p);
    FocusNode* target = nullptr;
    if (it == cands.end()) {
        target = backwards ? cands.back() : cands.front();
    } else {
        if (cands.size() == 1) return false;
        const std::ptrdiff_t i = it - cands.begin(), n = std::ptrdiff_t(cands.size());
        target = cands[std::size_t(((backwards ? i - 1 : i + 1) % n + n) % n)];
    }
    _history.erase(scope);
    requestFocus(*target);
    return _primary == target;
}

Action* FocusManager::findAction(const Intent& intent) {
    Element* e = _primary ? _primary->context() : nullptr;
    for (; e; e = e->parent())
        if (const auto* a = propsOf<Actions>(e->view().get()))
            if (Action* act = a->actions.find(intent); act && act->isEnabled(intent)) return act;
    Action* act = _actions.find(intent);
    return act && act->isEnabled(intent) ? act : nullptr;
}

bool FocusManager::invokeIntent(const Intent& intent) {
    Action* a = findAction(intent);
    if (!a) return false;
    a->invoke(intent);
    return true;
}

bool FocusManager::dispatchKey(const KeyEvent& event) {
    managers().erase(std::remove(managers().begin(), managers().end(), this), managers().end());
    managers().push_back(this);
    CauseScope cause(*this, FocusCause::key, _pendingCause);
    {
        auto list = handlers().list;
        for (auto& [id, fn] : list)
            if (fn(event)) return true;
    }
    for (FocusNode* n = _primary; n; n = n->parent()) {
        if (!n->onKey) continue;
        // A copy: the handler may rebuild or release the view that gave it.
        const auto handler = n->onKey;
        const KeyResult r = handler(*n, event);
        if (r == KeyResult::handled) return true;
        if (r == KeyResult::skipRemainingHandlers) return false;
    }
    auto tryMap = [&](const ShortcutMap& map) {
        const ShortcutMap::Binding* b = map.match(event);
        return b && b->intent && invokeIntent(*b->intent);
    };
    for (Element* e = _primary ? _primary->context() : nullptr; e; e = e->parent())
        if (const auto* s = propsOf<Shortcuts>(e->view().get()))
            if (tryMap(s->map)) return true;
    const ShortcutMap defaults = _shortcuts;
    return tryMap(defaults);
}

}  // namespace ui
