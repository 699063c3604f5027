#pragma once
// Tweens: values between a begin and an end at a progress t (0..1), for numbers, colours,
// offsets, sizes and decorations.
#include "platform/ui/decoration.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>

namespace ui {

double lerp(double a, double b, double t);
QColor lerp(const QColor& a, const QColor& b, double t);
QPointF lerp(QPointF a, QPointF b, double t);
QSizeF lerp(QSizeF a, QSizeF b, double t);
Insets lerp(const Insets& a, const Insets& b, double t);
BorderRadius lerp(const BorderRadius& a, const BorderRadius& b, double t);
// Colour, border, radius and shadows are interpolated; a gradient or shape switches halfway.
BoxDecoration lerp(const BoxDecoration& a, const BoxDecoration& b, double t);

template <typename T>
struct Tween {
    T begin{};
    T end{};
    T at(double t) const { return lerp(begin, end, t); }
};

}  // namespace ui
