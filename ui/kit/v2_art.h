#pragma once
// V2Art: the frame of a card's artwork: a rounded panel-coloured box of a fixed size whose
// content is clipped to its corners. Focused, it draws a drop shadow and a 4-wide white ring
// outside a 4-wide dark gap; size and ring animate over 120 ms.
#include "platform/ui/decoration.h"
#include "platform/ui/view.h"

#include <chrono>

struct V2Art {
    ui::Key key;
    ui::ViewPtr child;  // the artwork's layers, filling the frame
    bool focused = false;
    double radius = 14;
    double width = 200;
    double height = 300;

    ui::ViewPtr build(ui::BuildContext& context) const;
};

namespace v2_art {
inline constexpr std::chrono::milliseconds kAnimation{120};
inline constexpr QRgb kFill = 0xFF1A1E27;
// How far the focused frame's ring and drop shadow reach past its left, right and top edges
// (the shadow's blur): a scroll view that clips a card needs this room around it.
inline constexpr double kFocusReach = 16;
// The frame's decoration: its fill and radius, and when focused the three shadows in the
// order they paint (drop shadow, white ring of spread 8, background ring of spread 4 over it).
ui::BoxDecoration decoration(bool focused, double radius);
// The same part-way through the ring's fade (0 none, 1 the whole ring).
ui::BoxDecoration decorationAt(double ring, double radius);
}  // namespace v2_art
