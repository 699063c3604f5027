#pragma once
// The bridge between the window's input method and the focused editable text: an editable
// text registers itself as the client of its focus node; the host asks the client of the
// primary focus.
#include <QVariant>
#include <Qt>

class QInputMethodEvent;

namespace ui {

class FocusManager;
class FocusNode;

class TextInputClient {
public:
    virtual ~TextInputClient() = default;
    virtual QVariant inputMethodQuery(Qt::InputMethodQuery query) const = 0;
    virtual void inputMethodEvent(const QInputMethodEvent& event) = 0;
};

namespace textinput {
void registerClient(FocusNode* node, TextInputClient* client);
// Only when the node's client is still that one (another field may have taken the node).
void unregisterClient(FocusNode* node, TextInputClient* client);
TextInputClient* clientOf(const FocusNode* node);
QVariant query(const FocusManager& focus, Qt::InputMethodQuery query);
void deliver(FocusManager& focus, const QInputMethodEvent& event);
}  // namespace textinput

}  // namespace ui
