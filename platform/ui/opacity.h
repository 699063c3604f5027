#pragma once
// Painting a child with an opacity (0 paints nothing; hit testing is unchanged).
#include "platform/ui/view.h"

namespace ui {

class RenderOpacity : public RenderBox {
public:
    void setOpacity(double v) { setPaintValue(_opacity, std::clamp(v, 0.0, 1.0)); }
    double opacity() const { return _opacity; }
    void paint(PaintContext& context, QPointF offset) override;

private:
    double _opacity = 1;
};

struct Opacity {
    Key key;
    double opacity = 1;
    ViewPtr child;
    using Box = RenderOpacity;
    void update(RenderOpacity& b) const { b.setOpacity(opacity); }
};

}  // namespace ui
