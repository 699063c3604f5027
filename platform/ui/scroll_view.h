#pragma once
// A scroll view: one child that scrolls along an axis (clamped, no overscroll), by a controller
// (the caller's, or its own with the initial offset), by the wheel and by dragging.
#include "platform/ui/scroll_viewport.h"
#include "platform/ui/view.h"

namespace ui {

struct ScrollViewportView {
    Key key;
    Axis axis = Axis::vertical;
    ScrollController* controller = nullptr;
    bool clip = true;
    bool shrinkWrap = false;
    ViewPtr child;
    using Box = RenderScrollViewport;
    void update(RenderScrollViewport& b) const {
        b.setAxis(axis);
        b.setController(controller);
        b.setClip(clip);
        b.setShrinkWrap(shrinkWrap);
    }
};

struct ScrollView {
    Key key;
    Axis axis = Axis::vertical;
    ScrollController* controller = nullptr;  // owned by the caller; null: the view's own
    double initialOffset = 0;                // for the view's own controller
    Insets padding;
    bool clip = true;
    // Along the axis, as long as the content within the constraints rather than as long as
    // they allow: a box of text that scrolls only past its limit.
    bool shrinkWrap = false;
    ViewPtr child;
    std::unique_ptr<StateBase> createState() const;
};

}  // namespace ui
