#pragma once
// Focusable: the focus, hover and tap wrapper of every focusable control. It joins the three
// ways of reaching a control into one highlighted flag that the caller draws the face from:
// highlighted while a mouse hovers it, or while it has focus and remote-control mode is on or
// the page runs on a television. A tap focuses the control and runs onTap; so does the
// activate key. Focus that arrives by keys or code scrolls the control into view (reveal-if-
// hidden at revealAlignment, or the margin rule: its leading edge revealMargin after the
// nearest viewport's); focus given by a tap never scrolls.
//
//   Focusable{.builder = [](ui::BuildContext&, bool h) { return face(h); }, .onTap = open}
#include "platform/ui/focus_node.h"
#include "platform/ui/state.h"
#include "platform/ui/view.h"

#include <chrono>
#include <functional>
#include <memory>

struct Focusable {
    ui::Key key;
    std::function<ui::ViewPtr(ui::BuildContext&, bool highlighted)> builder;
    std::function<void()> onTap;    // a tap and the activate key
    std::function<void()> onFocus;  // each time the control gains focus
    ui::FocusNode* focusNode = nullptr;  // the caller's, never disposed here; null: its own
    bool autofocus = false;
    double revealAlignment = 0.5;  // 0 leading edge, 0.5 centred, 1 trailing edge
    bool scrollOnFocus = true;     // false in fixed bars and panels
    bool revealIfHidden = true;    // false: the margin rule
    double revealMargin = 72;
    // Sees key events while the control has focus, before its ancestors.
    std::function<ui::KeyResult(ui::FocusNode&, const ui::KeyEvent&)> onKey;

    std::unique_ptr<ui::StateBase> createState() const;
};

namespace focusable {
// How long a reveal's scroll takes (ease-out cubic).
inline constexpr std::chrono::milliseconds kRevealDuration{160};
// The highlighted flag's rule.
inline bool highlighted(bool hovered, bool focused, bool remoteMode, bool tv) { return hovered || (focused && (remoteMode || tv)); }
}  // namespace focusable
