#pragma once
// The on-screen keyboard of televisions. A text field (V2Field) or the search field (V2Search)
// on a television never opens the platform's text input: it opens this keyboard as a modal
// panel, driven with the remote's arrows, OK and Back, which also takes typing and erasing from
// a hardware keyboard. It edits a copy of the field's text and hands the result back when it
// closes: OK confirms, Back keeps the edits without submitting.
//
//   auto shown = tv_keyboard::appKeyboardForField(context, controller, submit, label, {.action = next});
//   co_await shown;
#include "platform/ui/editable_text.h"
#include "platform/ui/state.h"
#include "platform/ui/text_editing_controller.h"
#include "platform/ui/view.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

// What the keyboard gives back: the edited text, and whether it was closed with OK.
struct AppKeyboardResult {
    QString text;
    bool confirmed = false;
};

struct AppKeyboard {
    ui::Key key;
    QString label;  // shown above the text; empty for none
    QString text;   // the starting text
    bool obscure = false;
    bool numeric = false;  // the digit pad instead of the text layouts
    // Receives the result once, when the keyboard closes.
    std::function<void(const AppKeyboardResult&)> onClose;

    std::unique_ptr<ui::StateBase> createState() const;
};

namespace tv_keyboard {

struct FieldOptions {
    ui::TextInputAction action = ui::TextInputAction::done;
    bool numeric = false;
    bool obscure = false;
    std::function<void(const QString&)> onChanged;
};

// Opens the keyboard for a field and applies its result: a changed text goes into the
// controller (caret at the end) and to onChanged, for Back as for OK; OK then submits, or
// moves the focus on when the field's action is next. A request within 400 ms after the
// keyboard closed is ignored (the OK that closed it must not reopen it through the field).
QCoro::Task<void> appKeyboardForField(ui::BuildContext& context, ui::TextEditingController& controller,
                                      std::function<void(const QString&)> onSubmitted, QString label, FieldOptions options = {});
// Opens the keyboard as a modal dialog; completes with its result (none when it was closed
// from outside).
QCoro::Task<std::optional<AppKeyboardResult>> showAppKeyboard(ui::BuildContext& context, QString text, bool numeric, bool obscure,
                                                              QString label);
// Whether the page uses the on-screen keyboard: its television flag.
bool usesAppKeyboard(ui::BuildContext& context);
// Makes the kit's fields open this keyboard on a television.
void install();

inline constexpr std::chrono::milliseconds kReopenGuard{400};

namespace detail {

enum class Layer { letters, symbols, accents };

// The character rows of a mode and layer, top to bottom.
QStringList charRows(bool numeric, Layer layer);
// The grid's width in cells: 10 for the text layouts, 3 for the digit pad.
inline int columns(bool numeric) { return numeric ? 3 : 10; }
// Where key i of a row of spans lies on the grid, in cells: [start, end).
std::pair<double, double> span(const std::vector<int>& spans, int cols, int i);
// The key of a row nearest to a column: 0 inside a key, the distance to its start left of it,
// the distance past its end (plus 0.001) right of it; the leftmost on equal distances.
int nearest(const std::vector<int>& spans, int cols, double column);
// The monotonic time the keyboard last closed (none before the first close).
std::optional<std::chrono::milliseconds>& closedAt();
// The text without its last whole character (a surrogate pair goes together).
QString withoutLast(const QString& text);

}  // namespace detail

}  // namespace tv_keyboard
