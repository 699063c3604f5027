#pragma once
// Wrap: children in runs along an axis, a new run when the next child does not fit.
#include "platform/ui/flex.h"

namespace ui {

enum class WrapAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
enum class WrapCrossAlignment { start, end, center };

class RenderWrap : public RenderBox {
public:
    void setDirection(Axis v) { setLayoutValue(_direction, v); }
    void setSpacing(double v) { setLayoutValue(_spacing, v); }
    void setRunSpacing(double v) { setLayoutValue(_runSpacing, v); }
    void setAlignment(WrapAlignment v) { setLayoutValue(_alignment, v); }
    void setRunAlignment(WrapAlignment v) { setLayoutValue(_runAlignment, v); }
    void setCrossAlignment(WrapCrossAlignment v) { setLayoutValue(_cross, v); }

protected:
    void performLayout() override;

private:
    Axis _direction = Axis::horizontal;
    double _spacing = 0, _runSpacing = 0;
    WrapAlignment _alignment = WrapAlignment::start;
    WrapAlignment _runAlignment = WrapAlignment::start;
    WrapCrossAlignment _cross = WrapCrossAlignment::start;
};

struct Wrap {
    Key key;
    Axis direction = Axis::horizontal;
    double spacing = 0;     // between children of a run
    double runSpacing = 0;  // between runs
    WrapAlignment alignment = WrapAlignment::start;
    WrapAlignment runAlignment = WrapAlignment::start;
    WrapCrossAlignment crossAlignment = WrapCrossAlignment::start;
    Views children;
    using Box = RenderWrap;
    void update(RenderWrap& b) const {
        b.setDirection(direction);
        b.setSpacing(spacing);
        b.setRunSpacing(runSpacing);
        b.setAlignment(alignment);
        b.setRunAlignment(runAlignment);
        b.setCrossAlignment(crossAlignment);
    }
};

}  // namespace ui
