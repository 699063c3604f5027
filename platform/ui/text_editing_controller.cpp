/*
 * Holds the edit logic of a text field, where each operation works out a new text or selection and
 * hands it to one of two gateways. Edits of the text go through change(), which clamps the
 * selection, ends any pre-edit and notifies once. Caret moves go through setSelection(), which
 * leaves the pre-edit alone. The step functions previousPosition() and nextPosition() supply both
 * the erase ranges and the caret targets.
 */
#include "platform/ui/text_editing_controller.h"

namespace ui {

// The caret is taken from _text, not from the moved-from parameter, so _text must stay declared
// before _selection.
TextEditingController::TextEditingController(QString text) : _text(std::move(text)), _selection(TextSelection::caret(int(_text.size()))) {}

int TextEditingController::previousPosition(const QString& t, int at) {
    if (at <= 0) return 0;
    at = std::min(at, int(t.size()));
    // In a letter followed by one surrogate pair (3 units), 3 steps back to 1, then 1 to 0.
    if (at >= 2 && t.at(at - 1).isLowSurrogate() && t.at(at - 2).isHighSurrogate()) return at - 2;
    return at - 1;
}

int TextEditingController::nextPosition(const QString& t, int at) {
    const int n = int(t.size());
    if (at >= n) return n;
    at = std::max(at, 0);
    if (at + 1 < n && t.at(at).isHighSurrogate() && t.at(at + 1).isLowSurrogate()) return at + 2;
    return at + 1;
}

void TextEditingController::change(QString text, TextSelection s) {
    const int n = int(text.size());
    s.base = std::clamp(s.base, 0, n);
    s.extent = std::clamp(s.extent, 0, n);
    // A pending pre-edit counts as a change even when text and selection are equal, because it
    // still has to be cleared and listeners told.
    if (text == _text && s == _selection && _preedit.isEmpty()) return;
    _text = std::move(text);
    _selection = s;
    _preedit.clear();
    _preeditCursor = 0;
    notifyListeners();
}

void TextEditingController::setText(const QString& text) { change(text, TextSelection::caret(int(text.size()))); }

void TextEditingController::setSelection(TextSelection s) {
    const int n = int(_text.size());
    s.base = std::clamp(s.base, 0, n);
    s.extent = std::clamp(s.extent, 0, n);
    // Never inside a surrogate pair.
    auto fix = [&](int p) { return p > 0 && p < n && _text.at(p).isLowSurrogate() && _text.at(p - 1).isHighSurrogate() ? p - 1 : p; };
    // An index between the two halves of a pair moves back to its start. Comparing only after this
    // means a request that lands on the current selection notifies nobody.
    s.base = fix(s.base);
    s.extent = fix(s.extent);
    if (s == _selection) return;
    _selection = s;
    notifyListeners();
}

QString TextEditingController::selectedText() const { return _text.mid(_selection.start(), _selection.end() - _selection.start()); }

void TextEditingController::setPreedit(const QString& text, int cursor) {
    if (text == _preedit && cursor == _preeditCursor) return;
    _preedit = text;
    _preeditCursor = std::clamp(cursor, 0, int(text.size()));
    notifyListeners();
}

void TextEditingController::insert(const QString& t) {
    QString next = _text;
    next.replace(_selection.start(), _selection.end() - _selection.start(), t);
    // Inserting "XY" over units 1 to 3 of "hello" gives "hXYlo" with the caret at 1 + 2 = 3.
    change(next, TextSelection::caret(_selection.start() + int(t.size())));
}

void TextEditingController::backspace() {
    if (!_selection.collapsed()) {
        insert({});
        return;
    }
    const int at = _selection.extent, from = previousPosition(_text, at);
    // At the start of the text there is nothing to erase, so neither the pre-edit nor the
    // listeners are touched.
    if (from == at) return;
    change(QString(_text).remove(from, at - from), TextSelection::caret(from));
}

void TextEditingController::deleteForward() {
    if (!_selection.collapsed()) {
        insert({});
        return;
    }
    const int at = _selection.extent, to = nextPosition(_text, at);
    if (to == at) return;
    change(QString(_text).remove(at, to - at), TextSelection::caret(at));
}

void TextEditingController::moveLeft(bool extend) {
    // Without extend, a selection collapses to its near edge instead of stepping: 2 to 5 becomes 2
    // here and 5 in moveRight().
    if (!extend && !_selection.collapsed()) return setSelection(TextSelection::caret(_selection.start()));
    const int p = previousPosition(_text, _selection.extent);
    // The base stays put and the extent may cross it; start() and end() put the two in order.
    setSelection(extend ? TextSelection{_selection.base, p} : TextSelection::caret(p));
}

void TextEditingController::moveRight(bool extend) {
    if (!extend && !_selection.collapsed()) return setSelection(TextSelection::caret(_selection.end()));
    const int p = nextPosition(_text, _selection.extent);
    setSelection(extend ? TextSelection{_selection.base, p} : TextSelection::caret(p));
}

void TextEditingController::moveHome(bool extend) { setSelection(extend ? TextSelection{_selection.base, 0} : TextSelection::caret(0)); }

void TextEditingController::moveEnd(bool extend) {
    const int n = int(_text.size());
    setSelection(extend ? TextSelection{_selection.base, n} : TextSelection::caret(n));
}

void TextEditingController::selectAll() { setSelection({0, int(_text.size())}); }

}  // namespace ui
