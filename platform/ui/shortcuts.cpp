#include "platform/ui/shortcuts.h"

namespace ui {

Action* ActionMap::find(const Intent& intent) const {
    auto it = _map.find(typeid(intent));
    return it == _map.end() ? nullptr : it->second.get();
}

void ActionMap::merge(const ActionMap& other) {
    for (const auto& [k, v] : other._map) _map[k] = v;
}

ShortcutMap& ShortcutMap::set(KeyCombo combo, IntentPtr intent, bool repeat) {
    for (auto& b : _bindings)
        if (b.combo == combo) {
            b.intent = std::move(intent);
            b.repeat = repeat;
            return *this;
        }
    _bindings.push_back({combo, std::move(intent), repeat});
    return *this;
}

void ShortcutMap::remove(KeyCombo combo) {
    std::erase_if(_bindings, [&](const Binding& b) { return b.combo == combo; });
}

const ShortcutMap::Binding* ShortcutMap::match(const KeyEvent& event) const {
    if (event.isUp()) return nullptr;
    for (const auto& b : _bindings) {
        if (b.combo.key != event.key || !(b.combo.modifiers == event.modifiers)) continue;
        if (event.isRepeat() && !b.repeat) return nullptr;
        return &b;
    }
    return nullptr;
}

ShortcutMap defaultShortcuts() {
    ShortcutMap m;
    m.set(LogicalKey::arrowUp, std::make_shared<DirectionalFocusIntent>(TraversalDirection::up));
    m.set(LogicalKey::arrowDown, std::make_shared<DirectionalFocusIntent>(TraversalDirection::down));
    m.set(LogicalKey::arrowLeft, std::make_shared<DirectionalFocusIntent>(TraversalDirection::left));
    m.set(LogicalKey::arrowRight, std::make_shared<DirectionalFocusIntent>(TraversalDirection::right));
    auto activate = std::make_shared<ActivateIntent>();
    m.set(LogicalKey::select, activate);
    m.set(LogicalKey::enter, activate);
    m.set(LogicalKey::numpadEnter, activate);
    m.set(LogicalKey::gameButtonA, activate);
    m.set(LogicalKey::space, activate, false);
    m.set(LogicalKey::escape, std::make_shared<DismissIntent>(), false);
    m.set(LogicalKey::tab, std::make_shared<NextFocusIntent>());
    m.set(KeyCombo{LogicalKey::tab, {.shift = true}}, std::make_shared<PreviousFocusIntent>());
    return m;
}

}  // namespace ui
