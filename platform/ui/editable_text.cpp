/*
 * Draws and edits one line of text. EditableTextState listens to the caller's controller and to a
 * focus node, and on news from either rebuilds a Focus around the line view, which pushes text,
 * caret, selection and pre-edit into RenderEditableLine. Keys and input method events go the other
 * way: they change the controller, whose listener then reports new text to onChanged, asks for a
 * rebuild and tells the input method. The render box keeps one shaped QTextLayout between passes
 * and drops it when the display data changes.
 */
#include "platform/ui/editable_text.h"

#include "platform/ui/clipboard.h"
#include "platform/ui/focus_manager.h"
#include "platform/ui/focus_view.h"
#include "platform/ui/state.h"
#include "platform/ui/text_input_bridge.h"
#include "platform/ui/view_host.h"

#include <QInputMethodEvent>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace ui {

// ---- render box

void RenderEditableLine::setDisplay(const QString& text, int caret, TextSelection selection, int preStart, int preLength) {
    if (text != _display) {
        _display = text;
        _layout.reset();
        markNeedsLayout();
    }
    // A caret move costs a layout pass too, because the scroll offset is worked out in
    // performLayout. The pre-edit range is baked into the layout's formats, hence the reset.
    if (caret != _caret || !(selection == _selection) || preStart != _preStart || preLength != _preLength) {
        _caret = caret;
        _selection = selection;
        _preStart = preStart;
        _preLength = preLength;
        _layout.reset();
        markNeedsLayout();
    }
}

void RenderEditableLine::setCaret(bool visible, QColor color, QColor selection) {
    // These values do not affect geometry, so a change asks for a repaint and leaves the shaped
    // text alone.
    if (visible == _caretVisible && color == _caretColor && selection == _selectionColor) return;
    _caretVisible = visible;
    _caretColor = color;
    _selectionColor = selection;
    markNeedsPaint();
}

void RenderEditableLine::relayoutText() {
    if (_layout) return;
    _layout = std::make_shared<QTextLayout>(_display, _style.font());
    QTextOption opt;
    opt.setWrapMode(QTextOption::NoWrap);
    _layout->setTextOption(opt);
    if (_preStart >= 0 && _preLength > 0) {
        QTextLayout::FormatRange r;
        r.start = _preStart;
        r.length = _preLength;
        r.format.setFontUnderline(true);
        _layout->setFormats({r});
    }
    _layout->beginLayout();
    QTextLine line = _layout->createLine();
    if (line.isValid()) line.setLineWidth(1e6);
    _layout->endLayout();
    const QFontMetricsF fm(_style.font());
    // A style height is a multiple of the font size, and the glyphs are centred in it. With size
    // 20, height 1.5, ascent 16 and descent 4 the line is 30 high and the baseline sits at (30 -
    // 20) / 2 + 16 = 21.
    _lineHeight = _style.height ? *_style.height * _style.size : fm.height();
    const double glyphs = fm.ascent() + fm.descent();
    _baseline = (_lineHeight - glyphs) / 2 + fm.ascent();
    if (line.isValid()) line.setPosition(QPointF(0, _baseline - line.ascent()));
}

// Takes an index into _display, pre-edit included, and gives x before scrolling; callers subtract
// _scroll themselves.
double RenderEditableLine::xOf(int position) const {
    if (!_layout || _layout->lineCount() == 0) return 0;
    return _layout->lineAt(0).cursorToX(position);
}

void RenderEditableLine::performLayout() {
    relayoutText();
    // With no width limit the box is as wide as its text plus 2, the width of the caret, which
    // would otherwise be clipped at the end.
    const double w = std::isfinite(constraints().maxWidth) ? constraints().maxWidth : xOf(int(_display.size())) + 2;
    setSize({w, _lineHeight});
    // Keep the caret in view.
    const double caret = xOf(_caret), width = size().width() - 2;
    // With a box 102 wide, width is 100: a caret at 250 scrolls to 150, and moving it back to 120
    // scrolls to 120. The clamp then closes the gap a deletion leaves behind the text's end; its
    // inner max keeps the bounds in order for text shorter than the box.
    if (caret - _scroll > width) _scroll = caret - width;
    if (caret - _scroll < 0) _scroll = caret;
    const double natural = xOf(int(_display.size()));
    _scroll = std::clamp(_scroll, 0.0, std::max(0.0, natural - width));
}

QRectF RenderEditableLine::caretRect() const { return QRectF(xOf(_caret) - _scroll, 0, 2, _lineHeight); }

void RenderEditableLine::paint(PaintContext& context, QPointF offset) {
    relayoutText();
    QPainter& p = context.painter();
    p.save();
    p.setClipRect(QRectF(offset, size()), Qt::IntersectClip);
    const QPointF origin = offset - QPointF(_scroll, 0);
    // The selection goes under the glyphs and the caret over them, so the order of these steps
    // matters.
    if (!_selection.collapsed()) {
        const double a = xOf(_selection.start()), b = xOf(_selection.end());
        p.fillRect(QRectF(origin.x() + a, offset.y(), b - a, _lineHeight), _selectionColor);
    }
    p.setPen(_style.color);
    _layout->draw(&p, origin);
    if (_caretVisible) p.fillRect(caretRect().translated(offset), _caretColor);
    p.restore();
}

