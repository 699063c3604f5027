#pragma once
// Geometry of the box model: insets, alignments, corner radii and box constraints, all in
// logical units of the page.
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <algorithm>
#include <limits>

namespace ui {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Insets {
    double left = 0, top = 0, right = 0, bottom = 0;

    static constexpr Insets all(double v) { return {v, v, v, v}; }
    static constexpr Insets symmetric(double horizontal, double vertical) {
        return {horizontal, vertical, horizontal, vertical};
    }
    constexpr double horizontal() const { return left + right; }
    constexpr double vertical() const { return top + bottom; }
    QRectF deflate(const QRectF& r) const { return r.adjusted(left, top, -right, -bottom); }
    QRectF inflate(const QRectF& r) const { return r.adjusted(-left, -top, right, bottom); }
    Insets operator/(double s) const { return {left / s, top / s, right / s, bottom / s}; }
    bool operator==(const Insets&) const = default;
};

// The direction text runs in; start and end edges follow it.
enum class TextDirection { ltr, rtl };

// A point in a box: (-1, -1) is the top left, (0, 0) the centre, (1, 1) the bottom right.
// A directional alignment (topStart() and its kin) reads x from the start edge to the end
// edge, so it mirrors under right-to-left text; resolve() turns it into a plain one.
struct Alignment {
    double x = 0, y = 0;
    bool directional = false;

    static constexpr Alignment topLeft() { return {-1, -1}; }
    static constexpr Alignment topCenter() { return {0, -1}; }
    static constexpr Alignment topRight() { return {1, -1}; }
    static constexpr Alignment centerLeft() { return {-1, 0}; }
    static constexpr Alignment center() { return {0, 0}; }
    static constexpr Alignment centerRight() { return {1, 0}; }
    static constexpr Alignment bottomLeft() { return {-1, 1}; }
    static constexpr Alignment bottomCenter() { return {0, 1}; }
    static constexpr Alignment bottomRight() { return {1, 1}; }
    static constexpr Alignment topStart() { return {-1, -1, true}; }
    static constexpr Alignment centerStart() { return {-1, 0, true}; }
    static constexpr Alignment bottomStart() { return {-1, 1, true}; }
    static constexpr Alignment topEnd() { return {1, -1, true}; }
    static constexpr Alignment centerEnd() { return {1, 0, true}; }
    static constexpr Alignment bottomEnd() { return {1, 1, true}; }
    // The plain alignment for a text direction (a plain one stays as it is).
    Alignment resolve(TextDirection direction) const;

    // The point of this alignment in a box of the given size.
    QPointF within(QSizeF size) const { return {(x + 1) / 2 * size.width(), (y + 1) / 2 * size.height()}; }
    // Where a box of size inner sits inside a box of size outer.
    QPointF inscribe(QSizeF inner, QSizeF outer) const {
        return {(x + 1) / 2 * (outer.width() - inner.width()), (y + 1) / 2 * (outer.height() - inner.height())};
    }
    bool operator==(const Alignment&) const = default;
};

// Corner radii, clockwise from the top left.
struct BorderRadius {
    double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;

    static constexpr BorderRadius all(double r) { return {r, r, r, r}; }
    bool isZero() const { return topLeft <= 0 && topRight <= 0 && bottomRight <= 0 && bottomLeft <= 0; }
    // The rounded rectangle as a path; radii larger than the box are scaled down together.
    QPainterPath path(const QRectF& rect) const;
    // The radii path() draws in rect: none negative, scaled down together where adjacent ones
    // overlap an edge.
    BorderRadius fittedTo(QSizeF size) const;
    // The part of path(rect) above the horizontal line y (the top corners, with the same arcs
    // as path(), so they rasterise to the same coverage) and the part below it (the bottom
    // corners). A line that cuts into the band's own corners is moved to just clear them; one
    // that cuts into the other side's corners gives the whole path.
    QPainterPath pathAbove(const QRectF& rect, double y) const;
    QPainterPath pathBelow(const QRectF& rect, double y) const;
    bool contains(const QRectF& rect, QPointF p) const;
    bool operator==(const BorderRadius&) const = default;
};

// What a parent allows a child's size to be. A size is always within [min, max] on each axis.
struct BoxConstraints {
    double minWidth = 0, maxWidth = kInfinity, minHeight = 0, maxHeight = kInfinity;

    static BoxConstraints tight(QSizeF s) { return {s.width(), s.width(), s.height(), s.height()}; }
    static BoxConstraints loose(QSizeF s) { return {0, s.width(), 0, s.height()}; }
    // Tight on the axes given (a negative value leaves that axis open).
    static BoxConstraints tightFor(double width = -1, double height = -1);
    static BoxConstraints expand() { return {kInfinity, kInfinity, kInfinity, kInfinity}; }

    bool hasBoundedWidth() const { return maxWidth < kInfinity; }
    bool hasBoundedHeight() const { return maxHeight < kInfinity; }
    bool isTight() const { return minWidth >= maxWidth && minHeight >= maxHeight; }
    double constrainWidth(double w) const { return std::clamp(w, minWidth, std::max(minWidth, maxWidth)); }
    double constrainHeight(double h) const { return std::clamp(h, minHeight, std::max(minHeight, maxHeight)); }
    QSizeF constrain(QSizeF s) const { return {constrainWidth(s.width()), constrainHeight(s.height())}; }
    // The size closest to s within the constraints that keeps s's aspect ratio where it can.
    QSizeF constrainKeepingAspect(QSizeF s) const;
    QSizeF biggest() const { return constrain({kInfinity, kInfinity}); }
    QSizeF smallest() const { return {minWidth, minHeight}; }
    BoxConstraints loosen() const { return {0, maxWidth, 0, maxHeight}; }
    BoxConstraints deflate(const Insets& in) const;
    // These constraints kept inside other's (each bound clamped into other's range).
    BoxConstraints enforce(const BoxConstraints& other) const;
    BoxConstraints tighten(double width = -1, double height = -1) const;
    bool operator==(const BoxConstraints&) const = default;
};

}  // namespace ui
