#include "platform/ui/scroll_viewport.h"

#include <QPainter>
#include <algorithm>

namespace ui {

ScrollViewportBox::~ScrollViewportBox() { setController(nullptr); }

void ScrollViewportBox::setController(ScrollController* c) {
    if (c == _controller && !_life.expired()) return;
    if (_controller && !_life.expired()) _controller->removeListener(_listener);
    _controller = c;
    _life = c ? c->lifeToken() : std::weak_ptr<void>();
    _listener = c ? c->addListener([this] { offsetChanged(); }) : 0;
    markNeedsLayout();
}

std::pair<double, double> ScrollViewportBox::contentSpan(const RenderBox& target) const {
    const QRectF r = target.transformTo(this).mapRect(QRectF(QPointF(), target.size()));
    const double lead = (_axis == Axis::vertical ? r.top() : r.left()) + scrollOffset();
    return {lead, _axis == Axis::vertical ? r.height() : r.width()};
}

double ScrollViewportBox::offsetToReveal(const RenderBox& target, double alignment) const {
    const auto [lead, extent] = contentSpan(target);
    return lead - alignment * (viewportExtent() - extent);
}

void ScrollViewportBox::paint(PaintContext& context, QPointF offset) {
    QPainter& p = context.painter();
    std::optional<QRectF> cull;
    if (_clip) {
        p.save();
        p.setClipRect(QRectF(offset, size()), Qt::IntersectClip);
        cull = context.narrowCull(QRectF(offset, size()));
    }
    const double s = scrollOffset();
    const QPointF shift = _axis == Axis::vertical ? QPointF(0, -s) : QPointF(-s, 0);
    // Children whose paint bounds miss the viewport are skipped by the cull.
    for (RenderBox* c : children()) context.paintChild(*c, offset + c->offset() + shift);
    if (_clip) {
        context.restoreCull(cull);
        p.restore();
    }
}

QTransform ScrollViewportBox::childTransform(const RenderBox& child) const {
    const double s = scrollOffset();
    return _axis == Axis::vertical ? QTransform::fromTranslate(child.offset().x(), child.offset().y() - s)
                                   : QTransform::fromTranslate(child.offset().x() - s, child.offset().y());
}

void ScrollViewportBox::dragUpdate(const PointerEvent&, QPointF, QPointF delta) {
    if (controller()) _controller->scrollBy(-(_axis == Axis::vertical ? delta.y() : delta.x()));
}

bool ScrollViewportBox::wheel(const PointerEvent& e, QPointF) {
    if (!controller()) return false;
    double d = _axis == Axis::vertical ? e.scrollDelta.y() : e.scrollDelta.x();
    if (_axis == Axis::horizontal && d == 0) d = e.scrollDelta.y();
    if (d == 0) return false;
    const double before = _controller->targetOffset();
    const double after = _controller->clamp(before + d);
    if (after == before) return false;  // at the end: let an outer scroll view have it
    _controller->jumpTo(after);
    return true;
}

void RenderScrollViewport::performLayout() {
    const BoxConstraints& c = constraints();
    const bool v = axis() == Axis::vertical;
    QSizeF childSize;
    if (RenderBox* ch = child()) {
        const BoxConstraints cc = v ? BoxConstraints{c.minWidth, c.maxWidth, 0, kInfinity}
                                    : BoxConstraints{0, kInfinity, c.minHeight, c.maxHeight};
        ch->layout(cc);
        ch->setOffset({});
        childSize = ch->size();
    }
    const auto extent = [this](double child, double min, double max, bool onAxis) {
        if (!std::isfinite(max)) return child;
        return _shrinkWrap && onAxis ? std::clamp(child, min, max) : max;
    };
    setSize(QSizeF(extent(childSize.width(), c.minWidth, c.maxWidth, !v), extent(childSize.height(), c.minHeight, c.maxHeight, v)));
    if (ScrollController* ctl = controller()) ctl->applyDimensions(main(size()), 0, main(childSize) - main(size()));
}

}  // namespace ui
