#include "platform/ui/focus_traversal.h"

#include "platform/ui/element.h"
#include "platform/ui/focus_manager.h"
#include "platform/ui/focus_node.h"
#include "platform/ui/lazy_list.h"
#include "platform/ui/view_host.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {

const char* name(TraversalDirection d) {
    switch (d) {
    case TraversalDirection::up: return "up";
    case TraversalDirection::down: return "down";
    case TraversalDirection::left: return "left";
    case TraversalDirection::right: return "right";
    }
    return "up";
}

namespace traversal {

std::vector<FocusNode*> candidates(FocusScopeNode& scope, const FocusNode* except) {
    std::vector<FocusNode*> out;
    Element* top = scope.context();
    if (!top && scope.manager()) top = scope.manager()->host().rootElement();
    if (!top) return out;
    top->visitDescendants([&](Element& e) {
        FocusNode* n = e.focusNode();
        if (!n || n == &scope) return true;
        if (n->isFocusable() && !n->isScope() && !n->skipTraversal() && n != except && !n->rect().isEmpty())
            out.push_back(n);
        return n->descendantsAreFocusable();
    });
    return out;
}

namespace {

bool vertical(TraversalDirection d) { return d == TraversalDirection::up || d == TraversalDirection::down; }
bool forward(TraversalDirection d) { return d == TraversalDirection::down || d == TraversalDirection::right; }

RenderBox* boxOf(const FocusNode& n) {
    Element* e = n.context();
    return e ? e->renderBox() : nullptr;
}

bool holds(const RenderBox* ancestor, const RenderBox* box) {
    for (const RenderBox* b = box; b; b = b->parent())
        if (b == ancestor) return true;
    return false;
}

// Enough of a rectangle to be seen.
bool shows(const QRectF& r) { return r.width() >= 0.5 && r.height() >= 0.5; }

// Whether some of the box shows inside every clipping box above it, below `top` (or up to and
// including the page when top is null). A scroll view on d's axis that holds `from` lets what
// lies beyond its viewport in direction d count.
bool seenBox(const RenderBox& box, const RenderBox* from, TraversalDirection d, const RenderBox* top) {
    QRectF r(QPointF(), box.size());
    const RenderBox* b = &box;
    for (const RenderBox* p = b->parent(); p; b = p, p = p->parent()) {
        if (p == top) return shows(r);
        r = p->childTransform(*b).mapRect(r);
        if (!p->clipsChildren()) continue;
        const QRectF clip(QPointF(), p->size());
        if (from && p->isScrollViewport() && (static_cast<const ScrollViewportBox*>(p)->axis() == Axis::vertical) == vertical(d) &&
            holds(p, from)) {
            // The move scrolls this view: what lies beyond its edge in d shows at that edge
            // (the boxes above see it there).
            switch (d) {
            case TraversalDirection::down: r.translate(0, std::min(0.0, clip.bottom() - r.bottom())); break;
            case TraversalDirection::up: r.translate(0, std::max(0.0, clip.top() - r.top())); break;
            case TraversalDirection::right: r.translate(std::min(0.0, clip.right() - r.right()), 0); break;
            case TraversalDirection::left: r.translate(std::max(0.0, clip.left() - r.left()), 0); break;
            }
        }
        r = r.intersected(clip);
        if (!shows(r)) return false;
    }
    // b is the page's root box.
    return shows(r.intersected(QRectF(QPointF(), b->size())));
}

bool inDirection(const QRectF& r, const QRectF& c, TraversalDirection d) {
    const QPointF m = c.center();
    switch (d) {
    case TraversalDirection::down: return m.y() >= r.bottom();
    case TraversalDirection::up: return m.y() <= r.top();
    case TraversalDirection::right: return m.x() >= r.right();
    case TraversalDirection::left: return m.x() <= r.left();
    }
    return false;
}

bool inBand(const QRectF& r, const QRectF& c, TraversalDirection d) {
    if (vertical(d)) return std::min(r.right(), c.right()) - std::max(r.left(), c.left()) > 0.5;
    return std::min(r.bottom(), c.bottom()) - std::max(r.top(), c.top()) > 0.5;
}

// Distance along d from r's far edge to c's near edge (never negative).
double along(const QRectF& r, const QRectF& c, TraversalDirection d) {
    switch (d) {
    case TraversalDirection::down: return std::max(0.0, c.top() - r.bottom());
    case TraversalDirection::up: return std::max(0.0, r.top() - c.bottom());
    case TraversalDirection::right: return std::max(0.0, c.left() - r.right());
    case TraversalDirection::left: return std::max(0.0, r.left() - c.right());
    }
    return 0;
}

double perpendicularCentres(const QRectF& r, const QRectF& c, TraversalDirection d) {
    return vertical(d) ? std::abs(c.center().x() - r.center().x()) : std::abs(c.center().y() - r.center().y());
}

double rectDistance(const QRectF& a, const QRectF& b) {
    const double dx = std::max({0.0, b.left() - a.right(), a.left() - b.right()});
    const double dy = std::max({0.0, b.top() - a.bottom(), a.top() - b.bottom()});
    return std::hypot(dx, dy);
}

}  // namespace

bool seen(const FocusNode& candidate, const FocusNode* from, TraversalDirection d) {
    const RenderBox* box = boxOf(candidate);
    return box && seenBox(*box, from ? boxOf(*from) : nullptr, d, nullptr);
}

std::vector<FocusNode*> seenCandidates(FocusScopeNode& scope, const FocusNode* from, TraversalDirection d) {
    std::vector<FocusNode*> out = candidates(scope, from);
    std::erase_if(out, [&](FocusNode* n) { return !seen(*n, from, d); });
    return out;
}

FocusNode* pickInDirection(const FocusNode& from, const QRectF& r, TraversalDirection d,
                           const std::vector<FocusNode*>& all) {
    std::vector<std::pair<FocusNode*, QRectF>> cands;
    for (FocusNode* n : all) {
        if (n == &from) continue;
        const QRectF c = n->rect();
        if (inDirection(r, c, d)) cands.emplace_back(n, c);
    }
    // The innermost group with candidates in the direction keeps them; one without may stop.
    for (FocusNode* group = from.enclosingGroup(); group; group = group->enclosingGroup()) {
        decltype(cands) inside;
        for (auto& p : cands)
            if (group->isAncestorOf(p.first)) inside.push_back(p);
        if (!inside.empty()) {
            cands = std::move(inside);
            break;
        }
        const GroupEdges& edges = group->groupEdges();
        if ((vertical(d) ? edges.vertical : edges.horizontal) == GroupEdge::stop) return nullptr;
    }
    if (cands.empty()) return nullptr;
    decltype(cands) band;
    for (auto& p : cands)
        if (inBand(r, p.second, d)) band.push_back(p);
    FocusNode* best = nullptr;
    // The best candidate's distance and its tie-break (the other distance), nearest first.
    double bestDistance = std::numeric_limits<double>::infinity(), bestTie = bestDistance;
    if (!band.empty()) {
        for (auto& [n, c] : band) {
            const double a = along(r, c, d), b = perpendicularCentres(r, c, d);
            if (a < bestDistance - 1e-9 || (std::abs(a - bestDistance) <= 1e-9 && b < bestTie - 1e-9)) {
                best = n, bestDistance = a, bestTie = b;
            }
        }
        return best;
    }
    for (auto& [n, c] : cands) {
        const double a = rectDistance(r, c), b = QLineF(r.center(), c.center()).length();
        if (a < bestDistance - 1e-9 || (std::abs(a - bestDistance) <= 1e-9 && b < bestTie - 1e-9)) {
            best = n, bestDistance = a, bestTie = b;
        }
    }
    return best;
}

FocusNode* nextInLazyList(FocusScopeNode& scope, const FocusNode& from, TraversalDirection d, const FocusNode* picked) {
    RenderBox* fromBox = boxOf(from);
    if (!fromBox) return nullptr;
    RenderLazyList* list = nullptr;
    for (RenderBox* b = fromBox->parent(); b && !list; b = b->parent())
        if (auto* l = dynamic_cast<RenderLazyList*>(b); l && (l->axis() == Axis::vertical) == vertical(d)) list = l;
    if (!list || (picked && holds(list, boxOf(*picked)))) return nullptr;
    const int at = list->indexOf(*fromBox);
    if (at < 0) return nullptr;
    const int step = std::max(1, list->params().columns);
    const int next = forward(d) ? at + step : at - step;
    if (next < 0 || next >= list->params().itemCount) return nullptr;
    list->buildItem(next);
    const RenderBox* item = list->itemAt(next);
    if (!item) return nullptr;
    // What the item shows of itself (its own clips count, the list's viewport does not).
    std::vector<FocusNode*> inItem;
    for (FocusNode* n : candidates(scope, &from))
        if (const RenderBox* b = boxOf(*n); b && holds(item, b) && seenBox(*b, nullptr, d, list)) inItem.push_back(n);
    return pickInDirection(from, from.rect(), d, inItem);
}

}  // namespace traversal
}  // namespace ui
