/*
 * Finds the nearest enclosing direction scope, subscribing the asking element to it, with left to
 * right as the fallback, and reads a text's own direction through Qt.
 */
#include "platform/ui/directionality.h"

#include "platform/ui/element.h"

namespace ui {

std::optional<TextDirection> Directionality::maybeOf(BuildContext& context) {
    const Directionality* d = context.dependOnScope<Directionality>();
    if (!d) return std::nullopt;
    return d->direction;
}

TextDirection Directionality::of(BuildContext& context) { return maybeOf(context).value_or(TextDirection::ltr); }

TextDirection directionOf(const QString& text) { return text.isRightToLeft() ? TextDirection::rtl : TextDirection::ltr; }

}  // namespace ui
