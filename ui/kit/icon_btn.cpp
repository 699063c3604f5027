#include "ui/kit/icon_btn.h"

#include "platform/ui/ui.h"
#include "ui/kit/face.h"
#include "ui/kit/focusable.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/theme.h"

ui::ViewPtr IconBtn::build(ui::BuildContext&) const {
    const QString name = icon;
    const double side = size;
    auto face = [name, side](ui::BuildContext&, bool h) {
        return kit::animatedFace(h, [name, side](double a) -> ui::ViewPtr {
            ui::BoxDecoration deco{.color = kit::mix(C::w(0.10), Qt::white, a), .shape = ui::BoxShape::circle};
            if (a > 0) deco.shadows.push_back(kit::liftShadow(a));
            return ui::Container{.decoration = deco,
                                 .width = side,
                                 .height = side,
                                 .alignment = ui::Alignment::center(),
                                 .child = KrvIcon{.name = name, .size = 32, .color = kit::mix(Qt::white, C::bg, a)}};
        });
    };
    return Focusable{.key = key, .builder = face, .onTap = onTap, .scrollOnFocus = false};
}
