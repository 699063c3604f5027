#pragma once
// The text direction of a subtree. Rows run from the start edge, columns put start-aligned
// children at the start edge, directional alignments and text alignment (start, end) follow
// it. Texts without a direction of their own and without this scope above them take the
// direction of their first strong character.
//
//   ui::Directionality{.direction = ui::TextDirection::rtl, .child = page}
#include "platform/ui/view.h"

#include <optional>

namespace ui {

struct Directionality {
    Key key;
    TextDirection direction = TextDirection::ltr;
    ViewPtr child;
    bool updateShouldNotify(const Directionality& old) const { return direction != old.direction; }
    // The enclosing direction (subscribing), left to right when there is none.
    static TextDirection of(BuildContext& context);
    static std::optional<TextDirection> maybeOf(BuildContext& context);
};

// The direction of a text by its first strong character (left to right without one).
TextDirection directionOf(const QString& text);

}  // namespace ui
