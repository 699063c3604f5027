#pragma once
// The controls of the player screen: round transport buttons, track pills, the progress bar,
// the rows of a track sheet and the wide buttons of the resume question. Each is a Focusable
// whose face follows its highlighted flag.
#include "platform/ui/focus_node.h"
#include "platform/ui/view.h"

#include <QString>
#include <functional>

namespace player_screen::detail {

// A transport button: a disc of 96 (big) or 76 with an icon of 40 or 34.
struct RoundCtl {
    ui::Key key;
    QString icon;
    std::function<void()> onTap;
    bool big = false;
    ui::FocusNode* focusNode = nullptr;
    bool autofocus = false;
    ui::ViewPtr build(ui::BuildContext& context) const;
};

// A track pill: 64 high, an icon of 30, a 12 gap and a bold label.
struct PillCtl {
    ui::Key key;
    QString icon;
    QString label;
    double padding = 18;
    std::function<void()> onTap;
    ui::ViewPtr build(ui::BuildContext& context) const;
};

// The progress bar: a track with the accent fill and a knob on its end. A tap or a horizontal
// drag scrubs (fractions of the width); arrow left and right nudge by 10 s while it has focus.
struct ProgressBar {
    ui::Key key;
    double value = 0;  // 0..1
    std::function<void(int seconds)> onNudge;
    std::function<void(double fraction)> onScrub;
    std::function<void()> onScrubEnd;
    ui::FocusNode* focusNode = nullptr;
    ui::ViewPtr build(ui::BuildContext& context) const;

    static constexpr double kHeight = 36;
    // The fraction of a pointer's x in a bar of this width (0 for no width).
    static double fractionAt(double x, double width);
};

// A row of a track sheet: a radio mark and the label, 84 high.
struct TrackItem {
    ui::Key key;
    QString label;
    bool checked = false;
    std::function<void()> onTap;
    bool autofocus = false;
    ui::ViewPtr build(ui::BuildContext& context) const;
};

// The wide button of the resume question: 80 high, radius 40, icon 30 and a 26 label.
struct WideButton {
    ui::Key key;
    QString label;
    QString icon;
    std::function<void()> onTap;
    bool autofocus = false;
    ui::ViewPtr build(ui::BuildContext& context) const;
};

}  // namespace player_screen::detail
