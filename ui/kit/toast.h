#pragma once
// The bottom toast: one at a time, for 4 s. A new toast replaces the one on screen at once and
// stays its own full 4 s. It ignores the pointer, so taps reach the screen below.
#include "platform/ui/overlay.h"
#include "platform/ui/view.h"

#include <QString>

namespace kit {

// Shows a toast in the overlay above the context: the title, and the text below it when not
// empty.
void showToast(ui::BuildContext& context, const QString& title, const QString& text = {});
// Takes the toast on screen away at once (a dialog that opens hides it: it would stand under
// the dialog's barrier, speaking of what came before).
void hideToast();

namespace detail {
// The toast on screen (null when none).
ui::OverlayEntryPtr currentToast();
inline constexpr double kToastWidth = 720, kToastBottom = 64;
}  // namespace detail

}  // namespace kit
