#include "ui/kit/v2_art.h"

#include "platform/ui/animated_views.h"
#include "platform/ui/ui.h"
#include "ui/kit/theme.h"

#include <cmath>

namespace v2_art {

ui::BoxDecoration decoration(bool focused, double radius) { return decorationAt(focused ? 1.0 : 0.0, radius); }

ui::BoxDecoration decorationAt(double ring, double radius) {
    ui::BoxDecoration d{.color = QColor::fromRgba(kFill), .radius = ui::BorderRadius::all(radius)};
    if (ring <= 0) return d;
    ring = std::min(1.0, ring);
    // The blurred drop shadow fades in eighths: each step is blurred once and then found in the
    // shadow cache by every card of the size; the two sharp rings follow the fade exactly.
    const double step = std::ceil(ring * 8) / 8;
    auto alpha = [](QColor c, double f) {
        c.setAlphaF(float(c.alphaF() * f));
        return c;
    };
    d.shadows = {
        ui::BoxShadow{.color = alpha(QColor(0, 0, 0, 153), step), .offset = QPointF(0, 8), .blur = 16, .spread = 0},
        ui::BoxShadow{.color = alpha(Qt::white, ring), .offset = {}, .blur = 0, .spread = 8},
        ui::BoxShadow{.color = alpha(C::bg, ring), .offset = {}, .blur = 0, .spread = 4},
    };
    return d;
}

}  // namespace v2_art

ui::ViewPtr V2Art::build(ui::BuildContext&) const {
    const double r = radius;
    ui::ViewPtr content = ui::ClipRRect{.radius = ui::BorderRadius::all(r),
                                        .child = ui::Stack{.fit = ui::StackFit::expand, .children = {child ? child : ui::ViewPtr(ui::SizedBox{})}}};
    return ui::AnimatedSizedBox{
        .key = key,
        .width = width,
        .height = height,
        .duration = v2_art::kAnimation,
        .child = ui::TweenBuilder<double>{.value = focused ? 1.0 : 0.0,
                                          .duration = v2_art::kAnimation,
                                          .builder = [r](ui::BuildContext&, const double& ring, const ui::ViewPtr& c) -> ui::ViewPtr {
                                              return ui::DecoratedBox{.decoration = v2_art::decorationAt(ring, r), .child = c};
                                          },
                                          .child = std::move(content)}};
}
