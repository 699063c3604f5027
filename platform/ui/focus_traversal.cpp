#include "platform/ui/focus_traversal.h"

#include "platform/ui/element.h"
#include "platform/ui/focus_manager.h"
#include "platform/ui/focus_node.h"
#include "platform/ui/view_host.h"

#include <QLineF>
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

FocusNode* pickInDirection(const FocusNode& from, const QRectF& r, TraversalDirection d,
                           const std::vector<FocusNode*>& all) {
    std::vector<std::pair<FocusNode*, QRectF>> cands;
    for (FocusNode* n : all) {
        if (n == &from) continue;
        const QRectF c = n->rect();
        if (inDirection(r, c, d)) cands.emplace_back(n, c);
    }
    if (cands.empty()) return nullptr;
    if (FocusNode* group = from.enclosingGroup()) {
        decltype(cands) same;
        for (auto& p : cands)
            if (p.first->enclosingGroup() == group) same.push_back(p);
        if (!same.empty()) cands = std::move(same);
    }
    decltype(cands) band;
    for (auto& p : cands)
        if (inBand(r, p.second, d)) band.push_back(p);
    FocusNode* best = nullptr;
    double k1 = std::numeric_limits<double>::infinity(), k2 = k1;
    if (!band.empty()) {
        for (auto& [n, c] : band) {
            const double a = along(r, c, d), b = perpendicularCentres(r, c, d);
            if (a < k1 - 1e-9 || (std::abs(a - k1) <= 1e-9 && b < k2 - 1e-9)) {
                best = n, k1 = a, k2 = b;
            }
        }
        return best;
    }
    for (auto& [n, c] : cands) {
        const double a = rectDistance(r, c), b = QLineF(r.center(), c.center()).length();
        if (a < k1 - 1e-9 || (std::abs(a - k1) <= 1e-9 && b < k2 - 1e-9)) {
            best = n, k1 = a, k2 = b;
        }
    }
    return best;
}

}  // namespace traversal
}  // namespace ui
