#pragma once
// Pointer dispatch for one page.
//  - Global routes (pointer::addGlobalRoute) see every event first, pointer-downs included.
//  - A down hit-tests the page; the boxes hit that are pointer targets (innermost first) get
//    every event of that pointer until it goes up or is cancelled, wherever it moves.
//  - Tap: the innermost target that takes taps gets tapDown; it gets tap when the pointer goes
//    up inside it without a drag having started, else tapCancel.
//  - Drag: when the pointer has moved more than the slop (kTouchSlop for touch, kMouseSlop
//    otherwise) from where it went down, the innermost target that drags on the dominant axis
//    claims the pointer (the tap is cancelled) and gets dragStart/dragUpdate/dragEnd with
//    local positions.
//  - Hover: for mouse, stylus and trackpad (never touch), the hover targets under the pointer
//    get enter and exit as the set under it changes; the innermost one with a cursor sets the
//    host's cursor. Leaving the window exits them all.
//  - Wheel: the innermost target that accepts it consumes it.
// Focus changes made while dispatching count as FocusCause::pointer (they never scroll).
#include "platform/ui/listenable.h"
#include "platform/ui/pointer_event.h"

#include <QPointF>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace ui {

class RenderBox;
class ViewHost;

inline constexpr double kTouchSlop = 18;
inline constexpr double kMouseSlop = 4;

enum class DragAxis { horizontal, vertical, both };

// What a render box implements to take part in pointer dispatch.
class PointerTarget {
public:
    PointerTarget();
    virtual ~PointerTarget();
    PointerTarget(const PointerTarget&) = delete;
    PointerTarget& operator=(const PointerTarget&) = delete;
    virtual RenderBox& targetBox() = 0;

    // Raw events of a pointer that went down on this target (local = the box's coordinates).
    virtual void pointerEvent(const PointerEvent&, QPointF /*local*/) {}
    // Taps.
    virtual bool takesTaps() const { return false; }
    virtual void tapDown(const PointerEvent&, QPointF) {}
    virtual void tap(const PointerEvent&, QPointF) {}
    virtual void tapCancel() {}
    // Drags.
    virtual std::optional<DragAxis> dragAxis() const { return std::nullopt; }
    virtual void dragStart(const PointerEvent&, QPointF) {}
    virtual void dragUpdate(const PointerEvent&, QPointF /*local*/, QPointF /*delta*/) {}
    virtual void dragEnd(const PointerEvent&) {}
    // Hover.
    virtual bool hovers() const { return false; }
    virtual void enter(const PointerEvent&) {}
    virtual void exit(const PointerEvent&) {}
    virtual void hover(const PointerEvent&, QPointF) {}
    virtual std::optional<CursorShape> cursor() const { return std::nullopt; }
    // Wheel: true when consumed.
    virtual bool wheel(const PointerEvent&, QPointF) { return false; }

    static bool alive(const PointerTarget* t);
};

namespace pointer {
using GlobalRoute = std::function<void(const PointerEvent&)>;
ListenerId addGlobalRoute(GlobalRoute fn);
void removeGlobalRoute(ListenerId id);
}  // namespace pointer

class PointerRouter {
public:
    explicit PointerRouter(ViewHost& host) : _host(host) {}
    void dispatch(const PointerEvent& event);
    // The hover targets under each hovering pointer kind (for tests).
    std::size_t hoveredCount() const;

private:
    struct Gesture {
        std::vector<PointerTarget*> targets;
        PointerTarget* tap = nullptr;
        PointerTarget* drag = nullptr;
        QPointF downPosition, lastPosition;
        PointerKind kind = PointerKind::mouse;
    };
    std::vector<PointerTarget*> targetsAt(QPointF position);
    void updateHover(const PointerEvent& e, bool leaving);
    QPointF localOf(PointerTarget* t, QPointF page) const;
    ViewHost& _host;
    std::map<int, Gesture> _gestures;
    std::map<int, std::vector<PointerTarget*>> _hovered;  // by pointer id
};

}  // namespace ui
