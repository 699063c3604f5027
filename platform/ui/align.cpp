#include "platform/ui/align.h"

#include "platform/ui/directionality.h"

namespace ui {

void Align::update(RenderAlign& b, BuildContext& context) const {
    b.setAlignment(alignment);
    // Only a directional alignment reads (and subscribes to) the direction.
    if (alignment.directional) b.setTextDirection(Directionality::of(context));
    b.setFactors(widthFactor, heightFactor);
}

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
    k->setOffset(_alignment.resolve(_direction).inscribe(cs, size()));
}

}  // namespace ui
