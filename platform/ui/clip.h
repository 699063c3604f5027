#pragma once
// Clipping a child to a rounded rectangle or an oval; hit testing follows the clip.
#include "platform/ui/view.h"

namespace ui {

class RenderClip : public RenderBox {
public:
    void setRadius(const BorderRadius& v) { setPaintValue(_radius, v); }
    void setOval(bool v) { setPaintValue(_oval, v); }
    QPainterPath clipPath() const;
    void paint(PaintContext& context, QPointF offset) override;
    bool hitTest(HitTestResult& result, QPointF position) override;

protected:
    bool clipsChildren() const override { return true; }

private:
    // Paints a rounded clip as a rectangle with rounded bands above and below; false when the
    // painter's transform or the box does not allow it (then one path clip is used).
    bool paintInBands(PaintContext& context, QPointF offset);
    BorderRadius _radius;
    bool _oval = false;
};

struct ClipRRect {
    Key key;
    BorderRadius radius;
    ViewPtr child;
    using Box = RenderClip;
    void update(RenderClip& b) const {
        b.setRadius(radius);
        b.setOval(false);
    }
};

struct ClipOval {
    Key key;
    ViewPtr child;
    using Box = RenderClip;
    void update(RenderClip& b) const { b.setOval(true); }
};

}  // namespace ui
