/*
 * Connects a raster window to a page: the page's frame requests become window updates or a posted
 * timer, and its finished frames are painted into the backing store and flushed. While the window
 * is hidden or unexposed, present only records that a full paint is due, and a later update
 * request or expose event carries it out. Window events are translated into the page's own key and
 * pointer events or answered from it. Lifecycle reports start at the first exposure and stop at an
 * accepted close or at the program's end, guarded by _reporting and _closed.
 */
#include "platform/ui/window_host.h"

#include "platform/ui/key_event.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/memory_budget.h"
#include "platform/ui/pointer_event.h"

#include <QCursor>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTimer>
#include <utility>

namespace ui {

namespace {
// A missing or unlisted device counts as a mouse.
PointerKind kindOf(const QPointingDevice* d) {
    if (!d) return PointerKind::mouse;
    switch (d->type()) {
    case QInputDevice::DeviceType::TouchScreen: return PointerKind::touch;
    case QInputDevice::DeviceType::TouchPad: return PointerKind::trackpad;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush: return PointerKind::stylus;
    default: return PointerKind::mouse;
    }
}
}  // namespace

WindowHost::WindowHost(QSize size, QWindow* parent) : QWindow(parent), _store(this) {
    setSurfaceType(QSurface::RasterSurface);
    resize(size);
    _host.setMedia(windowMedia());
    _host.scheduler().setFrameRequester([this] { requestFrame(); });
    _host.setPresenter([this] { present(); });
    _host.setCursorListener([this](CursorShape shape) { setCursor(QCursor(toQtCursor(shape))); });
    _host.setInputMethodListener([](bool accepts) {
        QInputMethod* im = QGuiApplication::inputMethod();
        // The update makes the platform query the field again, which comes back as an
        // InputMethodQuery event, before the input panel is shown or hidden.
        im->update(Qt::ImQueryAll);
        if (accepts) im->show();
        else im->hide();
    });
    if (qGuiApp) {
        _appState = QGuiApplication::applicationState();
        _appStateConnection = QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            _appState = s;
            reportLifecycle();
        });
        _quitConnection = QObject::connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] {
            if (_reporting) Lifecycle::instance().setState(AppLifecycleState::detached);
            // Reporting ends here, so window changes during shutdown cannot replace the detached
            // state.
            _reporting = false;
        });
    }
    // A measured run of the program hears what its caches hold (QT_LOGGING_RULES).
    memory_budget::startDebugLog();
}

WindowHost::~WindowHost() {
    // These callbacks capture this window. The page is destroyed after this body, and anything it
    // requests while unmounting must not reach a half-destroyed window.
    _host.scheduler().setFrameRequester({});
    _host.setPresenter({});
    QObject::disconnect(_appStateConnection);
    QObject::disconnect(_quitConnection);
}

void WindowHost::reportLifecycle() {
    // Silent before the first exposure and after a close, so a hide that follows the close leaves
    // the detached state in place.
    if (!_reporting || _closed) return;
    const bool exposed = isVisible() && isExposed() && !(windowStates() & Qt::WindowMinimized);
    Lifecycle::instance().setWindowState(exposed, isActive(), _appState);
}

MediaInfo WindowHost::windowMedia() const {
    // Starts from the page's current media, so fields not set here keep their values.
    MediaInfo m = _host.media();
    m.size = QSizeF(size());
    m.devicePixelRatio = devicePixelRatio();
    m.textScale = 1;
    return m;
}

void WindowHost::setRoot(ViewPtr view) { _host.setRoot(std::move(view)); }

void WindowHost::requestFrame() {
    if (handle() && isExposed()) {
        // Comes back as an UpdateRequest event, where the frame runs.
        requestUpdate();
        return;
    }
    // Not on screen yet: run the frame from the event loop (the first one shows the window).
    if (_framePosted) return;
    _framePosted = true;
    QTimer::singleShot(0, this, [this] {
        // Several requests share one timer. The flag is lowered before the frame runs, so a
        // request made by that frame can post the next one.
        _framePosted = false;
        _host.scheduler().runFrame();
    });
}

