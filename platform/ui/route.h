#pragma once
// Routes: the pages and popups of a navigator.
//  - Route: its transition animation, its focus scope (focus moves into a route when it is
//    pushed and back to the route below when it closes), pop guards and its result.
//  - PageRoute: an opaque page that fades in and out (200 ms each unless given; the
//    application's kit gives its own timings).
//  - PopupRoute: a modal route over the page: a barrier (colour, dismissible by a tap, label)
//    and content with a custom transition (a fade by default). Escape dismisses a dismissible
//    popup (DismissIntent).
#include "platform/async/async.h"
#include "platform/ui/animation_controller.h"
#include "platform/ui/focus_node.h"
#include "platform/ui/state.h"
#include "platform/ui/view.h"

#include <QColor>
#include <QVariant>
#include <chrono>
#include <memory>
#include <optional>

namespace ui {

class NavigatorState;
using RouteResult = std::optional<QVariant>;

class Route : public std::enable_shared_from_this<Route> {
public:
    using Duration = std::chrono::milliseconds;
    virtual ~Route();

    virtual bool isPageRoute() const { return false; }
    virtual bool opaque() const { return false; }
    static constexpr Duration kDefaultTransition{200};
    virtual Duration transitionDuration() const { return kDefaultTransition; }
    virtual Duration reverseTransitionDuration() const { return transitionDuration(); }
    // The route's view: content with its transition (animation() drives it).
    virtual ViewPtr buildRoute(BuildContext& context) = 0;

    NavigatorState* navigator() const { return _navigator; }
    AnimationController* animation() const { return _animation.get(); }
    FocusScopeNode& focusScope() { return _scope; }
    bool isCurrent() const;
    bool isActive() const { return _navigator && !_popping; }
    QString name;  // for debugging and observers

    // A pop guard answers whether the route may be popped; it may refuse and do something
    // of its own instead (ask before leaving). Guards added later are asked first.
    ListenerId addPopGuard(std::function<bool()> guard);
    void removePopGuard(ListenerId id);
    bool allowsPop() const;

    // Completes with the route's result when it is popped (none when removed or replaced).
    async::Promise<RouteResult> result() const { return _result; }

private:
    friend class NavigatorState;
    NavigatorState* _navigator = nullptr;
    std::unique_ptr<AnimationController> _animation;
    // The route's page as the navigator shows it: one view for the route's life, so that the
    // navigator's own rebuilds leave the page alone (it rebuilds on its own dependencies).
    ViewPtr _page;
    FocusScopeNode _scope{QStringLiteral("route")};
    std::vector<std::pair<ListenerId, std::function<bool()>>> _guards;
    ListenerId _nextGuard = 1;
    async::Promise<RouteResult> _result;
    bool _popping = false;
    int _id = 0;
};
using RoutePtr = std::shared_ptr<Route>;

class PageRoute final : public Route {
public:
    explicit PageRoute(std::function<ViewPtr(BuildContext&)> builder, Duration fadeIn = kDefaultTransition,
                       Duration fadeOut = kDefaultTransition)
        : _builder(std::move(builder)), _in(fadeIn), _out(fadeOut) {}
    bool isPageRoute() const override { return true; }
    bool opaque() const override { return true; }
    Duration transitionDuration() const override { return _in; }
    Duration reverseTransitionDuration() const override { return _out; }
    ViewPtr buildRoute(BuildContext& context) override;

private:
    std::function<ViewPtr(BuildContext&)> _builder;
    Duration _in, _out;
};

class PopupRoute final : public Route {
public:
    struct Options {
        QColor barrierColor = QColor(0, 0, 0, 138);
        bool barrierDismissible = true;
        QString barrierLabel;
        Duration duration{160};
        // The content's transition: (context, animation value 0..1, content) -> view. A fade
        // when not given.
        std::function<ViewPtr(BuildContext&, double, ViewPtr)> transition;
    };
    PopupRoute(std::function<ViewPtr(BuildContext&)> builder, Options options)
        : _builder(std::move(builder)), _o(std::move(options)) {}
    Duration transitionDuration() const override { return _o.duration; }
    ViewPtr buildRoute(BuildContext& context) override;
    const Options& options() const { return _o; }

private:
    std::function<ViewPtr(BuildContext&)> _builder;
    Options _o;
};

// The route a context is in.
struct RouteScope {
    Route* route = nullptr;
    ViewPtr child;
    bool updateShouldNotify(const RouteScope& old) const { return route != old.route; }
    static Route* of(BuildContext& context);
};

// Refuses pops of its route unless canPop answers true (canPop may run its own action).
struct PopGuard {
    Key key;
    std::function<bool()> canPop;
    ViewPtr child;
    std::unique_ptr<StateBase> createState() const;
};

}  // namespace ui
