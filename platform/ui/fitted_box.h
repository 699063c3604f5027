#pragma once
// Scaling a child to the space given: contain, cover, scale down, fill or none.
#include "platform/ui/view.h"

namespace ui {

enum class BoxFit { contain, cover, scaleDown, fill, none };

// The scale on each axis that fits a source size into a box by the rule.
QSizeF fitScale(BoxFit fit, QSizeF source, QSizeF box);

class RenderFitted : public RenderBox {
public:
    void setFit(BoxFit v) { setLayoutValue(_fit, v); }
    void setAlignment(Alignment v) { setLayoutValue(_alignment, v); }
    QTransform childTransform(const RenderBox& child) const override;
    void paint(PaintContext& context, QPointF offset) override;

protected:
    void performLayout() override;

private:
    BoxFit _fit = BoxFit::contain;
    Alignment _alignment;
    QTransform _transform;
    bool _clips = false;
};

struct FittedBox {
    Key key;
    BoxFit fit = BoxFit::contain;
    Alignment alignment;
    ViewPtr child;
    using Box = RenderFitted;
    void update(RenderFitted& b) const {
        b.setFit(fit);
        b.setAlignment(alignment);
    }
};

}  // namespace ui