// ---- state

namespace {

class EditableTextState final : public State<EditableText>, public TextInputClient {
public:
    void onCreate() override {
        listenTo(view().controller);
        adoptNode();
    }
    void onUpdate(const EditableText& old) override {
        // _listener is an id of the old controller, so it is removed there before listenTo
        // overwrites it. The old controller must therefore outlive this update.
        if (old.controller != view().controller) {
            old.controller->removeListener(_listener);
            listenTo(view().controller);
            if (_node->hasFocus()) ViewHost::of(context()).notifyInputMethod(true);
        }
        if (old.focusNode != view().focusNode) {
            releaseNode();
            adoptNode();
        }
    }
    void dispose() override {
        ctl().removeListener(_listener);
        releaseNode();
    }

    ViewPtr build(BuildContext&) override {
        const EditableText& v = view();
        node().setTextInput(!v.readOnly);
        const QString& t = ctl().text();
        // One mask character per UTF-16 unit keeps caret and selection indices valid in the shown
        // string.
        QString shown = v.obscure ? QString(int(t.size()), v.obscuringCharacter) : t;
        TextSelection sel = ctl().selection();
        int caret = sel.extent, preStart = -1, preLen = 0;
        // The pre-edit is spliced in at the caret without touching the controller's text. With
        // "abcd", caret 2, pre-edit "xy" and its cursor 1, the line shows "abxycd", underlines
        // "xy" and puts the caret at 3. The selection collapses, as its indices refer to the text
        // without the insertion.
        if (!ctl().preedit().isEmpty()) {
            preStart = sel.extent;
            preLen = int(ctl().preedit().size());
            shown.insert(preStart, ctl().preedit());
            caret = preStart + ctl().preeditCursor();
            sel = TextSelection::caret(caret);
        }
        const ResolvedTextStyle style = v.style.resolve();
        const bool caretOn = node().hasFocus();
        QColor selection = style.color;
        selection.setAlphaF(selection.alphaF() * 0.3);
        return Focus{.node = &node(), .autofocus = v.autofocus,
                     .onKey = [this](FocusNode&, const KeyEvent& e) { return onKey(e); },
                     .child = EditableLineView{.style = style, .display = shown, .caret = caret, .selection = sel,
                                               .preStart = preStart, .preLength = preLen, .caretVisible = caretOn,
                                               .cursorColor = v.cursorColor.value_or(style.color),
                                               .selectionColor = v.selectionColor.value_or(selection)}};
    }

    // ---- input method
    QVariant inputMethodQuery(Qt::InputMethodQuery q) const override {
        const EditableText& v = view();
        switch (q) {
        case Qt::ImEnabled: return !v.readOnly;
        case Qt::ImHints: {
            Qt::InputMethodHints h = Qt::ImhNoPredictiveText;
            if (v.obscure) h |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase;
            return int(h);
        }
        // The caret's rectangle is in the line's own coordinates, so it is mapped out through the
        // box's transform.
        case Qt::ImCursorRectangle: {
            RenderBox* b = const_cast<EditableTextState*>(this)->context().renderBox();
            auto* line = dynamic_cast<RenderEditableLine*>(b);
            return line ? line->transformTo().mapRect(line->caretRect()) : QRectF();
        }
        case Qt::ImSurroundingText: return v.obscure ? QString() : ctl().text();
        case Qt::ImCursorPosition: return ctl().selection().extent;
        case Qt::ImAnchorPosition: return ctl().selection().base;
        case Qt::ImCurrentSelection: return v.obscure ? QString() : ctl().selectedText();
        case Qt::ImEnterKeyType:
            switch (v.action) {
            case TextInputAction::next: return int(Qt::EnterKeyNext);
            case TextInputAction::search: return int(Qt::EnterKeySearch);
            case TextInputAction::go: return int(Qt::EnterKeyGo);
            case TextInputAction::send: return int(Qt::EnterKeySend);
            case TextInputAction::done: return int(Qt::EnterKeyDone);
            }
            return int(Qt::EnterKeyDone);
        default: return {};
        }
    }
    void inputMethodEvent(const QInputMethodEvent& e) override {
        if (view().readOnly) return;
        // The commit is applied before the new pre-edit is stored, since the pre-edit is shown at
        // the caret the commit leaves. The replacement start is relative to the caret: at caret 5,
        // start -3 and length 3 select 2 to 5, which insert then replaces. An empty commit with a
        // length deletes.
        if (!e.commitString().isEmpty() || e.replacementLength() > 0) {
            if (e.replacementLength() > 0) {
                const int at = ctl().selection().extent + e.replacementStart();
                ctl().setSelection({at, at + e.replacementLength()});
            }
            ctl().insert(e.commitString());
        }
        // Without a cursor attribute the caret stands at the end of the pre-edit. setPreedit runs
        // for an empty string as well, which ends the composition.
        int cursor = int(e.preeditString().size());
        for (const auto& a : e.attributes())
            if (a.type == QInputMethodEvent::Cursor) cursor = a.start;
        ctl().setPreedit(e.preeditString(), cursor);
    }

private:
    struct EditableLineView {
        Key key;
        ResolvedTextStyle style;
        QString display;
        int caret = 0;
        TextSelection selection;
        int preStart = -1, preLength = 0;
        bool caretVisible = false;
        QColor cursorColor, selectionColor;
        using Box = RenderEditableLine;
        void update(RenderEditableLine& b) const {
            b.setStyle(style);
            b.setDisplay(display, caret, selection, preStart, preLength);
            b.setCaret(caretVisible, cursorColor, selectionColor);
        }
    };

