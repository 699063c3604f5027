#include "platform/ui/fitted_box.h"

#include <QPainter>

namespace ui {

QSizeF fitScale(BoxFit fit, QSizeF s, QSizeF box) {
    if (s.width() <= 0 || s.height() <= 0) return {1, 1};
    const double sx = box.width() / s.width(), sy = box.height() / s.height();
    switch (fit) {
    case BoxFit::contain: return {std::min(sx, sy), std::min(sx, sy)};
    case BoxFit::cover: return {std::max(sx, sy), std::max(sx, sy)};
    case BoxFit::scaleDown: {
        const double v = std::min(1.0, std::min(sx, sy));
        return {v, v};
    }
    case BoxFit::fill: return {sx, sy};
    case BoxFit::none: return {1, 1};
    }
    return {1, 1};
}

void RenderFitted::performLayout() {
    RenderBox* k = child();
    if (!k) {
        setSize(constraints().smallest());
        return;
    }
    k->layout(BoxConstraints{});
    k->setOffset({});
    const QSizeF cs = k->size();
    setSize(constraints().constrainKeepingAspect(cs));
    const QSizeF scale = fitScale(_fit, cs, size());
    const QSizeF fitted(cs.width() * scale.width(), cs.height() * scale.height());
    const QPointF at = _alignment.inscribe(fitted, size());
    _transform = QTransform(scale.width(), 0, 0, scale.height(), at.x(), at.y());
    _clips = fitted.width() > size().width() + 1e-9 || fitted.height() > size().height() + 1e-9;
}

QTransform RenderFitted::childTransform(const RenderBox&) const { return _transform; }

void RenderFitted::paint(PaintContext& context, QPointF offset) {
    RenderBox* k = child();
    if (!k || k->size().isEmpty()) return;
    QPainter& p = context.painter();
    p.save();
    if (_clips) p.setClipRect(QRectF(offset, size()), Qt::IntersectClip);
    p.translate(offset);
    p.setTransform(_transform, true);
    context.paintChild(*k, QPointF());
    p.restore();
}

}  // namespace ui
