#pragma once
// FillSwitcher: a backdrop that cross-fades when its image changes. Callers key the child by
// its address, so a new address is a new child: the old one fades out while the new one fades
// in, both filling the box.
#include "platform/ui/view.h"

#include <chrono>

struct FillSwitcher {
    ui::Key key;
    ui::ViewPtr child;  // a NetImage keyed by its address
    std::chrono::milliseconds duration{300};

    ui::ViewPtr build(ui::BuildContext& context) const;
};
