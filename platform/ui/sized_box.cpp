#include "platform/ui/sized_box.h"

namespace ui {

void RenderConstrained::performLayout() {
    const BoxConstraints inner = _additional.enforce(constraints());
    if (RenderBox* k = child()) {
        k->layout(inner);
        k->setOffset({});
        setSize(k->size());
    } else {
        setSize(inner.constrain({0, 0}));
    }
}

}  // namespace ui
