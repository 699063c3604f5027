#pragma once
// What the screens of the session's gate phases (boot, entry, issue) share: the guard that
// keeps a phase screen from being popped, the step texts with emphasised placeholders, the
// numbered step and leaving the program without a question.
#include "platform/ui/text.h"
#include "platform/ui/view.h"

#include <QString>
#include <functional>
#include <map>
#include <vector>

namespace gate {

// The screen refuses to be popped; each back request runs onBack instead.
ui::ViewPtr phaseGuard(std::function<void()> onBack, ui::ViewPtr child);
// The exit question (kit::askExitApp) above the context, started without waiting.
void askExit(ui::BuildContext& context);

// A number in a disc beside a text (spans, so that parts may be emphasised).
ui::ViewPtr numberedStep(int number, std::vector<ui::TextSpan> spans, const ui::TextStyle& style);

// The upper-case MAC as the device shows it.
QString macShown(const QString& mac);
// The device key, or "—" when there is none.
QString keyShown(const QString& key);

namespace detail {
// The text split at its "{name}" placeholders (word characters between braces): plain spans
// around emphasised spans holding values[name], or the placeholder itself when values has no
// such name. Empty stretches give no span.
std::vector<ui::TextSpan> rich(const QString& text, const std::map<QString, QString>& values, const ui::TextStyle& emphasis);
// Asks the platform to quit the program, without a question.
void exitApp();
}  // namespace detail

}  // namespace gate
