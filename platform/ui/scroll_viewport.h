#pragma once
// Scroll viewports: render boxes that show their content moved by a scroll controller's offset
// along one axis, clipped (optionally) to their box. The content's coordinates are those of the
// whole content; the viewport maps them by the offset (childTransform), so hit tests and page
// rectangles follow the scroll.
#include "platform/ui/flex.h"
#include "platform/ui/pointer_router.h"
#include "platform/ui/render_box.h"
#include "platform/ui/scroll_controller.h"

namespace ui {

class ScrollViewportBox : public RenderBox, public PointerTarget {
public:
    ~ScrollViewportBox() override;
    RenderBox& targetBox() override { return *this; }
    bool isScrollViewport() const override { return true; }
    // A viewport that clips is a repaint boundary: its content scrolls and changes inside it.
    bool isRepaintBoundary() const override { return _clip || RenderBox::isRepaintBoundary(); }

    void setAxis(Axis a) { setLayoutValue(_axis, a); }
    Axis axis() const { return _axis; }
    void setClip(bool c) { setPaintValue(_clip, c); }
    void setController(ScrollController* c);
    ScrollController* controller() const { return _life.expired() ? nullptr : _controller; }
    double scrollOffset() const { return controller() ? _controller->offset() : 0; }
    double viewportExtent() const { return main(size()); }

    // The scroll offset at which the target (a descendant) stands at the alignment: 0 puts its
    // leading edge at the viewport's leading edge, 1 its trailing edge at the trailing edge.
    // Not clamped.
    double offsetToReveal(const RenderBox& target, double alignment) const;
    // The target's extent along the axis and its leading edge in content coordinates.
    std::pair<double, double> contentSpan(const RenderBox& target) const;

    void paint(PaintContext& context, QPointF offset) override;
    QTransform childTransform(const RenderBox& child) const override;
    bool hitTestSelf(QPointF) const override { return true; }

    std::optional<DragAxis> dragAxis() const override {
        return _axis == Axis::vertical ? DragAxis::vertical : DragAxis::horizontal;
    }
    void dragUpdate(const PointerEvent&, QPointF, QPointF delta) override;
    bool wheel(const PointerEvent& e, QPointF) override;

protected:
    double main(QSizeF s) const { return _axis == Axis::vertical ? s.height() : s.width(); }
    double cross(QSizeF s) const { return _axis == Axis::vertical ? s.width() : s.height(); }
    // Called when the controller's offset changed (plain viewports repaint, lazy lists relayout).
    virtual void offsetChanged() { markNeedsPaint(); }
    bool clipsChildren() const override { return _clip; }

private:
    Axis _axis = Axis::vertical;
    bool _clip = true;
    ScrollController* _controller = nullptr;
    std::weak_ptr<void> _life;
    ListenerId _listener = 0;
};

// A viewport over one child laid out with an unbounded main axis.
class RenderScrollViewport final : public ScrollViewportBox {
public:
    // As long as the child along the axis (within the constraints) rather than the longest
    // the constraints allow.
    void setShrinkWrap(bool s) { setLayoutValue(_shrinkWrap, s); }

protected:
    void performLayout() override;

private:
    bool _shrinkWrap = false;
};

}  // namespace ui
