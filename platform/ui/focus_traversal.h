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
//  0. Seen: only candidates the user can see count: some of the box (half a unit or more each
//     way) lies inside every box above it that clips (scroll views, clips) and inside the page.
//     A scroll view on d's axis that also holds the focused node is the one exception: what
//     lies beyond its viewport in direction d counts, since the move scrolls it into view. So
//     a card clipped away by a row that does not hold the focus, or built in a list's cache
//     margin across the move, is never taken.
//  1. In the direction: a candidate whose centre lies at or beyond R's edge in d (down: centre.y
//     >= R.bottom; up: centre.y <= R.top; right: centre.x >= R.right; left: centre.x <= R.left).
//  2. History: each scope keeps the moves made from it; when the last recorded move was in the
//     opposite direction and landed on the node that is focused now, the move goes back to the
//     node it left, if that is still a candidate (down, down, up, up retraces the path). A move
//     on the other axis, or a focus change by other means, clears the history.
//  3. Group: from the innermost traversal group holding R outwards, the first group that holds
//     candidates in the direction keeps only those; a group with none whose edge on d's axis
//     stops ends the move there (nothing is focused).
//  4. Band: among those, the candidates that overlap R on the perpendicular axis (by more than
//     half a unit). When there are any, the winner is the one whose near edge is closest along
//     d to R's far edge; ties go to the smaller distance between centres on the perpendicular
//     axis, then to tree order.
//  5. Otherwise the nearest: the smallest distance between the two rectangles (Euclidean, 0 on
//     an axis where they overlap); ties go to the smaller distance between centres, then to
//     tree order.
//  6. Lazy lists: when the focused node is an item of a lazy list on d's axis and the rule
//     found nothing in that list, while the list has an item after the focused one in
//     direction d (the next row of a grid), that item is built at once if it is not, and the
//     rule picks among its candidates. Keys pressed faster than the list scrolls are not lost
//     at the edge of the built range.
// A node reached by a move that has no reveal policy of its own is revealed if hidden after
// the frame (its trailing edge at the viewport's trailing edge moving forwards, its leading
// edge at the leading edge moving backwards).
// With the primary focus on a scope (nothing focused in it), a move focuses the first seen
// candidate of the scope in tree order.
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
// Whether the user sees a candidate, for a move in d from `from` (rule 0; from may be null:
// no exception then).
bool seen(const FocusNode& candidate, const FocusNode* from, TraversalDirection d);
// The candidates of rule 0 for a move in d from `from`, in tree order.
std::vector<FocusNode*> seenCandidates(FocusScopeNode& scope, const FocusNode* from, TraversalDirection d);
// The node the directional rule picks from `from` among the candidates (without history).
FocusNode* pickInDirection(const FocusNode& from, const QRectF& fromRect, TraversalDirection d,
                           const std::vector<FocusNode*>& candidates);
// Rule 6: the node in the next item of the lazy list that holds `from`, when `picked` (the
// rule's choice, or null) does not lie in that list; null when there is none.
FocusNode* nextInLazyList(FocusScopeNode& scope, const FocusNode& from, TraversalDirection d, const FocusNode* picked);
}  // namespace traversal

}  // namespace ui
