/*
 * Lays children out one after another along the main axis and starts a new run when the next would
 * pass the limit. The first pass measures children and groups them into runs, the box then takes
 * its size from those runs, and the second pass places each child. distribute serves both levels,
 * sharing out free space among runs and among the children of a run.
 */
#include "platform/ui/wrap.h"

namespace ui {

namespace {
// Leading space and space between n items for free space by the alignment.
std::pair<double, double> distribute(WrapAlignment a, double free, std::size_t n) {
    // Runs that overflow give negative free space, which is treated as none.
    free = std::max(0.0, free);
    switch (a) {
    case WrapAlignment::start: return {0, 0};
    case WrapAlignment::end: return {free, 0};
    case WrapAlignment::center: return {free / 2, 0};
    // With 30 free and 3 items, spaceBetween gives {0, 15}, spaceAround {5, 10} and spaceEvenly
    // {7.5, 7.5}. A single item has no gap, hence the guard against dividing by zero.
    case WrapAlignment::spaceBetween: return {0, n > 1 ? free / double(n - 1) : 0};
    case WrapAlignment::spaceAround: {
        const double b = n ? free / double(n) : 0;
        return {b / 2, b};
    }
    case WrapAlignment::spaceEvenly: {
        const double b = free / double(n + 1);
        return {b, b};
    }
    }
    return {0, 0};
}
}  // namespace

void RenderWrap::performLayout() {
    const bool horizontal = _direction == Axis::horizontal;
    const BoxConstraints& c = constraints();
    const double limit = horizontal ? c.maxWidth : c.maxHeight;
    auto mainOf = [horizontal](QSizeF s) { return horizontal ? s.width() : s.height(); };
    auto crossOf = [horizontal](QSizeF s) { return horizontal ? s.height() : s.width(); };
    const BoxConstraints childC = horizontal ? BoxConstraints{0, c.maxWidth, 0, kInfinity}
                                             : BoxConstraints{0, kInfinity, 0, c.maxHeight};
    struct Run {
        std::vector<RenderBox*> kids;
        double main = 0, cross = 0;
    };
    std::vector<Run> runs;
    for (RenderBox* k : children()) {
        k->layout(childC);
        const double m = mainOf(k->size());
        // With limit 100, spacing 10 and children of 40, 40 and 30, the second ends at 90 and
        // stays, while the third would end at 130 and wraps. A child longer than the limit gets a
        // run of its own. The small tolerance keeps rounding errors from wrapping an exact fit.
        if (runs.empty() || (!runs.back().kids.empty() && runs.back().main + _spacing + m > limit + 1e-9)) runs.emplace_back();
        Run& r = runs.back();
        if (!r.kids.empty()) r.main += _spacing;
        r.main += m;
        r.cross = std::max(r.cross, crossOf(k->size()));
        r.kids.push_back(k);
    }
    double mainExtent = 0, crossExtent = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        mainExtent = std::max(mainExtent, runs[i].main);
        crossExtent += runs[i].cross + (i ? _runSpacing : 0);
    }
    setSize(horizontal ? QSizeF(mainExtent, crossExtent) : QSizeF(crossExtent, mainExtent));
    const double containerMain = mainOf(size()), containerCross = crossOf(size());
    auto [runLead, runBetween] = distribute(_runAlignment, containerCross - crossExtent, runs.size());
    // The extents already include the fixed spacing, so it is not part of the free space and is
    // added back to each gap here and below.
    runBetween += _runSpacing;
    double crossPos = runLead;
    for (const Run& r : runs) {
        auto [lead, between] = distribute(_alignment, containerMain - r.main, r.kids.size());
        between += _spacing;
        double pos = lead;
        for (RenderBox* k : r.kids) {
            // Space left beside this child in its run, whose thickness is that of its thickest
            // child.
            const double free = r.cross - crossOf(k->size());
            const double within = _cross == WrapCrossAlignment::end ? free : _cross == WrapCrossAlignment::center ? free / 2 : 0;
            k->setOffset(horizontal ? QPointF(pos, crossPos + within) : QPointF(crossPos + within, pos));
            pos += mainOf(k->size()) + between;
        }
        crossPos += r.cross + runBetween;
    }
}

}  // namespace ui
