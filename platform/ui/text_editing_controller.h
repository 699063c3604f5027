#pragma once
// The editing model of a single-line text field: the text, the selection (base and extent, in
// UTF-16 code units, as QString counts them), the input method's pre-edit text, and the edits.
// Moving and erasing never split a surrogate pair: a character outside the basic plane is
// stepped over and erased whole.
#include "platform/ui/listenable.h"

#include <QString>
#include <algorithm>

namespace ui {

struct TextSelection {
    int base = 0;
    int extent = 0;
    int start() const { return std::min(base, extent); }
    int end() const { return std::max(base, extent); }
    bool collapsed() const { return base == extent; }
    bool operator==(const TextSelection&) const = default;
    static TextSelection caret(int at) { return {at, at}; }
};

class TextEditingController : public ChangeNotifier {
public:
    explicit TextEditingController(QString text = {});

    const QString& text() const { return _text; }
    // Replaces the text and puts the caret at its end.
    void setText(const QString& text);
    const TextSelection& selection() const { return _selection; }
    void setSelection(TextSelection s);
    QString selectedText() const;
    // The input method's uncommitted text, shown at the caret.
    const QString& preedit() const { return _preedit; }
    int preeditCursor() const { return _preeditCursor; }
    void setPreedit(const QString& text, int cursor);
    void clear() { setText({}); }

    // ---- edits (each notifies once)
    // Replaces the selection by text (the pre-edit ends).
    void insert(const QString& text);
    // Erases the selection, or the character before the caret.
    void backspace();
    // Erases the selection, or the character after the caret.
    void deleteForward();
    // Moves the caret one character (extend: grows the selection instead).
    void moveLeft(bool extend = false);
    void moveRight(bool extend = false);
    void moveHome(bool extend = false);
    void moveEnd(bool extend = false);
    void selectAll();

    // The position one character before / after (surrogate pairs count as one character).
    static int previousPosition(const QString& text, int at);
    static int nextPosition(const QString& text, int at);

private:
    void change(QString text, TextSelection s);
    QString _text;
    TextSelection _selection;
    QString _preedit;
    int _preeditCursor = 0;
};

}  // namespace ui
