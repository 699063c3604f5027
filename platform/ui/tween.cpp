/*
 * Interpolates numbers component by component and builds the compound types on that, up to whole
 * box decorations. The decoration overload pairs up optional colours and shadow lists of different
 * lengths by inventing a transparent partner for whatever one side lacks.
 */
#include "platform/ui/tween.h"

#include <algorithm>

namespace ui {

// t is not clamped, so values outside 0 to 1 extrapolate: from 0 to 10 at 1.2 gives 12.
double lerp(double a, double b, double t) { return a + (b - a) * t; }

QColor lerp(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(lerp(a.redF(), b.redF(), t)), float(lerp(a.greenF(), b.greenF(), t)),
                            float(lerp(a.blueF(), b.blueF(), t)), float(lerp(a.alphaF(), b.alphaF(), t)));
}

QPointF lerp(QPointF a, QPointF b, double t) { return a + (b - a) * t; }
QSizeF lerp(QSizeF a, QSizeF b, double t) { return a + (b - a) * t; }

Insets lerp(const Insets& a, const Insets& b, double t) {
    return {lerp(a.left, b.left, t), lerp(a.top, b.top, t), lerp(a.right, b.right, t), lerp(a.bottom, b.bottom, t)};
}

BorderRadius lerp(const BorderRadius& a, const BorderRadius& b, double t) {
    return {lerp(a.topLeft, b.topLeft, t), lerp(a.topRight, b.topRight, t), lerp(a.bottomRight, b.bottomRight, t),
            lerp(a.bottomLeft, b.bottomLeft, t)};
}

BoxDecoration lerp(const BoxDecoration& a, const BoxDecoration& b, double t) {
    // Returning the ends unchanged keeps an unset colour unset there and stops overshoot from
    // extrapolating a decoration.
    if (t <= 0) return a;
    if (t >= 1) return b;
    BoxDecoration d = t < 0.5 ? a : b;
    const QColor ca = a.color.value_or(QColor(0, 0, 0, 0)), cb = b.color.value_or(QColor(0, 0, 0, 0));
    // A missing colour borrows the other side's RGB at zero alpha, so red to none is
    // half-transparent red at 0.5 rather than a darkened one.
    if (a.color || b.color) d.color = lerp(a.color.value_or(QColor(cb.red(), cb.green(), cb.blue(), 0)),
                                           b.color.value_or(QColor(ca.red(), ca.green(), ca.blue(), 0)), t);
    d.border = {lerp(a.border.width, b.border.width, t), lerp(a.border.color, b.border.color, t)};
    d.radius = lerp(a.radius, b.radius, t);
    d.shadows.clear();
    const std::size_t n = std::max(a.shadows.size(), b.shadows.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Going from one shadow to three yields three; the extra two grow from zero offset, blur
        // and spread.
        BoxShadow sa = i < a.shadows.size() ? a.shadows[i] : BoxShadow{QColor(0, 0, 0, 0), {}, 0, 0};
        BoxShadow sb = i < b.shadows.size() ? b.shadows[i] : BoxShadow{QColor(0, 0, 0, 0), {}, 0, 0};
        // Index i is below the longer length, so at most one side is missing and the other can
        // lend its colour.
        if (i >= a.shadows.size()) sa.color = QColor(sb.color.red(), sb.color.green(), sb.color.blue(), 0);
        if (i >= b.shadows.size()) sb.color = QColor(sa.color.red(), sa.color.green(), sa.color.blue(), 0);
        d.shadows.push_back({lerp(sa.color, sb.color, t), lerp(sa.offset, sb.offset, t), lerp(sa.blur, sb.blur, t),
                             lerp(sa.spread, sb.spread, t)});
    }
    return d;
}

}  // namespace ui
