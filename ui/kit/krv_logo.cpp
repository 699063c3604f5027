#include "ui/kit/krv_logo.h"

#include "platform/ui/sized_box.h"
#include "platform/ui/svg.h"

ui::ViewPtr KrvLogo::build(ui::BuildContext&) const {
    const QString& asset = iconOnly ? kIconAsset : kHorizontalAsset;
    double aspect = kHorizontalAspect;
    if (iconOnly) {
        // The icon's own proportions (a square drawing; square when the file is missing).
        const QSizeF natural = ui::svg::naturalSize(ui::svg::readAsset(asset));
        aspect = natural.isEmpty() ? 1.0 : natural.width() / natural.height();
    }
    const QSizeF box(height * aspect, height);
    return ui::SizedBox{.width = box.width(), .height = box.height(),
                        .child = ui::SvgPicture{.asset = asset, .size = box, .fit = ui::BoxFit::contain}};
}
