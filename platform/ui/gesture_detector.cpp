/*
 * Passes a gesture view's callbacks to its render box and turns drags from the pointer router into
 * calls on them. Which callbacks are set decides the axis the box asks for, so no separate setting
 * for it has to be kept in step.
 */
#include "platform/ui/gesture_detector.h"

namespace ui {

void GestureDetector::update(RenderGestureDetector& b) const {
    // Every handler is assigned, empty ones too, so one dropped from the view does not linger on
    // the box.
    b.setBehavior(behavior);
    b.onTap = onTap;
    b.onTapDown = onTapDown;
    b.onTapUp = onTapUp;
    b.onTapCancel = onTapCancel;
    b.onTapAt = onTapAt;
    b.onHorizontalDragStart = onHorizontalDragStart;
    b.onHorizontalDragUpdate = onHorizontalDragUpdate;
    b.onHorizontalDragEnd = onHorizontalDragEnd;
    b.onVerticalDragStart = onVerticalDragStart;
    b.onVerticalDragUpdate = onVerticalDragUpdate;
    b.onVerticalDragEnd = onVerticalDragEnd;
}

// One callback of an axis is enough to claim it; with none set the box asks for no drags.
std::optional<DragAxis> RenderGestureDetector::dragAxis() const {
    const bool h = onHorizontalDragStart || onHorizontalDragUpdate || onHorizontalDragEnd;
    const bool v = onVerticalDragStart || onVerticalDragUpdate || onVerticalDragEnd;
    if (h && v) return DragAxis::both;
    if (h) return DragAxis::horizontal;
    if (v) return DragAxis::vertical;
    return std::nullopt;
}

void RenderGestureDetector::dragStart(const PointerEvent& e, QPointF local) {
    // Kept because dragEnd() is given no local position and reports this one.
    _last = local;
    const bool h = onHorizontalDragStart || onHorizontalDragUpdate || onHorizontalDragEnd;
    auto& fn = h ? onHorizontalDragStart : onVerticalDragStart;
    if (fn) fn({e.kind, local, {}});
}

void RenderGestureDetector::dragUpdate(const PointerEvent& e, QPointF local, QPointF delta) {
    _last = local;
    const bool h = onHorizontalDragStart || onHorizontalDragUpdate || onHorizontalDragEnd;
    auto& fn = h ? onHorizontalDragUpdate : onVerticalDragUpdate;
    // Movement across the axis is removed: a delta of (5, 3) reaches a horizontal handler as (5,
    // 0).
    if (fn) fn({e.kind, local, h ? QPointF(delta.x(), 0) : QPointF(0, delta.y())});
}

void RenderGestureDetector::dragEnd(const PointerEvent& e) {
    const bool h = onHorizontalDragStart || onHorizontalDragUpdate || onHorizontalDragEnd;
    auto& fn = h ? onHorizontalDragEnd : onVerticalDragEnd;
    if (fn) fn({e.kind, _last, {}});
}

}  // namespace ui
