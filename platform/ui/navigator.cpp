#include "platform/ui/navigator.h"

#include "platform/ui/builder.h"
#include "platform/ui/focus_view.h"
#include "platform/ui/hit_test_views.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/overlay.h"
#include "platform/ui/stack.h"
#include "platform/ui/ticker_mode.h"

namespace ui {

void RouteObserver::unsubscribe(RouteAware* aware) {
    for (auto& [r, set] : _subs) set.erase(aware);
}

void RouteObserver::didPush(Route* route, Route* previous) {
    if (auto it = _subs.find(previous); previous && it != _subs.end())
        for (RouteAware* a : std::vector<RouteAware*>(it->second.begin(), it->second.end())) a->didPushNext();
    if (auto it = _subs.find(route); it != _subs.end())
        for (RouteAware* a : std::vector<RouteAware*>(it->second.begin(), it->second.end())) a->didPush();
}

void RouteObserver::didPop(Route* route, Route* previous) {
    if (auto it = _subs.find(route); it != _subs.end()) {
        for (RouteAware* a : std::vector<RouteAware*>(it->second.begin(), it->second.end())) a->didPop();
        _subs.erase(route);
    }
    if (auto it = _subs.find(previous); previous && it != _subs.end())
        for (RouteAware* a : std::vector<RouteAware*>(it->second.begin(), it->second.end())) a->didPopNext();
}

std::unique_ptr<StateBase> Navigator::createState() const { return std::make_unique<NavigatorState>(); }

NavigatorState* Navigator::of(BuildContext& context) {
    if (auto* s = dynamic_cast<NavigatorState*>(context.state())) return s;
    return context.findAncestorState<NavigatorState>();
}

void NavigatorState::onCreate() {
    if (!context().findAncestorState<NavigatorState>())
        _systemBack = Lifecycle::instance().addBackHandler([this] { return mounted() && maybePop(); });
    if (view().initialRoute)
        if (RoutePtr r = view().initialRoute()) {
            install(r);
            r->_animation->setValue(1);
            _stack.push_back(r);
            for (RouteObserver* o : view().observers)
                if (r->isPageRoute()) o->didPush(r.get(), nullptr);
            focusTop();
        }
}

void NavigatorState::dispose() {
    if (_systemBack) Lifecycle::instance().removeBackHandler(_systemBack);
    for (auto& r : _stack) {
        r->_result.set(std::nullopt);
        r->_animation.reset();
        r->_navigator = nullptr;
    }
    _stack.clear();
}

Route* NavigatorState::top() const {
    for (auto it = _stack.rbegin(); it != _stack.rend(); ++it)
        if (!(*it)->_popping) return it->get();
    return nullptr;
}

Route* NavigatorState::pageBelow(const Route* route) const {
    bool seen = route == nullptr;
    for (auto it = _stack.rbegin(); it != _stack.rend(); ++it) {
        if (it->get() == route) {
            seen = true;
            continue;
        }
        if (seen && !(*it)->_popping && (*it)->isPageRoute()) return it->get();
    }
    return nullptr;
}

void NavigatorState::install(const RoutePtr& route) {
    route->_navigator = this;
    route->_id = _nextId++;
    route->_animation = std::make_unique<AnimationController>(scheduler(), route->transitionDuration(),
                                                              route->reverseTransitionDuration());
    Route* raw = route.get();
    route->_page = Builder{.builder = [raw](BuildContext& c) { return raw->buildRoute(c); }};
    route->_animation->addStatusListener([this, raw](AnimationStatus s) {
        if (s == AnimationStatus::dismissed && raw->_popping)
            finish(raw);
        else if (mounted())
            setState();
    });
}

void NavigatorState::focusTop() {
    afterFrameWhileMounted([this] {
        if (Route* r = top()) r->focusScope().requestFocus();
    });
}

async::Promise<RouteResult> NavigatorState::push(RoutePtr route) {
    Route* below = pageBelow(nullptr);
    install(route);
    _stack.push_back(route);
    route->_animation->forward();
    if (route->isPageRoute())
        for (RouteObserver* o : view().observers) o->didPush(route.get(), below);
    setState();
    focusTop();
    return route->_result;
}

bool NavigatorState::canPop() const {
    int live = 0;
    for (auto& r : _stack) live += !r->_popping;
    return live > 1;
}

bool NavigatorState::pop(RouteResult result) {
    Route* r = top();
    if (!r || !canPop()) return false;
    r->_popping = true;
    r->_result.set(std::move(result));
    if (r->isPageRoute()) {
        Route* below = pageBelow(r);
        for (RouteObserver* o : view().observers) o->didPop(r, below);
    }
    focusTop();
    setState();
    r->_animation->reverse();
    return true;
}

bool NavigatorState::maybePop(RouteResult result) {
    Route* r = top();
    // The guards are asked on the first route too: a page that refuses to close may run its
    // own action there (a phase screen asks whether to leave the program). It is never popped.
    if (!r || !r->allowsPop() || !canPop()) return false;
    return pop(std::move(result));
}

async::Promise<RouteResult> NavigatorState::replaceTop(RoutePtr route) {
    Route* old = top();
    install(route);
    if (old) {
        old->_result.set(std::nullopt);
        auto it = std::find_if(_stack.begin(), _stack.end(), [old](const RoutePtr& p) { return p.get() == old; });
        if (it != _stack.end()) {
            RoutePtr keep = *it;
            *it = route;
            retire(keep);
        }
    } else {
        _stack.push_back(route);
    }
    route->_animation->forward();
    setState();
    focusTop();
    return route->_result;
}

void NavigatorState::popUntilFirst() {
    while (_stack.size() > 1) {
        RoutePtr r = _stack.back();
        _stack.pop_back();
        if (!r->_popping && r->isPageRoute()) {
            Route* below = pageBelow(nullptr);
            for (RouteObserver* o : view().observers) o->didPop(r.get(), below);
        }
        r->_result.set(std::nullopt);
        retire(r);
    }
    setState();
    focusTop();
}

void NavigatorState::remove(Route* route) {
    auto it = std::find_if(_stack.begin(), _stack.end(), [route](const RoutePtr& p) { return p.get() == route; });
    if (it == _stack.end()) return;
    const bool wasTop = top() == route;
    RoutePtr keep = *it;
    _stack.erase(it);
    keep->_result.set(std::nullopt);
    retire(keep);
    setState();
    if (wasTop) focusTop();
}

void NavigatorState::finish(Route* route) {
    auto it = std::find_if(_stack.begin(), _stack.end(), [route](const RoutePtr& p) { return p.get() == route; });
    if (it == _stack.end()) return;
    RoutePtr keep = *it;
    _stack.erase(it);
    retire(keep);
    if (mounted()) setState();
}

void NavigatorState::retire(const RoutePtr& route) {
    // Its page still listens to the animation until the next frame removes it (and the
    // animation may be calling its last status listener now): release it after that frame.
    route->_popping = true;
    scheduler().afterFrame([route] {
        route->_animation.reset();
        route->_navigator = nullptr;
    });
}

ViewPtr NavigatorState::build(BuildContext&) {
    // Each route's page is the same view from build to build: only the wrappers below change
    // (covered, closing), so a push, a pop or a transition's end rebuilds no page. A page that
    // an opaque page covers is offstage and its tickers are muted.
    Views pages;
    for (std::size_t i = 0; i < _stack.size(); ++i) {
        Route* r = _stack[i].get();
        bool covered = false;
        for (std::size_t j = i + 1; j < _stack.size(); ++j)
            if (_stack[j]->opaque() && _stack[j]->_animation && _stack[j]->_animation->isCompleted() && !_stack[j]->_popping) covered = true;
        pages.push_back(keyed(Key(qint64(r->_id)),
                              FocusScope{.node = &r->_scope,
                                         .child = RouteScope{.route = r,
                                                             .child = TickerMode{.enabled = !covered,
                                                                                 .child = Offstage{.offstage = covered,
                                                                                                   .child = IgnorePointer{.ignoring = r->_popping,
                                                                                                                          .child = r->_page}}}}}));
    }
    return FocusScope{.node = &_scope, .child = Overlay{.child = Stack{.fit = StackFit::expand, .children = pages}}};
}

}  // namespace ui
