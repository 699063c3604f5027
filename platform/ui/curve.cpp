/*
 * Wraps easing functions so that the call operator clamps progress and handles the ends before the
 * function runs.
 */
#include "platform/ui/curve.h"

#include <algorithm>
#include <cmath>

namespace ui {

double Curve::operator()(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    // Both ends are returned as they are, so a custom function cannot shift them; without a
    // function the curve is linear.
    if (t == 0 || t == 1 || !_fn) return t;
    return _fn(t);
}

Curve Curve::easeOutCubic() {
    return Curve([](double t) {
        const double u = 1 - t;
        // Halfway through, this gives 1 - 0.125 = 0.875.
        return 1 - u * u * u;
    });
}

Curve Curve::easeInCubic() {
    return Curve([](double t) { return t * t * t; });
}

Curve Curve::easeInOut() { return cubicBezier(0.42, 0, 0.58, 1); }

Curve Curve::cubicBezier(double x1, double y1, double x2, double y2) {
    return Curve([=](double t) {
        auto eval = [](double a, double b, double m) {
            return 3 * a * (1 - m) * (1 - m) * m + 3 * b * (1 - m) * m * m + m * m * m;
        };
        // Solve x(m) = t by bisection (x is monotonic for 0 <= x1, x2 <= 1), then read y(m).
        double lo = 0, hi = 1, m = t;
        // Each step halves the interval, and 40 steps bound the loop if the tolerance is not met.
        // For easeInOut at t = 0.5 the first midpoint already fits.
        for (int i = 0; i < 40; ++i) {
            m = (lo + hi) / 2;
            const double x = eval(x1, x2, m);
            if (std::abs(x - t) < 1e-7) break;
            (x < t ? lo : hi) = m;
        }
        return eval(y1, y2, m);
    });
}

}  // namespace ui
