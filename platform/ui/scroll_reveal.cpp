#include "platform/ui/scroll_reveal.h"

#include "platform/ui/element.h"
#include "platform/ui/focus_node.h"
#include "platform/ui/scroll_viewport.h"

namespace ui {

std::vector<ScrollViewportBox*> scroll::viewportsOf(const RenderBox& box) {
    std::vector<ScrollViewportBox*> out;
    for (RenderBox* b : box.enclosingScrollViews())
        if (auto* v = dynamic_cast<ScrollViewportBox*>(b)) out.push_back(v);
    return out;
}

namespace {
void moveTo(ScrollController& c, double target, std::chrono::milliseconds d, const Curve& curve) {
    target = c.clamp(target);
    if (d.count() <= 0)
        c.jumpTo(target);
    else
        c.animateTo(target, d, curve);
}
}  // namespace

void scroll::revealIfHidden(const RenderBox& box, double alignment, std::chrono::milliseconds d, Curve curve) {
    for (ScrollViewportBox* vp : viewportsOf(box)) {
        ScrollController* c = vp->controller();
        if (!c) continue;
        const double o0 = vp->offsetToReveal(box, 0), o1 = vp->offsetToReveal(box, 1);
        const double now = c->offset();
        if (now >= o1 - 0.5 && now <= o0 + 0.5) continue;
        moveTo(*c, vp->offsetToReveal(box, alignment), d, curve);
    }
}

void scroll::revealAtMargin(const RenderBox& box, double margin, std::chrono::milliseconds d, Curve curve) {
    const auto vps = viewportsOf(box);
    if (vps.empty() || !vps.front()->controller()) return;
    moveTo(*vps.front()->controller(), vps.front()->offsetToReveal(box, 0) - margin, d, curve);
}

void scroll::ensureVisible(const RenderBox& box, double alignment, std::chrono::milliseconds d, Curve curve) {
    for (ScrollViewportBox* vp : viewportsOf(box))
        if (ScrollController* c = vp->controller()) moveTo(*c, vp->offsetToReveal(box, alignment), d, curve);
}

void scroll::revealFocused(FocusNode& node) {
    Element* e = node.context();
    RenderBox* box = e ? e->renderBox() : nullptr;
    if (!box || !node.reveal || !node.reveal->scrollOnFocus) return;
    const RevealPolicy& r = *node.reveal;
    if (r.ifHidden)
        revealIfHidden(*box, r.alignment, r.duration);
    else
        revealAtMargin(*box, r.margin, r.duration);
}

}  // namespace ui
