#pragma once
// IssueScreen: the screen of the phases network (the panel was not reachable or answered with
// an error) and listIssue (the device's list failed to open). It says what went wrong and what
// to do, shows the device's MAC and key, and offers the ways out chosen by the phase, the
// reason, the login source and the panel's login options. Back asks whether to leave the
// program; its only state is being shown (a failed sign-out reports to a screen still there).
#include "platform/ui/state.h"
#include "platform/ui/view.h"

#include <memory>

struct IssueScreen {
    ui::Key key;
    std::unique_ptr<ui::StateBase> createState() const;
};

namespace issue_screen::detail {

// The layout on a canvas of the given size (design units).
struct Layout {
    bool narrow = false;      // the card stands below the texts
    double top = 0;           // where the content begins
    double side = 0;          // the side margin
    double textWidth = 0;     // wide only
    double cardWidth = 0;     // wide only
    double cardMinHeight = 0;
    static Layout of(QSizeF canvas);
};

}  // namespace issue_screen::detail
