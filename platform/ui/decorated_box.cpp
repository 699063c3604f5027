/*
 * Paints a decoration under or over a child and turns a Container into nested views.
 * RenderDecorated uses one rectangle of its laid-out size for both painting and hit testing,
 * placed at the paint offset or at the origin. Container::build wraps the child from the inside
 * out, so the order of its steps is the order of nesting.
 */
#include "platform/ui/decorated_box.h"

#include "platform/ui/align.h"
#include "platform/ui/padding.h"
#include "platform/ui/sized_box.h"

#include <QPainter>

namespace ui {

void RenderDecorated::paint(PaintContext& context, QPointF offset) {
    const QRectF rect(offset, size());
    if (!_foreground) _decoration.paint(context.painter(), rect);
    RenderBox::paint(context, offset);
    if (_foreground) _decoration.paint(context.painter(), rect);
}

bool RenderDecorated::paintsOpaque() const {
    // A square-cornered box whose fill (or gradient) is opaque everywhere; else an opaque
    // child that covers it.
    const BoxDecoration& d = _decoration;
    // Rounded corners and circles leave pixels uncovered, so even a solid colour proves nothing
    // there and the child decides.
    if (d.shape == BoxShape::rectangle && d.radius.isZero()) {
        if (d.color && d.color->alpha() == 255) return true;
        auto opaque = [](const std::vector<QColor>& colors) {
            return !colors.empty() && std::all_of(colors.begin(), colors.end(), [](const QColor& c) { return c.alpha() == 255; });
        };
        if (auto* g = std::get_if<LinearGradient>(&d.gradient); g && opaque(g->colors)) return true;
    }
    const RenderBox* c = child();
    return c && c->offset() == QPointF() && c->size() == size() && c->paintsOpaque();
}

bool RenderDecorated::hitTestSelf(QPointF position) const {
    return _decoration.contains(QRectF(QPointF(), size()), position);
}

ViewPtr Container::build(BuildContext&) const {
    ViewPtr v = child;
    if (alignment) v = Align{.key = {}, .alignment = *alignment, .widthFactor = {}, .heightFactor = {}, .child = v};
    if (padding != Insets{}) v = Padding{.key = {}, .padding = padding, .child = v};
    if (decoration) v = DecoratedBox{.key = {}, .decoration = *decoration, .foreground = false, .child = v};
    BoxConstraints c = constraints.value_or(BoxConstraints{});
    // -1 marks an axis with no size given: a width of 200 alone passes (200, -1).
    if (width || height) c = c.tighten(width.value_or(-1), height.value_or(-1));
    // Only a Container with no child, padding, alignment, decoration or limits reaches the
    // expanding branch, since each wrapper makes v non-null.
    if (!(c == BoxConstraints{})) v = ConstrainedBox{.key = {}, .constraints = c, .child = v};
    else if (!v) v = ConstrainedBox{.key = {}, .constraints = BoxConstraints::expand(), .child = nullptr};
    if (margin != Insets{}) v = Padding{.key = {}, .padding = margin, .child = v};
    return v;
}

}  // namespace ui
