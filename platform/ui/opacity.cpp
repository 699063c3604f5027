#include "platform/ui/opacity.h"

#include <QPainter>

namespace ui {

void RenderOpacity::paint(PaintContext& context, QPointF offset) {
    if (_opacity <= 0) return;
    if (_opacity >= 1) {
        RenderBox::paint(context, offset);
        return;
    }
    QPainter& p = context.painter();
    const double before = p.opacity();
    p.setOpacity(before * _opacity);
    RenderBox::paint(context, offset);
    p.setOpacity(before);
}

}  // namespace ui
