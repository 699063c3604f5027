/*
 * Turns pointer kinds into names and cursor shapes into Qt's, and builds pointer events from a few
 * values, leaving the rest at their defaults.
 */
#include "platform/ui/pointer_event.h"

namespace ui {

const char* name(PointerKind kind) {
    switch (kind) {
    case PointerKind::mouse: return "mouse";
    case PointerKind::touch: return "touch";
    case PointerKind::stylus: return "stylus";
    case PointerKind::trackpad: return "trackpad";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "mouse";
}

PointerEvent PointerEvent::make(PointerPhase phase, QPointF position, PointerKind kind, int pointer) {
    PointerEvent e;
    e.phase = phase;
    e.kind = kind;
    e.pointer = pointer;
    e.position = position;
    // Touch and stylus contacts count as the left button too; an up event keeps NoButton, since
    // buttons holds the state after the event.
    if (phase == PointerPhase::down || phase == PointerPhase::move) e.buttons = Qt::LeftButton;
    return e;
}

Qt::CursorShape toQtCursor(CursorShape shape) {
    switch (shape) {
    case CursorShape::basic: return Qt::ArrowCursor;
    case CursorShape::click: return Qt::PointingHandCursor;
    case CursorShape::text: return Qt::IBeamCursor;
    case CursorShape::forbidden: return Qt::ForbiddenCursor;
    case CursorShape::grab: return Qt::OpenHandCursor;
    case CursorShape::grabbing: return Qt::ClosedHandCursor;
    case CursorShape::none: return Qt::BlankCursor;
    }
    // With no default above, compilers can warn about an unhandled shape.
    return Qt::ArrowCursor;
}

}  // namespace ui