    // One listener for every controller the field is given: a swapped controller keeps the
    // changed callback and the input method's updates.
    void listenTo(TextEditingController* c) {
        // Seeding _lastText keeps a controller swap from counting as an edit. Later the comparison
        // filters out caret and selection moves, which notify too but are no change of text.
        _lastText = c->text();
        _listener = c->addListener([this] {
            if (ctl().text() != _lastText) {
                // Stored before the callback, so that a callback which edits the controller is
                // compared against the text just reported.
                _lastText = ctl().text();
                if (view().onChanged) view().onChanged(_lastText);
            }
            setState();
            if (_node->hasFocus()) ViewHost::of(context()).notifyInputMethod(true);
        });
    }
    void adoptNode() {
        if (view().focusNode) {
            _node = view().focusNode;
        } else {
            // Made on first need and kept, so a field that loses a caller's node goes back to the
            // same own node.
            if (!_own) _own = std::make_unique<FocusNode>(QStringLiteral("text"));
            _node = _own.get();
        }
        textinput::registerClient(_node, this);
        _nodeListener = _node->addListener([this] { setState(); });
    }
    void releaseNode() {
        if (!_node) return;
        _node->removeListener(_nodeListener);
        // A caller's node that no other field took is a plain node again: the arrows move the
        // focus from it.
        if (textinput::clientOf(_node) == this) _node->setTextInput(false);
        textinput::unregisterClient(_node, this);
        _node = nullptr;
    }
    TextEditingController& ctl() const { return *view().controller; }
    FocusNode& node() { return *_node; }
    const FocusNode& node() const { return *_node; }

    KeyResult onKey(const KeyEvent& e) {
        if (!e.isPress()) return KeyResult::ignored;
        const EditableText& v = view();
        const bool shift = e.modifiers.shift, ctrl = e.modifiers.control;
        switch (e.key) {
        case LogicalKey::arrowLeft: ctl().moveLeft(shift); return KeyResult::handled;
        case LogicalKey::arrowRight: ctl().moveRight(shift); return KeyResult::handled;
        case LogicalKey::home: ctl().moveHome(shift); return KeyResult::handled;
        case LogicalKey::end: ctl().moveEnd(shift); return KeyResult::handled;
        case LogicalKey::backspace:
            if (!v.readOnly) ctl().backspace();
            return KeyResult::handled;
        case LogicalKey::del:
            if (!v.readOnly) ctl().deleteForward();
            return KeyResult::handled;
        case LogicalKey::enter:
        case LogicalKey::numpadEnter: {
            // A copy, because onSubmitted may clear the controller while it still reads its
            // argument.
            const QString text = ctl().text();
            if (v.onSubmitted) v.onSubmitted(text);
            if (v.action == TextInputAction::next) node().nextFocus();
            return KeyResult::handled;
        }
        default: break;
        }
        // Control with Alt is left to the typed text below, as AltGr arrives that way on Windows.
        if (ctrl && !e.modifiers.alt) {
            // The key code comes first because the text of a Control chord may be a control
            // character rather than the letter.
            const QChar c = e.qtKey ? QChar(e.qtKey).toLower() : (e.text.isEmpty() ? QChar() : e.text.front().toLower());
            if (c == 'a') return ctl().selectAll(), KeyResult::handled;
            if (c == 'c') {
                if (!v.obscure && !ctl().selection().collapsed()) clipboard::setText(ctl().selectedText());
                return KeyResult::handled;
            }
            if (c == 'x') {
                if (!v.obscure && !v.readOnly && !ctl().selection().collapsed()) {
                    clipboard::setText(ctl().selectedText());
                    ctl().insert({});
                }
                return KeyResult::handled;
            }
            if (c == 'v') {
                // Line breaks are dropped, not turned into spaces: "a" and "b" on two lines paste
                // as "ab".
                if (!v.readOnly) ctl().insert(clipboard::text().remove('\n').remove('\r'));
                return KeyResult::handled;
            }
            return KeyResult::ignored;
        }
        if (!e.text.isEmpty() && e.text.front().isPrint()) {
            if (!v.readOnly) ctl().insert(e.text);
            return KeyResult::handled;
        }
        return KeyResult::ignored;
    }

    std::unique_ptr<FocusNode> _own;
    FocusNode* _node = nullptr;
    ListenerId _listener = 0, _nodeListener = 0;
    QString _lastText;
};

}  // namespace

std::unique_ptr<StateBase> EditableText::createState() const { return std::make_unique<EditableTextState>(); }

}  // namespace ui
