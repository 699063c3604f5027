/*
 * Paints and hit-tests children through a matrix or a size-relative shift, leaving layout
 * untouched. Both boxes describe the same mapping in childTransform() and in paint(), so the two
 * must change together.
 */
#include "platform/ui/transform.h"

#include <QPainter>

namespace ui {

QTransform RenderTransform::effective() const {
    const QPointF o = _origin.within(size());
    // Qt applies the left factor first: origin to zero, transform, then back. Scaling by 2 about
    // (50, 50) takes (60, 50) to (10, 0), (20, 0) and finally (70, 50).
    return QTransform::fromTranslate(-o.x(), -o.y()) * _transform * QTransform::fromTranslate(o.x(), o.y());
}

QTransform RenderTransform::childTransform(const RenderBox& child) const {
    return QTransform::fromTranslate(child.offset().x(), child.offset().y()) * effective();
}

void RenderTransform::paint(PaintContext& context, QPointF offset) {
    QPainter& p = context.painter();
    p.save();
    p.translate(offset);
    p.setTransform(effective(), true);
    // The painter already carries the offset, so passing it again would move the child twice.
    RenderBox::paint(context, QPointF());
    p.restore();
}

bool RenderTransform::hitTest(HitTestResult& result, QPointF position) {
    // The transformed child may reach outside this box's own rectangle.
    if (hitTestChildren(result, position)) {
        result.add(this, position);
        return true;
    }
    return false;
}

QTransform RenderFractionalTranslation::childTransform(const RenderBox& child) const {
    const QPointF at = child.offset() + shift();
    return QTransform::fromTranslate(at.x(), at.y());
}

void RenderFractionalTranslation::paint(PaintContext& context, QPointF offset) {
    // A translation of (0, 1) in a box 40 high moves the children down by 40.
    const QPointF by = shift();
    for (RenderBox* c : children()) context.paintChild(*c, offset + c->offset() + by);
}

bool RenderFractionalTranslation::hitTest(HitTestResult& result, QPointF position) {
    // The moved child may stand outside this box's own rectangle.
    if (hitTestChildren(result, position)) {
        result.add(this, position);
        return true;
    }
    return false;
}

}  // namespace ui
