#pragma once
// TopTab: a tab of the top bar, a 64-high pill. The tab of the current page has no action and
// shows a short white underline while it is not highlighted.
#include "platform/ui/view.h"

#include <functional>

struct TopTab {
    ui::Key key;
    QString label;
    bool selected = false;
    std::function<void()> onTap;
    bool autofocus = false;

    ui::ViewPtr build(ui::BuildContext& context) const;
};
