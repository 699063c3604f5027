/*
 * Works out the box model's derived values: alignments for a text direction, corner radii that fit
 * their box, rounded outlines and size constraints. The outlines all start from the fitted radii,
 * so a whole path and its upper and lower bands agree on the corners. The constraint methods
 * change nothing in place; each returns a new value.
 */
#include "platform/ui/geometry.h"

namespace ui {

Alignment Alignment::resolve(TextDirection direction) const {
    if (!directional) return *this;
    // Under right-to-left text topStart(), with x = -1, becomes x = 1, the top right. The result
    // is marked plain, so resolving it again does not mirror it back.
    return {direction == TextDirection::rtl ? -x : x, y, false};
}

// Radii of 30 in a 100 by 40 box fit the width (60 of 100) but not the height (60 of 40), so f is
// 40 / 60 and each radius becomes 20.
BorderRadius BorderRadius::fittedTo(QSizeF size) const {
    BorderRadius r{std::max(0.0, topLeft), std::max(0.0, topRight), std::max(0.0, bottomRight), std::max(0.0, bottomLeft)};
    // Scale every radius down by the same factor when adjacent radii overlap an edge.
    double f = 1;
    auto fit = [&f](double edge, double a, double b) {
        if (a + b > edge && a + b > 0) f = std::min(f, edge / (a + b));
    };
    fit(size.width(), r.topLeft, r.topRight);
    fit(size.width(), r.bottomLeft, r.bottomRight);
    fit(size.height(), r.topLeft, r.bottomLeft);
    fit(size.height(), r.topRight, r.bottomRight);
    return {r.topLeft * f, r.topRight * f, r.bottomRight * f, r.bottomLeft * f};
}

// The corner arcs are drawn by these two alone, so that the whole path and its bands share
// every curve exactly.
namespace {
// Qt counts angles counter-clockwise, so the sweep of -90 runs clockwise, the way the outlines are
// drawn. A zero radius adds no arc, and the straight edges then meet in a square corner.
void topRightArc(QPainterPath& p, double r, double t, double tr) {
    if (tr > 0) p.arcTo(QRectF(r - 2 * tr, t, 2 * tr, 2 * tr), 90, -90);
}
void bottomRightArc(QPainterPath& p, double r, double b, double br) {
    if (br > 0) p.arcTo(QRectF(r - 2 * br, b - 2 * br, 2 * br, 2 * br), 0, -90);
}
void bottomLeftArc(QPainterPath& p, double l, double b, double bl) {
    if (bl > 0) p.arcTo(QRectF(l, b - 2 * bl, 2 * bl, 2 * bl), 270, -90);
}
void topLeftArc(QPainterPath& p, double l, double t, double tl) {
    if (tl > 0) p.arcTo(QRectF(l, t, 2 * tl, 2 * tl), 180, -90);
}
}  // namespace

QPainterPath BorderRadius::path(const QRectF& rect) const {
    QPainterPath p;
    if (isZero()) {
        p.addRect(rect);
        return p;
    }
    const BorderRadius f = fittedTo(rect.size());
    const double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    p.moveTo(l + f.topLeft, t);
    p.lineTo(r - f.topRight, t);
    topRightArc(p, r, t, f.topRight);
    p.lineTo(r, b - f.bottomRight);
    bottomRightArc(p, r, b, f.bottomRight);
    p.lineTo(l + f.bottomLeft, b);
    bottomLeftArc(p, l, b, f.bottomLeft);
    p.lineTo(l, t + f.topLeft);
    topLeftArc(p, l, t, f.topLeft);
    p.closeSubpath();
    return p;
}

// In a 100 by 100 box at the origin with radii of 20, y = 10 moves the cut down to 20 to clear the
// top arcs, while y = 90 passes 80, where the bottom arcs begin, and gives the whole path.
QPainterPath BorderRadius::pathAbove(const QRectF& rect, double y) const {
    const BorderRadius f = fittedTo(rect.size());
    const double l = rect.left(), t = rect.top(), r = rect.right();
    const double cut = std::max({y, t + f.topLeft, t + f.topRight});
    if (cut > rect.bottom() - std::max(f.bottomLeft, f.bottomRight)) return path(rect);
    QPainterPath p;
    p.moveTo(l + f.topLeft, t);
    p.lineTo(r - f.topRight, t);
    topRightArc(p, r, t, f.topRight);
    p.lineTo(r, cut);
    p.lineTo(l, cut);
    p.lineTo(l, t + f.topLeft);
    topLeftArc(p, l, t, f.topLeft);
    p.closeSubpath();
    return p;
}

QPainterPath BorderRadius::pathBelow(const QRectF& rect, double y) const {
    const BorderRadius f = fittedTo(rect.size());
    const double l = rect.left(), r = rect.right(), b = rect.bottom();
    // The mirror of pathAbove(): in the same box y = 95 moves the cut up to 80, and y = 10 lies
    // within the top corners and gives the whole path.
    const double cut = std::min({y, b - f.bottomLeft, b - f.bottomRight});
    if (cut < rect.top() + std::max(f.topLeft, f.topRight)) return path(rect);
    QPainterPath p;
    p.moveTo(l, cut);
    p.lineTo(r, cut);
    p.lineTo(r, b - f.bottomRight);
    bottomRightArc(p, r, b, f.bottomRight);
    p.lineTo(l + f.bottomLeft, b);
    bottomLeftArc(p, l, b, f.bottomLeft);
    p.closeSubpath();
    return p;
}

bool BorderRadius::contains(const QRectF& rect, QPointF pt) const {
    // The plain rectangle test comes first, so a path is built only for points inside the box with
    // rounded corners.
    if (!rect.contains(pt)) return false;
    if (isZero()) return true;
    return path(rect).contains(pt);
}

BoxConstraints BoxConstraints::tightFor(double width, double height) {
    BoxConstraints c;
    if (width >= 0) c.minWidth = c.maxWidth = width;
    if (height >= 0) c.minHeight = c.maxHeight = height;
    return c;
}

QSizeF BoxConstraints::constrainKeepingAspect(QSizeF s) const {
    if (isTight()) return smallest();
    double w = s.width(), h = s.height();
    // An empty size has no usable ratio, and dividing by its height could divide by zero.
    if (w <= 0 || h <= 0) return constrain(s);
    const double aspect = w / h;
    // Each step fixes one side and derives the other: 200 by 100 under a maximum of 100 by 100
    // becomes 100 by 50. The minimums come after the maximums and may push a side past its maximum
    // again; the last constrain() then clamps it and gives up the ratio.
    if (w > maxWidth) w = maxWidth, h = w / aspect;
    if (h > maxHeight) h = maxHeight, w = h * aspect;
    if (w < minWidth) w = minWidth, h = w / aspect;
    if (h < minHeight) h = minHeight, w = h * aspect;
    return constrain({w, h});
}

BoxConstraints BoxConstraints::deflate(const Insets& in) const {
    const double dw = in.horizontal(), dh = in.vertical();
    // Insets wider than the box must not give negative bounds: 50..100 less 60 is 0..40, and less
    // 120 is 0..0. An infinite maximum stays infinite.
    const double minW = std::max(0.0, minWidth - dw), minH = std::max(0.0, minHeight - dh);
    return {minW, std::max(minW, maxWidth - dw), minH, std::max(minH, maxHeight - dh)};
}

// A range of 10..60 kept inside 50..80 becomes 50..60. The other's minimum must not exceed its
// maximum, as std::clamp requires.
BoxConstraints BoxConstraints::enforce(const BoxConstraints& o) const {
    return {std::clamp(minWidth, o.minWidth, o.maxWidth), std::clamp(maxWidth, o.minWidth, o.maxWidth),
            std::clamp(minHeight, o.minHeight, o.maxHeight), std::clamp(maxHeight, o.minHeight, o.maxHeight)};
}

BoxConstraints BoxConstraints::tighten(double width, double height) const {
    BoxConstraints c = *this;
    // The wanted size is clamped first, so 200 under 0..120 gives a tight 120. A negative value
    // leaves the axis as it was.
    if (width >= 0) c.minWidth = c.maxWidth = constrainWidth(width);
    if (height >= 0) c.minHeight = c.maxHeight = constrainHeight(height);
    return c;
}

}  // namespace ui
