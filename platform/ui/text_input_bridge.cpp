/*
 * Keeps a process-wide map from focus nodes to text clients and routes input method queries and
 * events to the client found from the primary focus. The map holds plain pointers and owns neither
 * side, so a client must unregister before it is destroyed.
 */
#include "platform/ui/text_input_bridge.h"

#include "platform/ui/focus_manager.h"

#include <unordered_map>

namespace ui {

namespace {
std::unordered_map<const FocusNode*, TextInputClient*>& clients() {
    static std::unordered_map<const FocusNode*, TextInputClient*> m;
    return m;
}
TextInputClient* focusedClient(const FocusManager& focus) {
    // The nearest registered ancestor answers, so focus on a node inside a field still reaches
    // that field's client.
    for (const FocusNode* n = focus.primaryFocus(); n; n = n->parent())
        if (TextInputClient* c = textinput::clientOf(n)) return c;
    return nullptr;
}
}  // namespace

void textinput::registerClient(FocusNode* node, TextInputClient* client) { clients()[node] = client; }
void textinput::unregisterClient(FocusNode* node, TextInputClient* client) {
    if (auto it = clients().find(node); it != clients().end() && it->second == client) clients().erase(it);
}

TextInputClient* textinput::clientOf(const FocusNode* node) {
    auto it = clients().find(node);
    return it == clients().end() ? nullptr : it->second;
}

QVariant textinput::query(const FocusManager& focus, Qt::InputMethodQuery q) {
    if (TextInputClient* c = focusedClient(focus)) return c->inputMethodQuery(q);
    // With no client, input is reported as disabled; other queries get an invalid QVariant.
    if (q == Qt::ImEnabled) return false;
    return {};
}

void textinput::deliver(FocusManager& focus, const QInputMethodEvent& event) {
    if (TextInputClient* c = focusedClient(focus)) c->inputMethodEvent(event);
}

}  // namespace ui
