#pragma once
// The state of a stateful view: what survives rebuilds (timers, controllers, focus handles).
//
//   class ClockState;
//   struct Clock { double size = 34; std::unique_ptr<ui::StateBase> createState() const; };
//   class ClockState : public ui::State<Clock> {
//       void onCreate() override;                  // once, before the first build
//       ui::ViewPtr build(ui::BuildContext&) override;
//   };
//   std::unique_ptr<ui::StateBase> Clock::createState() const { return std::make_unique<ClockState>(); }
//
// Lifecycle: onCreate, onDependenciesChanged, build; then onUpdate(old) and build whenever
// the parent gives a new view; onDependenciesChanged and build when a scope it subscribed
// to changes; dispose when the element leaves the tree. setState marks the element dirty;
// rebuilds are coalesced into the next frame. A coroutine of a state keeps it alive with
// keepAlive() and checks mounted() after every co_await.
#include "platform/ui/element.h"
#include "platform/ui/ticker.h"

#include <functional>
#include <memory>

namespace ui {

class StateBase : public std::enable_shared_from_this<StateBase> {
public:
    KORVANE_UI_POOLED
    virtual ~StateBase();

    virtual void onCreate() {}
    virtual void onDependenciesChanged() {}
    virtual ViewPtr build(BuildContext& context) = 0;
    virtual void dispose() {}

    bool mounted() const { return _element && _element->mounted(); }
    // The element; valid from onCreate until dispose.
    BuildContext& context() const { return *_element; }
    // Runs fn (if any) and rebuilds in the next frame; ignored once disposed.
    void setState(const std::function<void()>& fn = {});
    FrameScheduler& scheduler() const { return _element->scheduler(); }
    // Runs fn once after this page's next frame (and requests that frame) if the state is
    // still mounted then: work queued for a page that has closed in between is dropped.
    void afterFrameWhileMounted(std::function<void()> fn);
    // A ticker on this page's frames (stopped when destroyed: keep it in the state), muted
    // while this part of the page is covered or offstage (ticker_mode.h).
    std::unique_ptr<Ticker> createTicker(std::function<void(Ticker::Duration elapsed)> onTick) const;
    // Keeps the state object alive (not mounted) across a coroutine's suspensions.
    std::shared_ptr<StateBase> keepAlive() { return shared_from_this(); }

protected:
    virtual void onUpdateView(const View& old) { (void)old; }

private:
    friend class StatefulElement;
    Element* _element = nullptr;
};

template <typename V>
class State : public StateBase {
public:
    // The current view's fields.
    const V& view() const { return static_cast<const detail::StatefulOf<V>&>(*context().view()).props; }
    virtual void onUpdate(const V& old) { (void)old; }

private:
    void onUpdateView(const View& old) final { onUpdate(static_cast<const detail::StatefulOf<V>&>(old).props); }
};

}  // namespace ui
