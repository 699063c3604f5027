#include "platform/ui/clip.h"

#include "platform/ui/device_pixels.h"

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
    const std::optional<QRectF> cull = context.narrowCull(QRectF(offset, size()));
    RenderBox::paint(context, offset);
    context.restoreCull(cull);
    p.restore();
}

bool RenderClip::paintInBands(PaintContext& context, QPointF offset) {
    // Everything drawn under a path clip goes through Qt's clipped span fills, which Qt hands
    // to its thread pool when they are tall (device_pixels::kBandRows). Only the rounded
    // corners need the path: the rows between them are clipped to a pixel-aligned rectangle (Qt's direct
    // paths) and only the corner rows use the path, so the children paint three times, into
    // disjoint rows, with the same pixels as one path clip gives.
    QPainter& p = context.painter();
    const std::optional<QTransform> toDevice = device_pixels::axisAligned(p);
    if (!toDevice) return false;
    const QTransform t = p.worldTransform();
    const double dpr = p.device()->devicePixelRatioF();
    const QRectF box(offset, size());
    const QRectF dev = toDevice->mapRect(box);
    if (!device_pixels::whole(dev.left()) || !device_pixels::whole(dev.right())) return false;
    const double sy = t.m22() * dpr;
    const BorderRadius radius = _radius.fittedTo(box.size());
    const double top = std::max(radius.topLeft, radius.topRight) * sy;
    const double bottom = std::max(radius.bottomLeft, radius.bottomRight) * sy;
    const int y0 = int(std::ceil(dev.top() + top - 1e-6));
    const int y1 = int(std::floor(dev.bottom() - bottom + 1e-6));
    if (y1 - y0 < device_pixels::kBandRows) return false;  // little to gain
    const int left = int(std::round(dev.left())), right = int(std::round(dev.right()));
    const int firstRow = int(std::floor(dev.top() + 1e-6)), endRow = int(std::ceil(dev.bottom() - 1e-6));
    // The corner bands clip to the part of the path above or below their rows only (Qt
    // rasterises the whole clip path, however few rows the band has). A part with two square
    // corners is a rectangle, which Qt would clip to whole pixels: that band keeps the whole
    // path, for the partial row at a fractional edge.
    auto logicalY = [&](int row) { return (row / dpr - t.dy()) / t.m22(); };
    const QPainterPath path = clipPath().translated(offset);
    const QPainterPath above = radius.topLeft > 0 || radius.topRight > 0 ? _radius.pathAbove(box, logicalY(y0)) : path;
    const QPainterPath below = radius.bottomLeft > 0 || radius.bottomRight > 0 ? _radius.pathBelow(box, logicalY(y1)) : path;
    // Device rows [from, to), in the painter's device pixels (which the clip below is given in).
    auto band = [&](int from, int to, const QPainterPath* shape) {
        if (to <= from) return;
        p.save();
        p.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
        p.setClipRect(QRectF(QPointF(left, from) / dpr, QPointF(right, to) / dpr), Qt::IntersectClip);
        p.setWorldTransform(t);
        if (shape) p.setClipPath(*shape, Qt::IntersectClip);
        // Children outside the band's rows are not painted in it.
        const std::optional<QRectF> cull = context.narrowCull(QRectF(box.left(), logicalY(from), box.width(), logicalY(to) - logicalY(from)));
        RenderBox::paint(context, offset);
        context.restoreCull(cull);
        p.restore();
    };
    band(firstRow, y0, &above);
    band(y0, y1, nullptr);
    band(y1, endRow, &below);
    return true;
}

bool RenderClip::hitTest(HitTestResult& result, QPointF position) {
    if (!QRectF(QPointF(), size()).contains(position) || !clipPath().contains(position)) return false;
    return RenderBox::hitTest(result, position);
}

}  // namespace ui
