#include "platform/ui/align.h"

namespace ui {

void RenderAlign::performLayout() {
    const BoxConstraints& c = constraints();
    const bool wrapWidth = _widthFactor || !c.hasBoundedWidth();
    const bool wrapHeight = _heightFactor || !c.hasBoundedHeight();
    RenderBox* k = child();
    if (!k) {
        setSize({wrapWidth ? 0 : kInfinity, wrapHeight ? 0 : kInfinity});
        return;
    }
    k->layout(c.loosen());
    const QSizeF cs = k->size();
    setSize({wrapWidth ? cs.width() * _widthFactor.value_or(1) : kInfinity,
             wrapHeight ? cs.height() * _heightFactor.value_or(1) : kInfinity});
    k->setOffset(_alignment.inscribe(cs, size()));
}

}  // namespace ui
