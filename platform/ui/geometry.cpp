#include "platform/ui/geometry.h"

namespace ui {

Alignment Alignment::resolve(TextDirection direction) const {
    if (!directional) return *this;
    return {direction == TextDirection::rtl ? -x : x, y, false};
}

QPainterPath BorderRadius::path(const QRectF& rect) const {
    QPainterPath p;
    if (isZero()) {
        p.addRect(rect);
        return p;
    }
    double tl = std::max(0.0, topLeft), tr = std::max(0.0, topRight);
    double br = std::max(0.0, bottomRight), bl = std::max(0.0, bottomLeft);
    // Scale every radius down by the same factor when adjacent radii overlap an edge.
    double f = 1;
    auto fit = [&f](double edge, double a, double b) {
        if (a + b > edge && a + b > 0) f = std::min(f, edge / (a + b));
    };
    fit(rect.width(), tl, tr);
    fit(rect.width(), bl, br);
    fit(rect.height(), tl, bl);
    fit(rect.height(), tr, br);
    tl *= f, tr *= f, br *= f, bl *= f;
    const double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    p.moveTo(l + tl, t);
    p.lineTo(r - tr, t);
    if (tr > 0) p.arcTo(QRectF(r - 2 * tr, t, 2 * tr, 2 * tr), 90, -90);
    p.lineTo(r, b - br);
    if (br > 0) p.arcTo(QRectF(r - 2 * br, b - 2 * br, 2 * br, 2 * br), 0, -90);
    p.lineTo(l + bl, b);
    if (bl > 0) p.arcTo(QRectF(l, b - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    p.lineTo(l, t + tl);
    if (tl > 0) p.arcTo(QRectF(l, t, 2 * tl, 2 * tl), 180, -90);
    p.closeSubpath();
    return p;
}

bool BorderRadius::contains(const QRectF& rect, QPointF pt) const {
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
    if (w <= 0 || h <= 0) return constrain(s);
    const double aspect = w / h;
    if (w > maxWidth) w = maxWidth, h = w / aspect;
    if (h > maxHeight) h = maxHeight, w = h * aspect;
    if (w < minWidth) w = minWidth, h = w / aspect;
    if (h < minHeight) h = minHeight, w = h * aspect;
    return constrain({w, h});
}

BoxConstraints BoxConstraints::deflate(const Insets& in) const {
    const double dw = in.horizontal(), dh = in.vertical();
    const double minW = std::max(0.0, minWidth - dw), minH = std::max(0.0, minHeight - dh);
    return {minW, std::max(minW, maxWidth - dw), minH, std::max(minH, maxHeight - dh)};
}

BoxConstraints BoxConstraints::enforce(const BoxConstraints& o) const {
    return {std::clamp(minWidth, o.minWidth, o.maxWidth), std::clamp(maxWidth, o.minWidth, o.maxWidth),
            std::clamp(minHeight, o.minHeight, o.maxHeight), std::clamp(maxHeight, o.minHeight, o.maxHeight)};
}

BoxConstraints BoxConstraints::tighten(double width, double height) const {
    BoxConstraints c = *this;
    if (width >= 0) c.minWidth = c.maxWidth = constrainWidth(width);
    if (height >= 0) c.minHeight = c.maxHeight = constrainHeight(height);
    return c;
}

}  // namespace ui
