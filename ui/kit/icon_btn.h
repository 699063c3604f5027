#pragma once
// IconBtn: the round icon button of the top bar; white with a dark icon when highlighted.
// It never scrolls itself into view.
#include "platform/ui/view.h"

#include <functional>

struct IconBtn {
    ui::Key key;
    QString icon;  // a KrvIcon name
    std::function<void()> onTap;
    double size = 64;

    ui::ViewPtr build(ui::BuildContext& context) const;
};
