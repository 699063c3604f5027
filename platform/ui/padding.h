#pragma once
// Space around a child.
#include "platform/ui/view.h"

namespace ui {

class RenderPadding : public RenderBox {
public:
    void setPadding(const Insets& v) { setLayoutValue(_padding, v); }

protected:
    void performLayout() override;

private:
    Insets _padding;
};

struct Padding {
    Key key;
    Insets padding;
    ViewPtr child;
    using Box = RenderPadding;
    void update(RenderPadding& b) const { b.setPadding(padding); }
};

}  // namespace ui
