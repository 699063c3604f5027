#pragma once
// V2Bar: a progress bar with round ends; the accent fills the done fraction (clamped to
// 0..1) over the track.
#include "platform/ui/view.h"

#include <QColor>
#include <optional>

struct V2Bar {
    ui::Key key;
    double value = 0;
    double height = 6;
    std::optional<QColor> trackColor;  // none: white at 24 %

    ui::ViewPtr build(ui::BuildContext& context) const;
};
