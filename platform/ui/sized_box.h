#pragma once
// Sized and constrained boxes: extra constraints on a child (or on empty space).
#include "platform/ui/view.h"

namespace ui {

class RenderConstrained : public RenderBox {
public:
    void setAdditional(const BoxConstraints& v) { setLayoutValue(_additional, v); }

protected:
    void performLayout() override;

private:
    BoxConstraints _additional;
};

// A fixed width and/or height (an axis left empty follows the child).
struct SizedBox {
    Key key;
    std::optional<double> width, height;
    ViewPtr child;
    using Box = RenderConstrained;
    void update(RenderConstrained& b) const {
        b.setAdditional(BoxConstraints::tightFor(width.value_or(-1), height.value_or(-1)));
    }
    // As large as the parent allows.
    static SizedBox expand(ViewPtr child = nullptr) { return {{}, kInfinity, kInfinity, std::move(child)}; }
    static SizedBox square(double side, ViewPtr child = nullptr) { return {{}, side, side, std::move(child)}; }
};

struct ConstrainedBox {
    Key key;
    BoxConstraints constraints;
    ViewPtr child;
    using Box = RenderConstrained;
    void update(RenderConstrained& b) const { b.setAdditional(constraints); }
};

}  // namespace ui
