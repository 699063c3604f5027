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
    ViewPtr child;
    using Box = RenderScrollViewport;
    void update(RenderScrollViewport& b) const {
        b.setAxis(axis);
        b.setController(controller);
        b.setClip(clip);
    }
};

struct ScrollView {
    Key key;
    Axis axis = Axis::vertical;
    ScrollController* controller = nullptr;  // owned by the caller; null: the view's own
    double initialOffset = 0;                // for the view's own controller
    Insets padding;
    bool clip = true;
    ViewPtr child;
    std::unique_ptr<StateBase> createState() const;
};

}  // namespace ui
