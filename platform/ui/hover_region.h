#pragma once
// A region that hears a hovering pointer enter, move and exit (mouse, stylus and trackpad;
// touch never hovers) and asks for a cursor shape while the mouse is over it. The event tells
// the pointer kind, so a caller may highlight for the mouse only.
#include "platform/ui/pointer_router.h"
#include "platform/ui/view.h"

namespace ui {

class RenderHoverRegion final : public RenderBox, public PointerTarget {
public:
    RenderBox& targetBox() override { return *this; }
    bool hitTestSelf(QPointF) const override { return _opaque; }
    void setOpaque(bool o) { _opaque = o; }
    void setCursor(std::optional<CursorShape> c) { _cursor = c; }
    std::function<void(const PointerEvent&)> onEnter, onExit, onHover;
    bool hovers() const override { return true; }
    void enter(const PointerEvent& e) override {
        if (onEnter) onEnter(e);
    }
    void exit(const PointerEvent& e) override {
        if (onExit) onExit(e);
    }
    void hover(const PointerEvent& e, QPointF) override {
        if (onHover) onHover(e);
    }
    std::optional<CursorShape> cursor() const override { return _cursor; }

private:
    bool _opaque = true;
    std::optional<CursorShape> _cursor;
};

struct MouseRegion {
    Key key;
    std::function<void(const PointerEvent&)> onEnter;
    std::function<void(const PointerEvent&)> onExit;
    std::function<void(const PointerEvent&)> onHover;
    std::optional<CursorShape> cursor;  // none: left to the regions below
    bool opaque = true;                 // the whole box counts as hovered
    ViewPtr child;
    using Box = RenderHoverRegion;
    void update(RenderHoverRegion& b) const {
        b.onEnter = onEnter;
        b.onExit = onExit;
        b.onHover = onHover;
        b.setCursor(cursor);
        b.setOpaque(opaque);
    }
};

}  // namespace ui