// Paints the page into the backing store and flushes it, or notes the debt when the window cannot
// show it. _fullPresent overrides the page's damage whenever the stored pixels cannot be relied
// on.
void WindowHost::present() {
    if (!isVisible()) {
        _needsPresent = true;
        _fullPresent = true;
        // Only the first frame shows the window: a frame that comes after the window was
        // closed (a video's next picture) must not open it again.
        if (std::exchange(_showOnFirstFrame, false)) {
            if (_fullScreen) showFullScreen();
            else show();
        }
        return;
    }
    if (!isExposed()) {
        _needsPresent = true;
        _fullPresent = true;
        return;
    }
    _needsPresent = false;
    const QRect all(QPoint(), size());
    if (_store.size() != size()) {
        // The old pixels do not fit the new size, so the damage alone would not be enough.
        _store.resize(size());
        _fullPresent = true;
    }
    // The backing store keeps the last frame: when only cached layers changed, just their
    // rectangles (on the device's pixel grid) are cleared, painted and flushed.
    std::optional<QRectF> damage = _host.damage();
    if (_fullPresent) damage.reset();
    _fullPresent = false;
    QRectF clip(all);
    if (damage) {
        const double dpr = devicePixelRatio();
        // Rounded outwards to whole device pixels, then converted back. At ratio 1.5, damage at
        // (10, 10) of size 21 x 21 is 15 to 46.5 in pixels, becomes 15 to 47, and gives a clip
        // about 21.33 wide. Without this, edge pixels would be only partly cleared and would blend
        // with the last frame.
        const QRect pixels = QRectF(damage->topLeft() * dpr, damage->size() * dpr).toAlignedRect();
        clip = QRectF(QPointF(pixels.topLeft()) / dpr, QSizeF(pixels.size()) / dpr) & QRectF(all);
        if (clip.isEmpty()) {
            // The damage lies outside the window or is empty. paint is not reached, so the damage
            // must be cleared here or it would be found again next time.
            if (RenderBox* root = _host.rootBox()) root->clearDamage();
            return;
        }
    }
    // The backing store takes whole logical units, so the area may be slightly larger than the
    // clip: a clip from 10 to 31.33 gives an area from 10 to 32. Painting itself stays within the
    // clip.
    const QRect area = clip.toAlignedRect() & all;
    _store.beginPaint(area);
    {
        // The painter lives in its own block because it must be finished before endPaint.
        QPainter p(_store.paintDevice());
        p.setClipRect(clip);
        // Source replaces the old pixels, alpha included; blending a translucent background would
        // let the last frame show through.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(clip, _background);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (damage) _host.paint(p, clip);
        else _host.paint(p);
    }
    _store.endPaint();
    _store.flush(area);
    ++_presented;
}

bool WindowHost::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::UpdateRequest:
        _host.scheduler().runFrame();
        // Still set only if the frame did not present, for example when an earlier one finished
        // while the window was unexposed and nothing has changed since.
        if (_needsPresent) present();
        return true;
    case QEvent::WindowStateChange:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Show:
    case QEvent::Hide: {
        // QWindow handles the event first, and the state is read afterwards.
        const bool handled = QWindow::event(e);
        reportLifecycle();
        return handled;
    }
    case QEvent::Close: {
        const bool handled = QWindow::event(e);
        // Checked after QWindow has handled the event, since a close handler may refuse it. A
        // refused close, or one before any exposure, reports nothing.
        if (e->isAccepted() && _reporting) {
            Lifecycle::instance().setState(AppLifecycleState::detached);
            _closed = true;
        }
        return handled;
    }
    case QEvent::Leave: {
        // A leave event carries no position, so the cursor's global one is mapped into the window.
        _host.sendPointer(PointerEvent::make(PointerPhase::leave, mapFromGlobal(QCursor::pos()).toPointF()));
        break;
    }
    case QEvent::InputMethodQuery: {
        auto* q = static_cast<QInputMethodQueryEvent*>(e);
        // One event can ask for several properties as a bit mask, and each requested bit is
        // answered separately: a mask of 3 gets two values, for bits 0 and 1.
        for (int bit = 0; bit < 32; ++bit) {
            const auto query = Qt::InputMethodQuery(1u << bit);
            if (q->queries() & query) q->setValue(query, _host.inputMethodQuery(query));
        }
        q->accept();
        return true;
    }
    case QEvent::InputMethod:
        _host.sendInputMethod(*static_cast<QInputMethodEvent*>(e));
        e->accept();
        return true;
    default:
        break;
    }
    return QWindow::event(e);
}

