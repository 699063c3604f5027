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
    // The ring fades in as one layer of constant shadows: their blurred images are made once
    // for all cards of a size, where animating the shadows themselves would blur again every
    // frame of the fade.
    ui::ViewPtr ring = ui::AnimatedOpacity{.opacity = focused ? 1.0 : 0.0,
                                           .duration = v2_art::kAnimation,
                                           .child = ui::DecoratedBox{.decoration = v2_art::decoration(true, radius)}};
    ui::ViewPtr art = ui::DecoratedBox{
        .decoration = v2_art::decoration(false, radius),
        .child = ui::ClipRRect{.radius = ui::BorderRadius::all(radius),
                               .child = ui::Stack{.fit = ui::StackFit::expand, .children = {child ? child : ui::ViewPtr(ui::SizedBox{})}}}};
    return ui::AnimatedSizedBox{.key = key,
                                .width = width,
                                .height = height,
                                .duration = v2_art::kAnimation,
                                .child = ui::Stack{.fit = ui::StackFit::expand, .children = {std::move(ring), std::move(art)}}};
}
