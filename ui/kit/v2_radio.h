#pragma once
// V2Radio: the mark of a single-choice option: a ring, with a dot when selected; dark when
// the option's row is highlighted (its face is white).
#include "platform/ui/view.h"

struct V2Radio {
    ui::Key key;
    bool selected = false;
    bool focused = false;

    ui::ViewPtr build(ui::BuildContext& context) const;
};
