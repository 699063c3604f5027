#pragma once
// LoadingLine: a spinner and the "loading" text, as narrow as its content.
#include "platform/ui/view.h"

struct LoadingLine {
    ui::Key key;
    ui::ViewPtr build(ui::BuildContext& context) const;
};
