#pragma once
// What a page knows of the window it is shown in: its logical size, pixel ratio, paddings
// and insets, and the text scale. The host puts a MediaScope above every page.
#include "platform/ui/geometry.h"
#include "platform/ui/view.h"

namespace ui {

struct MediaInfo {
    QSizeF size{1920, 1080};
    double devicePixelRatio = 1;
    Insets padding;
    Insets viewPadding;
    Insets viewInsets;
    double textScale = 1;
    bool operator==(const MediaInfo&) const = default;
};

struct MediaScope {
    Key key;
    MediaInfo info;
    ViewPtr child;

    bool updateShouldNotify(const MediaScope& old) const { return !(info == old.info); }
    // The nearest media information (subscribing), or the defaults when there is none.
    static const MediaInfo& of(BuildContext& context);
};

}  // namespace ui
