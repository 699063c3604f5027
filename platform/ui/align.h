#pragma once
// Placing a child inside the space given: align, centre. The box takes all the space it may
// unless a factor (or unbounded space) makes it wrap the child (factor times its size).
#include "platform/ui/view.h"

namespace ui {

class RenderAlign : public RenderBox {
public:
    void setAlignment(Alignment v) { setLayoutValue(_alignment, v); }
    // What a directional alignment's start edge is.
    void setTextDirection(TextDirection v) { setLayoutValue(_direction, v); }
    void setFactors(std::optional<double> width, std::optional<double> height) {
        setLayoutValue(_widthFactor, width);
        setLayoutValue(_heightFactor, height);
    }

protected:
    void performLayout() override;

private:
    Alignment _alignment;
    std::optional<double> _widthFactor, _heightFactor;
    TextDirection _direction = TextDirection::ltr;
};

// A directional alignment (Alignment::centerStart() ...) follows the enclosing Directionality.
struct Align {
    Key key;
    Alignment alignment;
    std::optional<double> widthFactor, heightFactor;
    ViewPtr child;
    using Box = RenderAlign;
    void update(RenderAlign& b, BuildContext& context) const;
};

struct Center {
    Key key;
    std::optional<double> widthFactor, heightFactor;
    ViewPtr child;
    using Box = RenderAlign;
    void update(RenderAlign& b) const {
        b.setAlignment(Alignment::center());
        b.setFactors(widthFactor, heightFactor);
    }
};

}  // namespace ui
