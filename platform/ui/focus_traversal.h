#pragma once
// Moving the focus: Tab order and the directional rule for the arrows.
//
// Candidates: the focusable, traversable (not skipTraversal), attached and laid-out nodes that
// are descendants of the focused node's nearest scope, other than scopes themselves and the
// focused node. A lazy list's items that are not built have no node, so they are no candidates.
//
// Tab order: the candidates in tree (build) order; a traversal group's members are contiguous
// there. Tab goes to the next, Shift-Tab to the previous, wrapping around.
//
// Directional rule, for a move in direction d from the focused box R:
//  1. In the direction: a candidate whose centre lies at or beyond R's edge in d (down: centre.y
//     >= R.bottom; up: centre.y <= R.top; right: centre.x >= R.right; left: centre.x <= R.left).
//  2. History: each scope keeps the moves made from it; when the last recorded move was in the
//     opposite direction and landed on the node that is focused now, the move goes back to the
//     node it left, if that is still a candidate (down, down, up, up retraces the path). A move
//     on the other axis, or a focus change by other means, clears the history.
//  3. Group: when some candidates in the direction share R's traversal group, only those count.
//  4. Band: among those, the candidates that overlap R on the perpendicular axis (by more than
//     half a unit). When there are any, the winner is the one whose near edge is closest along
//     d to R's far edge; ties go to the smaller distance between centres on the perpendicular
//     axis, then to tree order.
//  5. Otherwise the nearest: the smallest distance between the two rectangles (Euclidean, 0 on
//     an axis where they overlap); ties go to the smaller distance between centres, then to
//     tree order.
// With the primary focus on a scope (nothing focused in it), a move focuses the first candidate
// of the scope in tree order.
#include <QRectF>
#include <vector>

namespace ui {

class FocusNode;
class FocusScopeNode;

enum class TraversalDirection { up, down, left, right };
const char* name(TraversalDirection d);

namespace traversal {
// The candidates of a scope in tree order.
std::vector<FocusNode*> candidates(FocusScopeNode& scope, const FocusNode* except = nullptr);
// The node the directional rule picks from `from` among the candidates (without history).
FocusNode* pickInDirection(const FocusNode& from, const QRectF& fromRect, TraversalDirection d,
                           const std::vector<FocusNode*>& candidates);
}  // namespace traversal

}  // namespace ui
