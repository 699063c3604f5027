#include "ui/kit/v2_art.h"

#include "platform/ui/animated_views.h"
#include "platform/ui/ui.h"
#include "ui/kit/theme.h"

namespace v2_art {

ui::BoxDecoration decoration(bool focused, double radius) {
    ui::BoxDecoration d{.color = QColor::fromRgba(kFill), .radius = ui::BorderRadius::all(radius)};
    if (focused)
        d.shadows = {
            ui::BoxShadow{.color = QColor(0, 0, 0, 153), .offset = QPointF(0, 8), .blur = 16, .spread = 0},
            ui::BoxShadow{.color = Qt::white, .offset = {}, .blur = 0, .spread = 8},
            ui::BoxShadow{.color = C::bg, .offset = {}, .blur = 0, .spread = 4},
        };
    return d;
}

}  // namespace v2_art

ui::ViewPtr V2Art::build(ui::BuildContext&) const {
    return ui::AnimatedSizedBox{
        .key = key,
        .width = width,
        .height = height,
        .duration = v2_art::kAnimation,
        .child = ui::AnimatedDecoratedBox{
            .decoration = v2_art::decoration(focused, radius),
            .duration = v2_art::kAnimation,
            .child = ui::ClipRRect{.radius = ui::BorderRadius::all(radius),
                                   .child = ui::Stack{.fit = ui::StackFit::expand, .children = {child ? child : ui::ViewPtr(ui::SizedBox{})}}}}};
}
