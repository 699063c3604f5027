#pragma once
// The focus of one page (one per ViewHost): the root scope, the primary focus, key dispatch,
// focus traversal and the remembered directional moves.
//
// Key dispatch order for a key event:
//  1. the global key handlers (keyboard::addGlobalHandler), in the order added;
//  2. the primary focus's onKey, then each ancestor node's onKey, nearest first;
//  3. the shortcut maps from the primary focus's element outwards (Shortcuts views), then the
//     page's default map: the first binding that matches the key (down always; repeat only when
//     the binding allows it; up never) and whose intent has an enabled action runs it;
//  4. the action for the intent: the nearest Actions view above the primary focus that binds
//     the intent's type, then the page's default actions.
// A handler that answers handled or skipRemainingHandlers ends the dispatch; the event counts
// as handled when anyone handled it.
#include "platform/ui/focus_node.h"
#include "platform/ui/focus_traversal.h"
#include "platform/ui/key_event.h"
#include "platform/ui/listenable.h"
#include "platform/ui/shortcuts.h"

#include <map>
#include <memory>

namespace ui {

class ViewHost;

namespace keyboard {
using GlobalHandler = std::function<bool(const KeyEvent&)>;
// Process-wide handlers that see every key event before the focus does; true = handled.
ListenerId addGlobalHandler(GlobalHandler fn);
void removeGlobalHandler(ListenerId id);
}  // namespace keyboard

class FocusManager {
public:
    explicit FocusManager(ViewHost& host);
    ~FocusManager();
    FocusManager(const FocusManager&) = delete;
    FocusManager& operator=(const FocusManager&) = delete;

    // The manager of the page most recently created or given input (there is one window).
    static FocusManager* instance();
    // Told whenever the primary focus of any page changes.
    static ChangeNotifier& primaryFocusNotifier();

    ViewHost& host() const { return _host; }
    FocusScopeNode& rootScope() { return *_root; }
    FocusNode* primaryFocus() const { return _primary; }
    FocusCause lastCause() const { return _cause; }
    // While set, focus changes count as coming from that cause (the pointer router sets it).
    void setCause(FocusCause c) { _pendingCause = c; }

    bool dispatchKey(const KeyEvent& event);
    bool moveFocus(TraversalDirection d);
    bool nextFocus(bool backwards = false);

    void setDefaultShortcuts(ShortcutMap map) { _shortcuts = std::move(map); }
    const ShortcutMap& defaultShortcuts() const { return _shortcuts; }
    void setDefaultActions(ActionMap map) { _actions = std::move(map); }
    ActionMap& defaultActions() { return _actions; }
    // Runs the action bound to the intent as seen from the primary focus; false when none
    // is enabled.
    bool invokeIntent(const Intent& intent);
    Action* findAction(const Intent& intent);

    // ---- for nodes
    void requestFocus(FocusNode& node);
    void nodeDetached(FocusNode& node);
    void nodeDisposed(FocusNode& node);
    void queueAutofocus(FocusNode& node);

private:
    void setPrimary(FocusNode* node);
    // Focuses the target of a directional move (and brings it into view); false when it refused.
    bool moveTo(FocusNode& target, TraversalDirection d);
    void clearHistory(FocusScopeNode* scope);
    struct Move {
        TraversalDirection direction;
        FocusNode* from;
        FocusNode* to;
    };
    ViewHost& _host;
    std::unique_ptr<FocusScopeNode> _root;
    FocusNode* _primary = nullptr;
    FocusCause _cause = FocusCause::code;
    FocusCause _pendingCause = FocusCause::code;
    std::map<FocusScopeNode*, std::vector<Move>> _history;
    std::vector<FocusNode*> _autofocus;
    bool _autofocusQueued = false;
    ShortcutMap _shortcuts;
    ActionMap _actions;
};

}  // namespace ui
