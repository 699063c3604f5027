#pragma once
// A single-line editable text. It edits a TextEditingController (owned by the caller) while
// its focus node has focus: left and right move the caret (with Shift they select), Home and
// End jump, Backspace and Delete erase a whole character, Enter submits (input action next
// moves the focus on), typed text and the input method's commits are inserted, the pre-edit
// is shown underlined at the caret. Up and down are left alone (they leave the field). Read-only
// fields show the text and caret but do not change it. Obscured fields show one "•" per
// character, ask the platform for hidden, sensitive input and refuse copy and cut.
// The text scrolls horizontally to keep the caret in view.
#include "platform/ui/focus_node.h"
#include "platform/ui/text_editing_controller.h"
#include "platform/ui/text_style.h"
#include "platform/ui/view.h"

#include <QColor>
#include <functional>
#include <optional>

class QTextLayout;

namespace ui {

enum class TextInputAction { done, next, search, go, send };

class RenderEditableLine final : public RenderBox {
public:
    void setStyle(const ResolvedTextStyle& s) { setLayoutValue(_style, s); }
    void setDisplay(const QString& text, int caret, TextSelection selection, int preeditStart, int preeditLength);
    void setCaret(bool visible, QColor color, QColor selection);
    QString text() const override { return _display; }
    std::optional<double> baseline() const override { return _baseline; }
    // The caret's rectangle in the box.
    QRectF caretRect() const;
    double scrollX() const { return _scroll; }
    void paint(PaintContext& context, QPointF offset) override;
    bool hitTestSelf(QPointF) const override { return true; }

protected:
    void performLayout() override;

private:
    double xOf(int position) const;
    void relayoutText();
    ResolvedTextStyle _style;
    QString _display;
    int _caret = 0, _preStart = -1, _preLength = 0;
    TextSelection _selection;
    bool _caretVisible = false;
    QColor _caretColor, _selectionColor;
    std::shared_ptr<QTextLayout> _layout;
    double _baseline = 0, _lineHeight = 0, _scroll = 0;
};

struct EditableText {
    Key key;
    TextEditingController* controller = nullptr;  // required, owned by the caller
    FocusNode* focusNode = nullptr;               // null: the field's own
    TextStyle style;
    // None: the text's colour for the caret, and that colour at 30 % for the selection (the
    // application's kit gives its accent).
    std::optional<QColor> cursorColor;
    std::optional<QColor> selectionColor;
    bool obscure = false;
    QChar obscuringCharacter = QChar(0x2022);
    bool readOnly = false;
    bool autofocus = false;
    TextInputAction action = TextInputAction::done;
    std::function<void(const QString&)> onChanged;
    std::function<void(const QString&)> onSubmitted;
    std::unique_ptr<StateBase> createState() const;
};

}  // namespace ui
