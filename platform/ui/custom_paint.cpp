/*
 * Draws one painter behind the child and another in front, repainting only when a replacement
 * requires it.
 */
#include "platform/ui/custom_paint.h"

#include <QPainter>
#include <typeinfo>

namespace ui {

void RenderCustomPaint::replace(std::shared_ptr<const CustomPainter>& slot, std::shared_ptr<const CustomPainter> next) {
    if (slot == next) return;
    // The order matters: null is ruled out before the types are compared, and shouldRepaint only
    // sees a painter of its own type.
    const bool repaint = !slot || !next || typeid(*slot) != typeid(*next) || next->shouldRepaint(*slot);
    slot = std::move(next);
    if (repaint) markNeedsPaint();
}

void RenderCustomPaint::performLayout() {
    // A child sets the size; the preferred size counts only without one.
    if (RenderBox* k = child()) {
        k->layout(constraints());
        k->setOffset({});
        setSize(k->size());
    } else {
        setSize(_preferred);
    }
}

void RenderCustomPaint::paint(PaintContext& context, QPointF offset) {
    QPainter& p = context.painter();
    if (_painter) {
        p.save();
        // Painters draw from (0, 0); save and restore keep their changes away from the child.
        p.translate(offset);
        _painter->paint(p, size());
        p.restore();
    }
    RenderBox::paint(context, offset);
    if (_foreground) {
        p.save();
        p.translate(offset);
        _foreground->paint(p, size());
        p.restore();
    }
}

bool RenderCustomPaint::hitTestSelf(QPointF position) const {
    // Either painter can claim the point, and the default hitTest accepts every position.
    return (_painter && _painter->hitTest(position)) || (_foreground && _foreground->hitTest(position));
}

}  // namespace ui
