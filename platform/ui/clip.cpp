#include "platform/ui/clip.h"

#include <QPainter>

#include <cmath>

namespace ui {

QPainterPath RenderClip::clipPath() const {
    const QRectF r(QPointF(), size());
    if (_oval) {
        QPainterPath p;
        p.addEllipse(r);
        return p;
    }
    return _radius.path(r);
}

void RenderClip::paint(PaintContext& context, QPointF offset) {
    QPainter& p = context.painter();
    if (!_oval && paintInBands(context, offset)) return;
    p.save();
    p.setClipPath(clipPath().translated(offset), Qt::IntersectClip);
    RenderBox::paint(context, offset);
    p.restore();
}

bool RenderClip::paintInBands(PaintContext& context, QPointF offset) {
    // Everything drawn under a path clip goes through Qt's clipped span fills, which hand any
    // fill of more than about a hundred scanlines to the global thread pool and wait for it:
    // on a busy or single core that costs more than the fill. Only the rounded corners need
    // the path: the rows between them are clipped to a pixel-aligned rectangle (Qt's direct
    // paths) and only the corner rows use the path, so the children paint three times, into
    // disjoint rows, with the same pixels as one path clip gives.
    QPainter& p = context.painter();
    const QTransform t = p.worldTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) return false;
    const double dpr = p.device()->devicePixelRatioF();
    const QRectF box(offset, size());
    const QRectF dev = QTransform(t.m11() * dpr, 0, 0, t.m22() * dpr, t.dx() * dpr, t.dy() * dpr).mapRect(box);
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    if (!whole(dev.left()) || !whole(dev.right())) return false;
    const double sy = t.m22() * dpr;
    const double top = std::max(_radius.topLeft, _radius.topRight) * sy;
    const double bottom = std::max(_radius.bottomLeft, _radius.bottomRight) * sy;
    const int y0 = int(std::ceil(dev.top() + top - 1e-6));
    const int y1 = int(std::floor(dev.bottom() - bottom + 1e-6));
    if (y1 - y0 < 64) return false;  // little to gain
    const int left = int(std::round(dev.left())), right = int(std::round(dev.right()));
    const int firstRow = int(std::floor(dev.top() + 1e-6)), endRow = int(std::ceil(dev.bottom() - 1e-6));
    const QPainterPath path = clipPath().translated(offset);
    // Device rows [from, to), in the painter's device pixels (which the clip below is given in).
    auto band = [&](int from, int to, bool rounded) {
        if (to <= from) return;
        p.save();
        p.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
        p.setClipRect(QRectF(QPointF(left, from) / dpr, QPointF(right, to) / dpr), Qt::IntersectClip);
        p.setWorldTransform(t);
        if (rounded) p.setClipPath(path, Qt::IntersectClip);
        RenderBox::paint(context, offset);
        p.restore();
    };
    band(firstRow, y0, true);
    band(y0, y1, false);
    band(y1, endRow, true);
    return true;
}

bool RenderClip::hitTest(HitTestResult& result, QPointF position) {
    if (!QRectF(QPointF(), size()).contains(position) || !clipPath().contains(position)) return false;
    return RenderBox::hitTest(result, position);
}

}  // namespace ui
