#pragma once
// Text styles. A style's fields are optional: what a style leaves open comes from the
// enclosing DefaultTextStyle (merge), and resolve() fills the rest with the toolkit's
// defaults (Manrope 16, weight 500, white, line height 1.2 is NOT a default: without a height
// the line is the font's own ascent plus descent).
#include "platform/ui/view.h"

#include <QColor>
#include <QFont>
#include <optional>

namespace ui {

// start and end follow the text direction; justify stretches every line that wrapped to the
// full width (the last line and lines ended by a break keep to the start).
enum class TextAlign { start, end, left, right, center, justify };


struct ResolvedTextStyle {
    QString family;  // empty = the bundled family
    double size = 16;
    int weight = 500;
    QColor color = Qt::white;
    double letterSpacing = 0;
    std::optional<double> height;  // line box = size * height
    bool tabular = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const ResolvedTextStyle&) const = default;
    QFont font() const;
};

struct TextStyle {
    std::optional<double> size;
    std::optional<int> weight;
    std::optional<QColor> color;
    std::optional<double> letterSpacing;
    std::optional<double> height;
    std::optional<bool> tabular;
    std::optional<QString> family;
    std::optional<bool> italic;
    std::optional<bool> underline;
    bool operator==(const TextStyle&) const = default;

    // This style with other's set fields on top.
    TextStyle merge(const TextStyle& other) const;
    // The style with defaults for everything left open.
    ResolvedTextStyle resolve() const;
};

// The style texts below it start from (merged into the enclosing one by DefaultTextStyle::merged).
struct DefaultTextStyle {
    Key key;
    TextStyle style;
    ViewPtr child;
    bool updateShouldNotify(const DefaultTextStyle& old) const { return !(style == old.style); }
    // The enclosing style (subscribing), empty when there is none.
    static TextStyle of(BuildContext& context);
    // A scope whose style is the enclosing one merged with style.
    static ViewPtr merged(BuildContext& context, const TextStyle& style, ViewPtr child);
};

}  // namespace ui
