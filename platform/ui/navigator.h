#pragma once
// A navigator: a stack of routes in an overlay (entries such as toasts stand above them).
//   push(route) -> the route's result; pop(result); maybePop (asks the top route's guards, the
//   first route's too; the first route is never popped); replaceTop (the old route completes with none); popUntilFirst;
//   remove(route). Pushing moves the focus into the new route's scope; closing a route gives
//   the focus back to the route below (its scope remembers the node that had it).
// Observers hear of page routes only: dialogs and other popups are not reported. The root
// navigator (one with no navigator above it) answers the system's back request (lifecycle.h)
// with maybePop.
#include "platform/ui/route.h"
#include "platform/ui/state.h"

#include <unordered_map>
#include <unordered_set>

namespace ui {

// Told when a page route it subscribed to is covered by a new page or uncovered again.
class RouteAware {
public:
    virtual ~RouteAware() = default;
    virtual void didPush() {}      // this route was pushed
    virtual void didPop() {}       // this route was popped
    virtual void didPushNext() {}  // a page route now covers this one
    virtual void didPopNext() {}   // the page route above was popped: this one shows again
};

class RouteObserver {
public:
    virtual ~RouteObserver() = default;
    void subscribe(RouteAware* aware, Route* route) { _subs[route].insert(aware); }
    void unsubscribe(RouteAware* aware);
    // ---- called by the navigator, for page routes only
    virtual void didPush(Route* route, Route* previous);
    virtual void didPop(Route* route, Route* previous);

private:
    std::unordered_map<Route*, std::unordered_set<RouteAware*>> _subs;
};

struct Navigator {
    Key key;  // a GlobalKey reaches the state from outside
    std::function<RoutePtr()> initialRoute;
    std::vector<RouteObserver*> observers;
    std::unique_ptr<StateBase> createState() const;
    // The nearest navigator above the context.
    static NavigatorState* of(BuildContext& context);
};

class NavigatorState final : public State<Navigator> {
public:
    async::Promise<RouteResult> push(RoutePtr route);
    bool pop(RouteResult result = std::nullopt);
    // Pops the top route when it is not the first and its guards allow it; true when popped.
    bool maybePop(RouteResult result = std::nullopt);
    bool canPop() const;
    async::Promise<RouteResult> replaceTop(RoutePtr route);
    void popUntilFirst();
    void remove(Route* route);
    // The routes from the bottom, those still closing included.
    const std::vector<RoutePtr>& routes() const { return _stack; }
    Route* top() const;
    FocusScopeNode& focusScope() { return _scope; }

    void onCreate() override;
    ViewPtr build(BuildContext& context) override;
    void dispose() override;

private:
    void install(const RoutePtr& route);
    void finish(Route* route);
    void retire(const RoutePtr& route);
    void focusTop();
    Route* pageBelow(const Route* route) const;
    std::vector<RoutePtr> _stack;
    FocusScopeNode _scope{QStringLiteral("navigator")};
    ListenerId _systemBack = 0;
    int _nextId = 1;
};

}  // namespace ui
