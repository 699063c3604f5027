#pragma once
// Bringing a box into view in its enclosing scroll views.
//
// revealIfHidden: for each enclosing scroll view from the innermost outwards, compute offset0
//   (the box's leading edge at the viewport's leading edge) and offset1 (its trailing edge at
//   the trailing edge); when the current offset lies within [offset1 - 0.5, offset0 + 0.5] the
//   box is fully visible there and that view stays; otherwise it animates to the offset that
//   places the box at the alignment, clamped to the extents.
// revealAtMargin: the nearest scroll view animates so that the box's leading edge sits `margin`
//   after the viewport's leading edge (clamped), even when the box is already visible.
// ensureVisible: every enclosing scroll view moves so that the box stands at the alignment,
//   visible or not; at once when the duration is zero.
// Defaults: 200 ms, ease-out cubic (a focused node's reveal policy gives its own duration). A
// new scroll animation on a view replaces the running one.
#include "platform/ui/curve.h"

#include <chrono>

namespace ui {

class FocusNode;
class RenderBox;
class ScrollViewportBox;

namespace scroll {
inline constexpr std::chrono::milliseconds kRevealDuration{200};

void revealIfHidden(const RenderBox& box, double alignment, std::chrono::milliseconds duration = kRevealDuration,
                    Curve curve = Curve::easeOutCubic());
void revealAtMargin(const RenderBox& box, double margin, std::chrono::milliseconds duration = kRevealDuration,
                    Curve curve = Curve::easeOutCubic());
void ensureVisible(const RenderBox& box, double alignment, std::chrono::milliseconds duration = kRevealDuration,
                   Curve curve = Curve::easeOutCubic());
// Applies a focused node's reveal policy (the focus manager calls it after the frame in which
// a node gained focus by keys or code; focus given by a pointer never scrolls).
void revealFocused(FocusNode& node);
// The enclosing scroll viewports of a box, nearest first.
std::vector<ScrollViewportBox*> viewportsOf(const RenderBox& box);
}  // namespace scroll

}  // namespace ui
