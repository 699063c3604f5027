#include "platform/ui/clip.h"

#include <QPainter>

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
    p.save();
    p.setClipPath(clipPath().translated(offset), Qt::IntersectClip);
    RenderBox::paint(context, offset);
    p.restore();
}

bool RenderClip::hitTest(HitTestResult& result, QPointF position) {
    if (!QRectF(QPointF(), size()).contains(position) || !clipPath().contains(position)) return false;
    return RenderBox::hitTest(result, position);
}

}  // namespace ui
