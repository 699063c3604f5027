#include "platform/ui/route.h"

#include "platform/ui/builder.h"
#include "platform/ui/decorated_box.h"
#include "platform/ui/gesture_detector.h"
#include "platform/ui/navigator.h"
#include "platform/ui/opacity.h"
#include "platform/ui/shortcuts.h"
#include "platform/ui/stack.h"

namespace ui {

Route::~Route() = default;

bool Route::isCurrent() const { return _navigator && _navigator->top() == this; }

ListenerId Route::addPopGuard(std::function<bool()> guard) {
    _guards.emplace_back(_nextGuard, std::move(guard));
    return _nextGuard++;
}

void Route::removePopGuard(ListenerId id) {
    std::erase_if(_guards, [id](const auto& g) { return g.first == id; });
}

bool Route::allowsPop() const {
    auto guards = _guards;
    for (auto it = guards.rbegin(); it != guards.rend(); ++it)
        if (it->second && !it->second()) return false;
    return true;
}

namespace {
ViewPtr fade(AnimationController* a, ViewPtr child) {
    return ListenableBuilder{.listenable = a,
                             .builder = [a](BuildContext&, const ViewPtr& c) { return Opacity{.opacity = a ? a->value() : 1, .child = c}; },
                             .child = std::move(child)};
}
}  // namespace

ViewPtr PageRoute::buildRoute(BuildContext& context) { return fade(animation(), _builder(context)); }

ViewPtr PopupRoute::buildRoute(BuildContext& context) {
    AnimationController* a = animation();
    ViewPtr content = _builder(context);
    if (_o.transition)
        content = ListenableBuilder{.listenable = a,
                                    .builder = [a, t = _o.transition](BuildContext& c, const ViewPtr& child) { return t(c, a->value(), child); },
                                    .child = content};
    else
        content = fade(a, content);
    const QColor color = _o.barrierColor;
    const bool dismissible = _o.barrierDismissible;
    Route* self = this;
    ViewPtr barrier = GestureDetector{
        .behavior = HitTestBehavior::opaque,
        .onTap = [self, dismissible] {
            if (dismissible && self->navigator() && self->isCurrent()) self->navigator()->maybePop();
        },
        .child = ListenableBuilder{.listenable = a, .builder = [a, color](BuildContext&, const ViewPtr&) {
                                       QColor c = color;
                                       c.setAlphaF(color.alphaF() * a->value());
                                       return DecoratedBox{.decoration = {.color = c}};
                                   }}};
    ViewPtr page = Stack{.fit = StackFit::expand, .children = {barrier, content}};
    if (dismissible) {
        ActionMap actions;
        actions.on<DismissIntent>([self](const DismissIntent&) {
            if (self->navigator()) self->navigator()->maybePop();
        });
        page = Actions{.actions = actions, .child = page};
    }
    return page;
}

Route* RouteScope::of(BuildContext& context) {
    const RouteScope* s = context.findScope<RouteScope>();
    return s ? s->route : nullptr;
}

namespace {
class PopGuardState final : public State<PopGuard> {
public:
    void onCreate() override {
        _route = RouteScope::of(context());
        if (_route) _id = _route->addPopGuard([this] { return !view().canPop || view().canPop(); });
    }
    void dispose() override {
        if (_route) _route->removePopGuard(_id);
    }
    ViewPtr build(BuildContext&) override { return view().child; }

private:
    Route* _route = nullptr;
    ListenerId _id = 0;
};
}  // namespace

std::unique_ptr<StateBase> PopGuard::createState() const { return std::make_unique<PopGuardState>(); }

}  // namespace ui
