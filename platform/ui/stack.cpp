#include "platform/ui/stack.h"

#include "platform/ui/directionality.h"

namespace ui {

void Stack::update(RenderStack& b, BuildContext& context) const {
    b.setAlignment(alignment.directional ? alignment.resolve(Directionality::of(context)) : alignment);
    b.setFit(fit);
}

void RenderStack::performLayout() {
    const BoxConstraints& c = constraints();
    BoxConstraints inner = c.loosen();
    if (_fit == StackFit::expand) {
        // Children fill the stack on each bounded axis (an unbounded one stays loose).
        inner = c.loosen();
        if (c.hasBoundedWidth()) inner.minWidth = inner.maxWidth = c.maxWidth;
        if (c.hasBoundedHeight()) inner.minHeight = inner.maxHeight = c.maxHeight;
    }
    if (_fit == StackFit::passthrough) inner = c;

    bool hasFlow = false;
    double w = c.minWidth, h = c.minHeight;
    for (RenderBox* k : children()) {
        if (k->asPositioned()) continue;
        hasFlow = true;
        k->layout(inner);
        w = std::max(w, k->size().width());
        h = std::max(h, k->size().height());
    }
    if (hasFlow) {
        setSize({w, h});
    } else {
        const QSizeF big = c.biggest();
        setSize({big.width() < kInfinity ? big.width() : c.minWidth, big.height() < kInfinity ? big.height() : c.minHeight});
    }
    const QSizeF s = size();
    for (RenderBox* k : children()) {
        auto* p = k->asPositioned();
        if (!p) {
            k->setOffset(_alignment.inscribe(k->size(), s));
            continue;
        }
        const EdgeValues& e = p->edges();
        BoxConstraints cc;
        if (e.left && e.right)
            cc = cc.tighten(std::max(0.0, s.width() - *e.right - *e.left), -1);
        else if (e.width)
            cc = cc.tighten(*e.width, -1);
        if (e.top && e.bottom)
            cc = cc.tighten(-1, std::max(0.0, s.height() - *e.bottom - *e.top));
        else if (e.height)
            cc = cc.tighten(-1, *e.height);
        k->layout(cc);
        const QPointF aligned = _alignment.inscribe(k->size(), s);
        const double x = e.left ? *e.left : e.right ? s.width() - *e.right - k->size().width() : aligned.x();
        const double y = e.top ? *e.top : e.bottom ? s.height() - *e.bottom - k->size().height() : aligned.y();
        k->setOffset({x, y});
    }
}

}  // namespace ui
