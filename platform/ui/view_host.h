#pragma once
// The top of a page: the root element and render box, the build owner and the frame
// scheduler. A frame rebuilds what is dirty, lays the page out at the host's logical size
// and hands it to the presenter (the window host's backing store, or the tester's image).
#include "platform/ui/build_owner.h"
#include "platform/ui/element.h"
#include "platform/ui/frame_scheduler.h"
#include "platform/ui/key_event.h"
#include "platform/ui/media.h"
#include "platform/ui/pointer_event.h"

#include <QImage>
#include <QVariant>
#include <functional>
#include <memory>

class QPainter;
class QInputMethodEvent;

namespace ui {

class FocusManager;
class PointerRouter;
class ViewHost;

// Puts the host above every page (ViewHost::of finds it).
struct HostScope {
    ViewHost* host = nullptr;
    ViewPtr child;
    bool updateShouldNotify(const HostScope& old) const { return host != old.host; }
};

class ViewHost {
public:
    explicit ViewHost(MediaInfo media = {});
    ~ViewHost();
    ViewHost(const ViewHost&) = delete;
    ViewHost& operator=(const ViewHost&) = delete;

    // The page's view; built in the next frame (a MediaScope with the host's media wraps it).
    void setRoot(ViewPtr view);
    void setMedia(const MediaInfo& media);
    const MediaInfo& media() const { return _media; }
    void setSize(QSizeF logicalSize);
    QSizeF size() const { return _media.size; }

    FrameScheduler& scheduler() { return _scheduler; }
    BuildOwner& buildOwner() { return *_owner; }
    Element* rootElement() const { return _root.get(); }
    RenderBox* rootBox() const { return _root ? _root->renderBox() : nullptr; }

    // Called in a frame after layout when something must be painted.
    void setPresenter(std::function<void()> present) { _present = std::move(present); }
    // Paints the page in logical units (scale the painter for the pixel ratio first). With a
    // clip (page units), only what falls inside it is painted (the presenter clears it first).
    void paint(QPainter& painter, std::optional<QRectF> clip = std::nullopt);
    // What the next paint changes, in page units, after the frame's layout: the rectangles of
    // the cached layers that changed, or nullopt when the whole page must be painted (the
    // structure or layout outside the layers changed, or nothing was painted yet). A
    // presenter that kept the last frame repaints only this.
    std::optional<QRectF> damage() const;
    // The page paints every pixel opaque (a presenter need not clear it first).
    bool paintsOpaque() const;
    // A fresh image of the page at the given pixel ratio.
    QImage render(double devicePixelRatio = 1);
    // The boxes under a point of the page, innermost first.
    HitTestResult hitTest(QPointF pagePoint);
    bool needsPaint() const;

    // The host of the page a context is on.
    static ViewHost& of(BuildContext& context);
    FocusManager& focusManager() { return *_focus; }
    PointerRouter& pointerRouter() { return *_pointer; }

    // ---- input (the window host and the tester call these)
    // Dispatches a key: global handlers, the primary focus and its ancestors, shortcut maps,
    // actions. True when something handled it (the host then drops the native event).
    bool sendKey(const KeyEvent& event);
    // Dispatches a pointer event at a page position (logical units).
    void sendPointer(const PointerEvent& event);
    // Called with the cursor shape the region under the mouse asks for, when it changes.
    void setCursorListener(std::function<void(CursorShape)> fn) { _cursorListener = std::move(fn); }
    void setCursor(CursorShape shape);
    CursorShape cursor() const { return _cursor; }
    // Input-method bridge for the focused text field: the host answers its window's
    // QInputMethodQueryEvent with inputMethodQuery and passes QInputMethodEvent on.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const;
    void sendInputMethod(const QInputMethodEvent& event);
    // Told when a text field gains or loses focus (accepts input) or its caret moved, so the
    // host can call QGuiApplication::inputMethod()->update()/show()/hide().
    void setInputMethodListener(std::function<void(bool acceptsInput)> fn) { _imeListener = std::move(fn); }
    void notifyInputMethod(bool acceptsInput) { if (_imeListener) _imeListener(acceptsInput); }

private:
    void frameWork();
    MediaInfo _media;
    FrameScheduler _scheduler;
    std::unique_ptr<BuildOwner> _owner;
    std::unique_ptr<Element> _root;
    ViewPtr _view;
    bool _rootChanged = false;
    bool _inWork = false;
    std::function<void()> _present;
    std::function<void(CursorShape)> _cursorListener;
    CursorShape _cursor = CursorShape::basic;
    std::function<void(bool)> _imeListener;
    std::unique_ptr<FocusManager> _focus;
    std::unique_ptr<PointerRouter> _pointer;
};

}  // namespace ui
