#include "platform/ui/pointer_router.h"

#include "platform/ui/focus_manager.h"
#include "platform/ui/render_box.h"
#include "platform/ui/view_host.h"

#include <QLineF>
#include <algorithm>
#include <unordered_set>

namespace ui {

namespace {
std::unordered_set<const PointerTarget*>& liveTargets() {
    static std::unordered_set<const PointerTarget*> s;
    return s;
}
struct Routes {
    std::vector<std::pair<ListenerId, pointer::GlobalRoute>> list;
    ListenerId next = 1;
};
Routes& routes() {
    static Routes r;
    return r;
}
}  // namespace

PointerTarget::PointerTarget() { liveTargets().insert(this); }
PointerTarget::~PointerTarget() { liveTargets().erase(this); }
bool PointerTarget::alive(const PointerTarget* t) { return t && liveTargets().count(t); }

ListenerId pointer::addGlobalRoute(GlobalRoute fn) {
    routes().list.emplace_back(routes().next, std::move(fn));
    return routes().next++;
}
void pointer::removeGlobalRoute(ListenerId id) {
    std::erase_if(routes().list, [id](const auto& p) { return p.first == id; });
}

std::vector<PointerTarget*> PointerRouter::targetsAt(QPointF position) {
    std::vector<PointerTarget*> out;
    const HitTestResult hit = _host.hitTest(position);
    for (const HitTestEntry& e : hit.path())
        if (auto* t = dynamic_cast<PointerTarget*>(e.box)) out.push_back(t);
    return out;
}

QPointF PointerRouter::localOf(PointerTarget* t, QPointF page) const { return t->targetBox().toLocal(page); }

std::size_t PointerRouter::hoveredCount() const {
    std::size_t n = 0;
    for (const auto& [id, list] : _hovered) n += list.size();
    return n;
}

void PointerRouter::updateHover(const PointerEvent& e, bool leaving) {
    auto& before = _hovered[e.pointer];
    std::vector<PointerTarget*> now;
    if (!leaving)
        for (PointerTarget* t : targetsAt(e.position))
            if (t->hovers()) now.push_back(t);
    std::erase_if(before, [](PointerTarget* t) { return !PointerTarget::alive(t); });
    for (PointerTarget* t : std::vector<PointerTarget*>(before))
        if (std::find(now.begin(), now.end(), t) == now.end() && PointerTarget::alive(t)) t->exit(e);
    for (auto it = now.rbegin(); it != now.rend(); ++it)
        if (std::find(before.begin(), before.end(), *it) == before.end() && PointerTarget::alive(*it)) (*it)->enter(e);
    for (PointerTarget* t : now)
        if (PointerTarget::alive(t)) t->hover(e, localOf(t, e.position));
    std::optional<CursorShape> cursor;
    for (PointerTarget* t : now)
        if (PointerTarget::alive(t))
            if (auto c = t->cursor()) {
                cursor = c;
                break;
            }
    if (e.kind == PointerKind::mouse || e.kind == PointerKind::trackpad) _host.setCursor(cursor.value_or(CursorShape::basic));
    before = std::move(now);
    if (leaving) _hovered.erase(e.pointer);
}

void PointerRouter::dispatch(const PointerEvent& event) {
    {
        auto list = routes().list;
        for (auto& [id, fn] : list) fn(event);
    }
    FocusManager& fm = _host.focusManager();
    const FocusCause prevCause = FocusCause::code;
    fm.setCause(FocusCause::pointer);
    struct Restore {
        FocusManager& fm;
        FocusCause c;
        ~Restore() { fm.setCause(c); }
    } restore{fm, prevCause};

    const bool hoverKind = event.kind != PointerKind::touch;
    switch (event.phase) {
    case PointerPhase::down: {
        Gesture g;
        g.targets = targetsAt(event.position);
        g.downPosition = g.lastPosition = event.position;
        g.kind = event.kind;
        for (PointerTarget* t : g.targets)
            if (PointerTarget::alive(t)) t->pointerEvent(event, localOf(t, event.position));
        for (PointerTarget* t : g.targets)
            if (PointerTarget::alive(t) && t->takesTaps()) {
                g.tap = t;
                t->tapDown(event, localOf(t, event.position));
                break;
            }
        _gestures[event.pointer] = std::move(g);
        if (hoverKind) updateHover(event, false);
        break;
    }
    case PointerPhase::move: {
        auto it = _gestures.find(event.pointer);
        if (it == _gestures.end()) {
            if (hoverKind) updateHover(event, false);
            break;
        }
        Gesture& g = it->second;
        const QPointF delta = event.position - g.lastPosition;
        g.lastPosition = event.position;
        for (PointerTarget* t : g.targets)
            if (PointerTarget::alive(t)) t->pointerEvent(event, localOf(t, event.position));
        if (!g.drag) {
            const QPointF moved = event.position - g.downPosition;
            const double slop = g.kind == PointerKind::touch ? kTouchSlop : kMouseSlop;
            if (QLineF(QPointF(), moved).length() > slop) {
                const bool horizontal = std::abs(moved.x()) >= std::abs(moved.y());
                for (PointerTarget* t : g.targets) {
                    if (!PointerTarget::alive(t)) continue;
                    auto axis = t->dragAxis();
                    if (!axis) continue;
                    if (*axis == DragAxis::both || (*axis == DragAxis::horizontal) == horizontal) {
                        g.drag = t;
                        break;
                    }
                }
                if (g.drag) {
                    if (g.tap && PointerTarget::alive(g.tap)) g.tap->tapCancel();
                    g.tap = nullptr;
                    g.drag->dragStart(event, localOf(g.drag, g.downPosition));
                    g.drag->dragUpdate(event, localOf(g.drag, event.position), moved);
                }
            }
        } else if (PointerTarget::alive(g.drag)) {
            g.drag->dragUpdate(event, localOf(g.drag, event.position), delta);
        }
        if (hoverKind) updateHover(event, false);
        break;
    }
    case PointerPhase::up:
    case PointerPhase::cancel: {
        auto it = _gestures.find(event.pointer);
        if (it == _gestures.end()) break;
        Gesture g = std::move(it->second);
        _gestures.erase(it);
        for (PointerTarget* t : g.targets)
            if (PointerTarget::alive(t)) t->pointerEvent(event, localOf(t, event.position));
        if (g.drag && PointerTarget::alive(g.drag)) g.drag->dragEnd(event);
        if (g.tap && PointerTarget::alive(g.tap)) {
            const auto now = targetsAt(event.position);
            const bool inside = std::find(now.begin(), now.end(), g.tap) != now.end();
            if (event.phase == PointerPhase::up && inside)
                g.tap->tap(event, localOf(g.tap, event.position));
            else
                g.tap->tapCancel();
        }
        if (hoverKind && event.phase == PointerPhase::up) updateHover(event, false);
        break;
    }
    case PointerPhase::hover:
        if (hoverKind) updateHover(event, false);
        break;
    case PointerPhase::leave:
        updateHover(event, true);
        break;
    case PointerPhase::wheel:
        for (PointerTarget* t : targetsAt(event.position))
            if (PointerTarget::alive(t) && t->wheel(event, localOf(t, event.position))) break;
        break;
    }
}

}  // namespace ui
