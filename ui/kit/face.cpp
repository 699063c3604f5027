#include "ui/kit/face.h"

#include "platform/ui/animated_views.h"
#include "platform/ui/tween.h"

ui::BoxShadow kit::liftShadow(double amount) {
    return ui::BoxShadow{.color = QColor(0, 0, 0, int(std::lround(128 * amount))), .offset = QPointF(0, 6), .blur = 14, .spread = 0};
}

QColor kit::mix(const QColor& from, const QColor& to, double amount) {
    if (amount <= 0) return from;
    if (amount >= 1) return to;
    return ui::lerp(from, to, amount);
}

ui::ViewPtr kit::animatedFace(bool highlighted, std::function<ui::ViewPtr(double amount)> build, std::chrono::milliseconds duration) {
    return ui::TweenBuilder<double>{.value = highlighted ? 1.0 : 0.0,
                                    .duration = duration,
                                    .builder = [build = std::move(build)](ui::BuildContext&, const double& amount, const ui::ViewPtr&) {
                                        return build(amount);
                                    }};
}
