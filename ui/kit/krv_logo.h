#pragma once
// KrvLogo: the product's logo from the asset files, contained and centred: the square icon
// ("assets/images/korvane-icone.svg") at the given height and its own width, or the horizontal
// logo ("assets/images/korvane-horizontal.svg") at the given height and 751 / 212 of it wide.
#include "platform/ui/view.h"

#include <QString>

struct KrvLogo {
    ui::Key key;
    bool iconOnly = false;
    double height = 52;

    static inline const QString kIconAsset = QStringLiteral("assets/images/korvane-icone.svg");
    static inline const QString kHorizontalAsset = QStringLiteral("assets/images/korvane-horizontal.svg");
    static constexpr double kHorizontalAspect = 751.0 / 212.0;

    ui::ViewPtr build(ui::BuildContext& context) const;
};
