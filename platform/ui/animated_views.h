#pragma once
// Implicit animations: views that animate to a new value over a duration when their parent
// gives them one, starting from the value currently shown (so a change mid-way turns smoothly).
//   TweenBuilder<T>: builds from the animated value of T (numbers, colours, offsets, sizes,
//     decorations: anything with a ui::lerp).
//   AnimatedOpacity, AnimatedDecoratedBox, AnimatedSizedBox, AnimatedOffset, AnimatedSlide,
//     AnimatedScale: the common cases (a face that changes size, a tile that rises, a sheet
//     that slides in, a card that grows).
//   AnimatedSwitcher: a cross-fade when the child changes (by type or key): the old child fades
//     out while the new one fades in, both laid out together (filling the switcher's box). The
//     old child takes no focus from the change on.
// With animation::reducedMotion() on, values jump at once.
#include "platform/ui/animation_controller.h"
#include "platform/ui/decorated_box.h"
#include "platform/ui/opacity.h"
#include "platform/ui/state.h"
#include "platform/ui/sized_box.h"
#include "platform/ui/transform.h"
#include "platform/ui/tween.h"

#include <chrono>

namespace ui {

template <typename T>
struct TweenBuilder;

template <typename T>
class TweenBuilderState final : public State<TweenBuilder<T>> {
public:
    void onCreate() override {
        _shown = _from = _to = this->view().value;
        _controller = std::make_unique<AnimationController>(this->context(), this->view().duration);
        _controller->addListener([this] {
            _shown = lerp(_from, _to, this->view().curve(_controller->value()));
            this->setState();
        });
    }
    void onUpdate(const TweenBuilder<T>& old) override {
        _controller->setDuration(this->view().duration);
        if (this->view().value == old.value || this->view().value == _to) return;
        _from = _shown;
        _to = this->view().value;
        _controller->forward(0.0);
        if (!_controller->isAnimating()) _shown = _to;
    }
    ViewPtr build(BuildContext& ctx) override { return this->view().builder(ctx, _shown, this->view().child); }
    void dispose() override { _controller.reset(); }
    const T& shown() const { return _shown; }

private:
    std::unique_ptr<AnimationController> _controller;
    T _from{}, _to{}, _shown{};
};

template <typename T>
struct TweenBuilder {
    Key key;
    T value{};
    std::chrono::milliseconds duration{200};
    Curve curve;
    std::function<ViewPtr(BuildContext&, const T&, const ViewPtr& child)> builder;
    ViewPtr child;
    std::unique_ptr<StateBase> createState() const { return std::make_unique<TweenBuilderState<T>>(); }
};

struct AnimatedOpacity {
    Key key;
    double opacity = 1;
    std::chrono::milliseconds duration{200};
    Curve curve;
    ViewPtr child;
    ViewPtr build(BuildContext&) const {
        return TweenBuilder<double>{.value = opacity, .duration = duration, .curve = curve,
                                    .builder = [](BuildContext&, const double& v, const ViewPtr& c) { return Opacity{.opacity = v, .child = c}; },
                                    .child = child};
    }
};

struct AnimatedDecoratedBox {
    Key key;
    BoxDecoration decoration;
    std::chrono::milliseconds duration{200};
    Curve curve;
    ViewPtr child;
    ViewPtr build(BuildContext&) const {
        return TweenBuilder<BoxDecoration>{.value = decoration, .duration = duration, .curve = curve,
                                           .builder = [](BuildContext&, const BoxDecoration& d, const ViewPtr& c) {
                                               return DecoratedBox{.decoration = d, .child = c};
                                           },
                                           .child = child};
    }
};

// A fixed width and/or height that animates to a new one (an axis left empty follows the
// child and does not animate).
struct AnimatedSizedBox {
    Key key;
    std::optional<double> width, height;
    std::chrono::milliseconds duration{200};
    Curve curve;
    ViewPtr child;
    ViewPtr build(BuildContext&) const {
        return TweenBuilder<QSizeF>{.value = QSizeF(width.value_or(-1), height.value_or(-1)), .duration = duration, .curve = curve,
                                    .builder = [](BuildContext&, const QSizeF& s, const ViewPtr& c) {
                                        return SizedBox{.width = s.width() >= 0 ? std::optional(s.width()) : std::nullopt,
                                                        .height = s.height() >= 0 ? std::optional(s.height()) : std::nullopt,
                                                        .child = c};
                                    },
                                    .child = child};
    }
};

// The child moved by an offset in logical units (painting and hit testing; layout stays).
struct AnimatedOffset {
    Key key;
    QPointF offset;
    std::chrono::milliseconds duration{200};
    Curve curve;
    ViewPtr child;
    ViewPtr build(BuildContext&) const {
        return TweenBuilder<QPointF>{.value = offset, .duration = duration, .curve = curve,
                                     .builder = [](BuildContext&, const QPointF& o, const ViewPtr& c) { return Transform::translate(o, c); },
                                     .child = child};
    }
};

// The child moved by an offset in fractions of its own size: (0, 1) is one height down.
struct AnimatedSlide {
    Key key;
    QPointF offset;
    std::chrono::milliseconds duration{200};
    Curve curve;
    ViewPtr child;
    ViewPtr build(BuildContext&) const {
        return TweenBuilder<QPointF>{.value = offset, .duration = duration, .curve = curve,
                                     .builder = [](BuildContext&, const QPointF& o, const ViewPtr& c) {
                                         return FractionalTranslation{.translation = o, .child = c};
                                     },
                                     .child = child};
    }
};

// The child scaled about an origin in its box.
struct AnimatedScale {
    Key key;
    double scale = 1;
    Alignment origin = Alignment::center();
    std::chrono::milliseconds duration{200};
    Curve curve;
    ViewPtr child;
    ViewPtr build(BuildContext&) const {
        return TweenBuilder<double>{.value = scale, .duration = duration, .curve = curve,
                                    .builder = [o = origin](BuildContext&, const double& s, const ViewPtr& c) { return Transform::scale(s, c, o); },
                                    .child = child};
    }
};

struct AnimatedSwitcher {
    Key key;
    std::chrono::milliseconds duration{200};
    // Lays out the children shown together, the outgoing ones first and the current one last.
    // Unset: a stack whose children fill the switcher's box (centred on an unbounded axis).
    std::function<ViewPtr(Views children)> layoutBuilder;
    // Shows a child at its animation's value (0 gone, 1 fully in; it rises for the incoming
    // child and falls for an outgoing one). Unset: a fade.
    std::function<ViewPtr(const ViewPtr& child, double value)> transitionBuilder;
    ViewPtr child;
    std::unique_ptr<StateBase> createState() const;
};

}  // namespace ui
