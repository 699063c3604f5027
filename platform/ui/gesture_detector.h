#pragma once
// Gesture views: taps and drags (GestureDetector), hover and cursor (MouseRegion, in
// hover_region.h), and hit-test control (IgnorePointer, hit_test_views.h).
//
// Hit-test behaviour: opaque = the whole box takes the pointer (also where nothing is painted)
// and hides what lies below it; deferToChild (pass-through) = only where a child is hit, the
// rest goes to what is below.
#include "platform/ui/pointer_router.h"
#include "platform/ui/view.h"

#include <functional>

namespace ui {

enum class HitTestBehavior { deferToChild, opaque };

struct DragDetails {
    PointerKind kind = PointerKind::mouse;
    QPointF localPosition;  // in the detector's box
    QPointF delta;          // since the last update
};

class RenderGestureDetector final : public RenderBox, public PointerTarget {
public:
    RenderBox& targetBox() override { return *this; }
    void setBehavior(HitTestBehavior b) { _behavior = b; }
    bool hitTestSelf(QPointF) const override { return _behavior == HitTestBehavior::opaque; }

    std::function<void(const PointerEvent&)> onTapDown;
    std::function<void(const PointerEvent&)> onTapUp;
    std::function<void()> onTap;
    std::function<void()> onTapCancel;
    std::function<void(QPointF local)> onTapAt;  // a tap, at its place in the detector's box
    std::function<void(const DragDetails&)> onHorizontalDragStart, onHorizontalDragUpdate, onHorizontalDragEnd;
    std::function<void(const DragDetails&)> onVerticalDragStart, onVerticalDragUpdate, onVerticalDragEnd;

    bool takesTaps() const override { return onTap || onTapDown || onTapUp || onTapAt; }
    void tapDown(const PointerEvent& e, QPointF) override {
        if (onTapDown) onTapDown(e);
    }
    void tap(const PointerEvent& e, QPointF local) override {
        if (onTapUp) onTapUp(e);
        if (onTapAt) onTapAt(local);
        if (onTap) onTap();
    }
    void tapCancel() override {
        if (onTapCancel) onTapCancel();
    }
    std::optional<DragAxis> dragAxis() const override;
    void dragStart(const PointerEvent& e, QPointF local) override;
    void dragUpdate(const PointerEvent& e, QPointF local, QPointF delta) override;
    void dragEnd(const PointerEvent& e) override;

private:
    HitTestBehavior _behavior = HitTestBehavior::deferToChild;
    QPointF _last;
};

struct GestureDetector {
    Key key;
    HitTestBehavior behavior = HitTestBehavior::deferToChild;
    std::function<void()> onTap;
    std::function<void(const PointerEvent&)> onTapDown;
    std::function<void(const PointerEvent&)> onTapUp;
    std::function<void()> onTapCancel;
    std::function<void(QPointF local)> onTapAt;
    std::function<void(const DragDetails&)> onHorizontalDragStart, onHorizontalDragUpdate, onHorizontalDragEnd;
    std::function<void(const DragDetails&)> onVerticalDragStart, onVerticalDragUpdate, onVerticalDragEnd;
    ViewPtr child;
    using Box = RenderGestureDetector;
    void update(RenderGestureDetector& b) const;
};

}  // namespace ui
