#pragma once
// Rows and columns: children laid out along a main axis, flexible children sharing the
// space that is left, with fixed gaps between children.
#include "platform/ui/view.h"

namespace ui {

enum class Axis { horizontal, vertical };
enum class MainAxisAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
// baseline: children share the alphabetic baseline of their first lines (rows only).
enum class CrossAxisAlignment { start, end, center, stretch, baseline };
enum class MainAxisSize { min, max };
enum class FlexFit { tight, loose };

class RenderFlex : public RenderBox {
public:
    void setAxis(Axis v) { setLayoutValue(_axis, v); }
    void setMainAxisAlignment(MainAxisAlignment v) { setLayoutValue(_main, v); }
    void setCrossAxisAlignment(CrossAxisAlignment v) { setLayoutValue(_cross, v); }
    void setMainAxisSize(MainAxisSize v) { setLayoutValue(_mainSize, v); }
    void setGap(double v) { setLayoutValue(_gap, v); }
    // Right to left: a row runs from the right edge; a column's start is its right edge.
    void setTextDirection(TextDirection v) { setLayoutValue(_direction, v); }
    std::optional<double> baseline() const override;

protected:
    void performLayout() override;

private:
    Axis _axis = Axis::horizontal;
    MainAxisAlignment _main = MainAxisAlignment::start;
    CrossAxisAlignment _cross = CrossAxisAlignment::center;
    MainAxisSize _mainSize = MainAxisSize::max;
    double _gap = 0;
    TextDirection _direction = TextDirection::ltr;
};

// The box of a flexible child: carries its flex factor and fit for the row or column.
class RenderFlexible : public RenderBox {
public:
    void setFlex(int v) { setLayoutValue(_flex, v); }
    void setFit(FlexFit v) { setLayoutValue(_fit, v); }
    int flex() const { return _flex; }
    FlexFit fit() const { return _fit; }
    const RenderFlexible* asFlexible() const override { return this; }

private:
    int _flex = 1;
    FlexFit _fit = FlexFit::loose;
};

struct Row {
    Key key;
    MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
    MainAxisSize mainAxisSize = MainAxisSize::max;
    CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
    double gap = 0;
    Views children;
    std::optional<TextDirection> textDirection;  // unset: the enclosing Directionality
    using Box = RenderFlex;
    void update(RenderFlex& b, BuildContext& context) const;
};

struct Column {
    Key key;
    MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
    MainAxisSize mainAxisSize = MainAxisSize::max;
    CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
    double gap = 0;
    Views children;
    std::optional<TextDirection> textDirection;  // unset: the enclosing Directionality
    using Box = RenderFlex;
    void update(RenderFlex& b, BuildContext& context) const;
};

// A child that may take up to its share of the free space.
struct Flexible {
    Key key;
    int flex = 1;
    FlexFit fit = FlexFit::loose;
    ViewPtr child;
    using Box = RenderFlexible;
    void update(RenderFlexible& b) const {
        b.setFlex(flex);
        b.setFit(fit);
    }
};

// A child that takes exactly its share of the free space.
struct Expanded {
    Key key;
    int flex = 1;
    ViewPtr child;
    using Box = RenderFlexible;
    void update(RenderFlexible& b) const {
        b.setFlex(flex);
        b.setFit(FlexFit::tight);
    }
};

// Empty space that takes its share of the free space.
struct Spacer {
    Key key;
    int flex = 1;
    using Box = RenderFlexible;
    void update(RenderFlexible& b) const {
        b.setFlex(flex);
        b.setFit(FlexFit::tight);
    }
};

}  // namespace ui
