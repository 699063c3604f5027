#pragma once
// Intents, actions and shortcut maps. A shortcut map binds key combinations to intents (what
// the user means: activate, move focus, dismiss), each binding saying whether a held key's
// repeats trigger it too; actions carry out intents. Shortcuts and Actions views put maps into
// the tree; the focus manager (focus_manager.h) holds the page's default maps.
#include "platform/ui/focus_traversal.h"
#include "platform/ui/key_event.h"
#include "platform/ui/view.h"

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace ui {

struct Intent {
    virtual ~Intent() = default;
};
using IntentPtr = std::shared_ptr<const Intent>;

// The toolkit's intents.
struct ActivateIntent : Intent {};
struct DismissIntent : Intent {};
struct NextFocusIntent : Intent {};
struct PreviousFocusIntent : Intent {};
struct DirectionalFocusIntent : Intent {
    explicit DirectionalFocusIntent(TraversalDirection d) : direction(d) {}
    TraversalDirection direction;
};

class Action {
public:
    virtual ~Action() = default;
    virtual bool isEnabled(const Intent&) const { return true; }
    virtual void invoke(const Intent& intent) = 0;
};
using ActionPtr = std::shared_ptr<Action>;

template <typename I>
class CallbackAction final : public Action {
public:
    explicit CallbackAction(std::function<void(const I&)> fn, std::function<bool()> enabled = {})
        : _fn(std::move(fn)), _enabled(std::move(enabled)) {}
    bool isEnabled(const Intent&) const override { return !_enabled || _enabled(); }
    void invoke(const Intent& intent) override { _fn(static_cast<const I&>(intent)); }

private:
    std::function<void(const I&)> _fn;
    std::function<bool()> _enabled;
};

// Intent type -> action.
class ActionMap {
public:
    template <typename I>
    ActionMap& bind(ActionPtr action) {
        _map[typeid(I)] = std::move(action);
        return *this;
    }
    template <typename I>
    ActionMap& on(std::function<void(const I&)> fn, std::function<bool()> enabled = {}) {
        return bind<I>(std::make_shared<CallbackAction<I>>(std::move(fn), std::move(enabled)));
    }
    Action* find(const Intent& intent) const;
    void merge(const ActionMap& other);  // other's bindings win
    bool empty() const { return _map.empty(); }

private:
    std::unordered_map<std::type_index, ActionPtr> _map;
};

// A key with its modifiers (matched exactly).
struct KeyCombo {
    LogicalKey key = LogicalKey::none;
    KeyModifiers modifiers;
    bool operator==(const KeyCombo&) const = default;
};

class ShortcutMap {
public:
    struct Binding {
        KeyCombo combo;
        IntentPtr intent;
        bool repeat = true;  // a held key's repeats trigger it too
    };
    // Binds (or rebinds) a combination.
    ShortcutMap& set(KeyCombo combo, IntentPtr intent, bool repeat = true);
    ShortcutMap& set(LogicalKey key, IntentPtr intent, bool repeat = true) { return set(KeyCombo{key, {}}, std::move(intent), repeat); }
    void remove(KeyCombo combo);
    // The binding for a key event: down matches any binding, repeat only a repeating one, up none.
    const Binding* match(const KeyEvent& event) const;
    const std::vector<Binding>& bindings() const { return _bindings; }

private:
    std::vector<Binding> _bindings;
};

// The toolkit's default bindings: arrows move focus (repeating); select, enter, numpad enter,
// game button A and space activate (space without repeat); escape dismisses; tab and shift-tab
// move to the next and previous focusable.
ShortcutMap defaultShortcuts();

// Shortcut and action maps in the tree (the dispatcher finds them above the primary focus).
struct Shortcuts {
    Key key;
    ShortcutMap map;
    ViewPtr child;
    ViewPtr build(BuildContext&) const { return child; }
};
struct Actions {
    Key key;
    ActionMap actions;
    ViewPtr child;
    ViewPtr build(BuildContext&) const { return child; }
};

}  // namespace ui
