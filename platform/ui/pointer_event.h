#pragma once
// Pointer events as the toolkit sees them: one pointer (a mouse, a finger, a stylus or a
// trackpad), identified by a pointer id, going down, moving, going up, hovering (moving with
// nothing pressed), being cancelled, or turning the wheel. Positions are in logical units of
// the page; the window host maps device positions back through the page's scale.
#include <QPointF>
#include <QString>
#include <Qt>

namespace ui {

enum class PointerKind { mouse, touch, stylus, trackpad };
const char* name(PointerKind kind);

enum class PointerPhase {
    down,    // a button or contact went down
    move,    // moved while down
    up,      // released
    cancel,  // the system took the pointer away (no tap)
    hover,   // moved with nothing pressed (mouse, stylus in range, trackpad)
    leave,   // the pointer left the window
    wheel,   // a scroll (wheel or two-finger trackpad scroll): see scrollDelta
};

struct PointerEvent {
    PointerPhase phase = PointerPhase::down;
    PointerKind kind = PointerKind::mouse;
    // Distinguishes simultaneous pointers (touch points); 0 for the mouse.
    int pointer = 0;
    QPointF position;  // in the page, logical units
    Qt::MouseButtons buttons = Qt::NoButton;  // pressed after this event
    // For wheel events: the scroll distance in logical units, positive = content moves
    // towards the end (down / right), as a wheel turned towards the user.
    QPointF scrollDelta;
    // Milliseconds of the event (0 = now, read from the clock by the dispatcher).
    qint64 timeMs = 0;

    static PointerEvent make(PointerPhase phase, QPointF position, PointerKind kind = PointerKind::mouse,
                             int pointer = 0);
};

// The cursor shape a hovered region asks for.
enum class CursorShape { basic, click, text, forbidden, grab, grabbing, none };
Qt::CursorShape toQtCursor(CursorShape shape);

}  // namespace ui
