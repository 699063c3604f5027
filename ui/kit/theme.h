#pragma once
// The kit's palette, its two colour functions and the text-style factory.
//
//   ui::Text{.text = kit::tr("exit_title"), .style = kit::t(44, {.height = 1.1, .w = 800})}
//   DecoratedBox{.decoration = {.color = C::b(0.84)}}
#include "platform/ui/fonts.h"
#include "platform/ui/text_style.h"

#include <QColor>
#include <algorithm>
#include <optional>

class C {
public:
    // The background 0xFF0A0C10 at an opacity (0..1).
    static QColor b(double opacity) { return withAlpha(bg, opacity); }
    // White at an opacity (0..1).
    static QColor w(double opacity) { return withAlpha(QColor(255, 255, 255), opacity); }

    // The background, and the content colour on a highlighted (white) face.
    static inline const QColor bg = QColor::fromRgba(0xFF0A0C10);
    static inline const QColor accent = QColor::fromRgba(0xFF2E7BFF);
    // The light accent: toggled borders, tracks and the lock icon.
    static inline const QColor accentLight = QColor::fromRgba(0xFF8FB8FF);
    // Panel and chip fill.
    static inline const QColor panel = QColor::fromRgba(0xFF1A1E27);
    // The face of dialogs, sheets and toasts.
    static inline const QColor surface = QColor::fromRgba(0xFF12151C);
    static inline const QColor secondary = QColor::fromRgba(0xFFC4C8D0);
    // Muted text and icons.
    static inline const QColor muted = QColor::fromRgba(0xFF8C929E);
    // Value text on a highlighted face.
    static inline const QColor valueOnLight = QColor::fromRgba(0xFF4A505C);
    static inline const QColor radioIdle = QColor::fromRgba(0xFF5E6470);
    static inline const QColor liveRed = QColor::fromRgba(0xFFE0212F);

private:
    static QColor withAlpha(QColor c, double opacity) {
        c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
        return c;
    }
};

namespace kit {

struct TextOptions {
    QColor color = Qt::white;
    std::optional<double> height;   // line height as a multiple of the size
    std::optional<double> spacing;  // letter spacing as a fraction of the size
    bool tabular = false;
    int w = 600;  // weight
};

// A text style in the kit's family at a size.
inline ui::TextStyle t(double size, const TextOptions& o = {}) {
    ui::TextStyle s;
    s.family = ui::fonts::kFamily;
    s.size = size;
    s.weight = o.w;
    s.color = o.color;
    if (o.spacing) s.letterSpacing = *o.spacing * size;
    s.height = o.height;
    s.tabular = o.tabular;
    return s;
}

}  // namespace kit
