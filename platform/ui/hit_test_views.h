#pragma once
// Hit-test control: IgnorePointer makes a subtree invisible to the pointer (events go to what
// lies below); Offstage lays its child out but neither paints it nor lets it be hit.
#include "platform/ui/view.h"

namespace ui {

class RenderIgnorePointer final : public RenderBox {
public:
    void setIgnoring(bool v) { _ignoring = v; }
    bool hitTest(HitTestResult& result, QPointF position) override {
        return !_ignoring && RenderBox::hitTest(result, position);
    }

private:
    bool _ignoring = true;
};

struct IgnorePointer {
    Key key;
    bool ignoring = true;
    ViewPtr child;
    using Box = RenderIgnorePointer;
    void update(RenderIgnorePointer& b) const { b.setIgnoring(ignoring); }
};

class RenderOffstage final : public RenderBox {
public:
    void setOffstage(bool v) { setPaintValue(_offstage, v); }
    bool offstage() const { return _offstage; }
    bool hitTest(HitTestResult& result, QPointF position) override {
        return !_offstage && RenderBox::hitTest(result, position);
    }
    void paint(PaintContext& context, QPointF offset) override {
        if (!_offstage) RenderBox::paint(context, offset);
    }

private:
    bool _offstage = false;
};

struct Offstage {
    Key key;
    bool offstage = true;
    ViewPtr child;
    using Box = RenderOffstage;
    void update(RenderOffstage& b) const { b.setOffstage(offstage); }
};

}  // namespace ui
