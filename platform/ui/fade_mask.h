#pragma once
// A fade mask: the child painted through a linear alpha gradient, as where a text or a row
// of cards is cut at an edge. The child paints into a layer at the device scale; the
// gradient (opacity stops from begin to end) is then applied to the layer.
#include "platform/ui/geometry.h"
#include "platform/ui/view.h"

#include <vector>

namespace ui {

class RenderFadeMask : public RenderBox {
public:
    void setGradient(Alignment begin, Alignment end, std::vector<double> opacities, std::vector<double> stops);
    void paint(PaintContext& context, QPointF offset) override;

private:
    Alignment _begin = Alignment::centerLeft(), _end = Alignment::centerRight();
    std::vector<double> _opacities{1, 0};
    std::vector<double> _stops;
};

struct FadeMask {
    Key key;
    Alignment begin = Alignment::centerLeft();
    Alignment end = Alignment::centerRight();
    std::vector<double> opacities{1, 0};  // at the stops (evenly spread without stops)
    std::vector<double> stops;
    ViewPtr child;
    using Box = RenderFadeMask;
    void update(RenderFadeMask& b) const { b.setGradient(begin, end, opacities, stops); }
};

}  // namespace ui
