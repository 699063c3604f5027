#pragma once
// Easing curves: maps progress t in [0, 1] to eased progress (0 -> 0, 1 -> 1).
#include <functional>

namespace ui {

class Curve {
public:
    Curve() = default;  // linear
    explicit Curve(std::function<double(double)> fn) : _fn(std::move(fn)) {}
    double operator()(double t) const;
    double transform(double t) const { return (*this)(t); }

    static Curve linear() { return Curve(); }
    // 1 - (1 - t)^3: fast start, gentle stop.
    static Curve easeOutCubic();
    static Curve easeInCubic();
    static Curve easeInOut();  // cubic Bézier (0.42, 0, 0.58, 1)
    // A cubic Bézier from (0, 0) to (1, 1) with control points (x1, y1) and (x2, y2), as in CSS.
    static Curve cubicBezier(double x1, double y1, double x2, double y2);

private:
    std::function<double(double)> _fn;
};

}  // namespace ui