void WindowHost::exposeEvent(QExposeEvent*) {
    const bool exposed = isExposed();
    if (exposed) {
        // Being exposed starts the reports, and also resumes them for a window that was closed and
        // shown again. Both flags must be set before reportLifecycle reads them.
        _reporting = true;
        _closed = false;
    }
    reportLifecycle();
    if (!exposed) return;
    // A waiting frame, such as one requested by a resize, runs first so that the full present
    // below shows the current layout.
    if (_host.scheduler().frameRequested()) _host.scheduler().runFrame();
    _fullPresent = true;
    present();
}

void WindowHost::resizeEvent(QResizeEvent*) {
    _store.resize(size());
    _fullPresent = true;
    // The new size reaches the page as media, which requests a frame if it differs; painting waits
    // for that frame or for an expose event.
    _host.setMedia(windowMedia());
}

void WindowHost::keyPressEvent(QKeyEvent* e) {
    const KeyEvent key = keyEventFromQt(*e);
    if (_host.sendKey(key)) {
        e->accept();
        return;
    }
    // A Back key that the page left alone is the system's back request.
    const bool back = key.isDown() && (key.key == LogicalKey::goBack || key.key == LogicalKey::browserBack);
    if (back && Lifecycle::instance().handleSystemBack()) e->accept();
    else e->ignore();
}

void WindowHost::keyReleaseEvent(QKeyEvent* e) {
    if (_host.sendKey(keyEventFromQt(*e))) e->accept();
    else e->ignore();
}

// phase is a PointerPhase passed as an int. The buttons are those still held after the event, so a
// release no longer includes its own button.
void WindowHost::mouse(QMouseEvent* e, int phase) {
    PointerEvent ev = PointerEvent::make(PointerPhase(phase), e->position(), kindOf(e->pointingDevice()));
    ev.buttons = e->buttons();
    _host.sendPointer(ev);
    e->accept();
}

void WindowHost::mousePressEvent(QMouseEvent* e) {
    // The mouse's back button is the system's back request, not a press on the page.
    if (e->button() == Qt::BackButton) {
        Lifecycle::instance().handleSystemBack();
        e->accept();
        return;
    }
    mouse(e, int(PointerPhase::down));
}
void WindowHost::mouseReleaseEvent(QMouseEvent* e) {
    // Its press never reached the page, so the release is kept from it too; otherwise the page
    // would see an up without a down.
    if (e->button() == Qt::BackButton) {
        e->accept();
        return;
    }
    mouse(e, int(PointerPhase::up));
}
void WindowHost::mouseMoveEvent(QMouseEvent* e) {
    mouse(e, int(e->buttons() == Qt::NoButton ? PointerPhase::hover : PointerPhase::move));
}

void WindowHost::wheelEvent(QWheelEvent* e) {
    PointerEvent ev = PointerEvent::make(PointerPhase::wheel, e->position(), kindOf(e->pointingDevice()));
    // Content moves towards the end when the wheel turns towards the user (negative angle).
    if (!e->pixelDelta().isNull()) ev.scrollDelta = -QPointF(e->pixelDelta());
    else ev.scrollDelta = -QPointF(e->angleDelta()) / 120.0 * 100.0;
    ev.buttons = e->buttons();
    _host.sendPointer(ev);
    e->accept();
}

void WindowHost::touchEvent(QTouchEvent* e) {
    for (const QEventPoint& point : e->points()) {
        PointerPhase phase = PointerPhase::move;
        switch (point.state()) {
        case QEventPoint::Pressed: phase = PointerPhase::down; break;
        case QEventPoint::Released: phase = PointerPhase::up; break;
        // A finger that did not change sends nothing, even though the event lists it.
        case QEventPoint::Stationary: continue;
        default: phase = PointerPhase::move; break;
        }
        // Comes after the switch so that a cancel overrides the phase taken from the point's
        // state.
        if (e->type() == QEvent::TouchCancel) phase = PointerPhase::cancel;
        PointerEvent ev = PointerEvent::make(phase, point.position(), PointerKind::touch, point.id() + 1);
        // A finger acts as a held left button until it lifts; a cancel still carries the button.
        ev.buttons = phase == PointerPhase::up ? Qt::NoButton : Qt::LeftButton;
        _host.sendPointer(ev);
    }
    e->accept();
}

}  // namespace ui
