#pragma once
// A fade mask: the child painted through a linear alpha gradient, as where a text or a row
// of cards is cut at an edge. The child paints into a layer at the device scale; the
// gradient (opacity stops from begin to end) is then applied to the layer.
#include "platform/ui/geometry.h"
#include "platform/ui/view.h"

#include <QImage>
#include <vector>

namespace ui {

namespace fade_mask {
struct Stop {
    double at = 0;       // 0 at begin, 1 at end
    double opacity = 1;  // 0..1
    bool operator==(const Stop&) const = default;
};
// The alpha mask of a linear fade over pixels (black, opacity as alpha), for composing a
// layer with DestinationIn. Masks are cached by size, direction and stops: asking again for
// the same one gives the same image (same cacheKey). The cache keeps at most 64 masks and
// the bytes of its budget (MemoryBudget::fadeMasks), the newest always.
QImage mask(QSize pixels, Alignment begin, Alignment end, const std::vector<Stop>& stops);
int cachedCount();
qint64 cachedBytes();
void clearCache();
}  // namespace fade_mask

class RenderFadeMask : public RenderBox {
public:
    void setGradient(Alignment begin, Alignment end, std::vector<double> opacities, std::vector<double> stops);
    void paint(PaintContext& context, QPointF offset) override;

protected:
    bool clipsChildren() const override { return true; }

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
