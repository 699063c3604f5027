#include "platform/ui/flex.h"

#include "platform/ui/directionality.h"

namespace ui {

void Row::update(RenderFlex& b, BuildContext& context) const {
    b.setTextDirection(textDirection ? *textDirection : Directionality::of(context));
    b.setAxis(Axis::horizontal);
    b.setMainAxisAlignment(mainAxisAlignment);
    b.setMainAxisSize(mainAxisSize);
    b.setCrossAxisAlignment(crossAxisAlignment);
    b.setGap(gap);
}

void Column::update(RenderFlex& b, BuildContext& context) const {
    b.setTextDirection(textDirection ? *textDirection : Directionality::of(context));
    b.setAxis(Axis::vertical);
    b.setMainAxisAlignment(mainAxisAlignment);
    b.setMainAxisSize(mainAxisSize);
    b.setCrossAxisAlignment(crossAxisAlignment);
    b.setGap(gap);
}

std::optional<double> RenderFlex::baseline() const {
    return _axis == Axis::horizontal ? highestChildBaseline() : firstChildBaseline();
}

void RenderFlex::performLayout() {
    const bool horizontal = _axis == Axis::horizontal;
    const BoxConstraints& c = constraints();
    auto mainOf = [horizontal](QSizeF s) { return horizontal ? s.width() : s.height(); };
    auto crossOf = [horizontal](QSizeF s) { return horizontal ? s.height() : s.width(); };
    const double maxMain = horizontal ? c.maxWidth : c.maxHeight;
    const double maxCross = horizontal ? c.maxHeight : c.maxWidth;
    const bool canFlex = maxMain < kInfinity;
    const bool stretch = _cross == CrossAxisAlignment::stretch && maxCross < kInfinity;
    const auto& kids = children();
    const std::size_t n = kids.size();

    auto childConstraints = [&](double minMain, double maxMainExtent) {
        const double minCross = stretch ? maxCross : 0;
        return horizontal ? BoxConstraints{minMain, maxMainExtent, minCross, maxCross}
                          : BoxConstraints{minCross, maxCross, minMain, maxMainExtent};
    };
    auto flexOf = [canFlex](RenderBox* b) {
        const RenderFlexible* f = b->asFlexible();
        return (f && canFlex && f->flex() > 0) ? f->flex() : 0;
    };

    const double gaps = n > 1 ? _gap * double(n - 1) : 0;
    double allocated = 0, crossSize = 0;
    int totalFlex = 0;
    for (RenderBox* k : kids) {
        if (int f = flexOf(k)) {
            totalFlex += f;
            continue;
        }
        k->layout(childConstraints(0, kInfinity));
        allocated += mainOf(k->size());
        crossSize = std::max(crossSize, crossOf(k->size()));
    }
    const double free = canFlex ? std::max(0.0, maxMain - allocated - gaps) : 0;
    const double perFlex = totalFlex > 0 ? free / totalFlex : 0;
    for (RenderBox* k : kids) {
        const int f = flexOf(k);
        if (!f) continue;
        const double extent = perFlex * f;
        const bool tight = k->asFlexible()->fit() == FlexFit::tight;
        k->layout(childConstraints(tight ? extent : 0, extent));
        allocated += mainOf(k->size());
        crossSize = std::max(crossSize, crossOf(k->size()));
    }
    allocated += gaps;

    const bool byBaseline = _cross == CrossAxisAlignment::baseline && horizontal;
    double maxAscent = 0;
    if (byBaseline) {
        double maxDescent = 0;
        for (RenderBox* k : kids) {
            if (auto b = k->baseline()) {
                maxAscent = std::max(maxAscent, *b);
                maxDescent = std::max(maxDescent, k->size().height() - *b);
            }
        }
        crossSize = std::max(crossSize, maxAscent + maxDescent);
    }

    const double idealMain = (_mainSize == MainAxisSize::max && canFlex) ? maxMain : allocated;
    setSize(horizontal ? QSizeF(idealMain, crossSize) : QSizeF(crossSize, idealMain));
    const double actualMain = mainOf(size());
    crossSize = crossOf(size());

    const double remaining = std::max(0.0, actualMain - allocated);
    double leading = 0, between = 0;
    switch (_main) {
    case MainAxisAlignment::start: break;
    case MainAxisAlignment::end: leading = remaining; break;
    case MainAxisAlignment::center: leading = remaining / 2; break;
    case MainAxisAlignment::spaceBetween: between = n > 1 ? remaining / double(n - 1) : 0; break;
    case MainAxisAlignment::spaceAround:
        between = n > 0 ? remaining / double(n) : 0;
        leading = between / 2;
        break;
    case MainAxisAlignment::spaceEvenly:
        between = remaining / double(n + 1);
        leading = between;
        break;
    }
    between += _gap;

    const bool rtl = _direction == TextDirection::rtl;
    const bool flipCross = rtl && !horizontal;  // a column's start edge is on the right
    double pos = leading;
    for (RenderBox* k : kids) {
        const double childCross = crossOf(k->size());
        double crossPos = 0;
        switch (_cross) {
        case CrossAxisAlignment::start: crossPos = flipCross ? crossSize - childCross : 0; break;
        case CrossAxisAlignment::stretch: break;
        case CrossAxisAlignment::end: crossPos = flipCross ? 0 : crossSize - childCross; break;
        case CrossAxisAlignment::center: crossPos = (crossSize - childCross) / 2; break;
        case CrossAxisAlignment::baseline:
            if (byBaseline)
                if (auto b = k->baseline()) crossPos = maxAscent - *b;
            break;
        }
        // A right-to-left row runs from its right edge.
        const double mainPos = horizontal && rtl ? actualMain - pos - mainOf(k->size()) : pos;
        k->setOffset(horizontal ? QPointF(mainPos, crossPos) : QPointF(crossPos, mainPos));
        pos += mainOf(k->size()) + between;
    }
}

}  // namespace ui
