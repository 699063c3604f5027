#pragma once
// The window host: a QWindow painted with QBackingStore (raster) that shows one page. It runs
// the page's frames on the window's update requests, presents each painted frame, feeds key,
// pointer, wheel, touch, input-method and resize events into the page, and shows the window
// once the first frame is ready (never an empty window).
//
// It is also where the lifecycle (lifecycle.h) hears of the window: once shown, its exposure,
// minimised state and focus and the application's state are reported on every change, the
// window's closing (or the program's end) as detached; the mouse's back button and a Back key
// the page left unhandled are the system's back request.
//
//   ui::WindowHost window(QSize(1280, 720));
//   window.setTitle("Korvane");
//   window.setRoot(ui::DesignCanvas{.child = App{}});
#include "platform/ui/view_host.h"

#include <QBackingStore>
#include <QColor>
#include <QWindow>
#include <functional>

namespace ui {

class WindowHost : public QWindow {
public:
    explicit WindowHost(QSize size = QSize(1280, 720), QWindow* parent = nullptr);
    ~WindowHost() override;

    ViewHost& host() { return _host; }
    // Shows the view; the window appears with the first frame (unless shown already).
    void setRoot(ViewPtr view);
    // Show the window when the first frame is ready (default true), once: a window closed or
    // hidden later stays so. False leaves showing to the caller.
    void setShowOnFirstFrame(bool v) { _showOnFirstFrame = v; }
    void setShowFullScreen(bool v) { _fullScreen = v; }
    // What shows where the page paints nothing (black unless given).
    void setBackground(QColor c) { _background = c; }
    int presentedFrames() const { return _presented; }

    // The window's media for the page (size, pixel ratio, text scale 1).
    MediaInfo windowMedia() const;

protected:
    bool event(QEvent* e) override;
    void exposeEvent(QExposeEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void touchEvent(QTouchEvent* e) override;

private:
    void requestFrame();
    void present();
    void mouse(QMouseEvent* e, int phase);
    void reportLifecycle();
    QBackingStore _store;
    ViewHost _host;
    QColor _background = Qt::black;
    bool _showOnFirstFrame = true;
    bool _fullScreen = false;
    bool _framePosted = false;
    bool _needsPresent = false;
    bool _fullPresent = true;
    int _presented = 0;
    bool _reporting = false;  // shown once: its state reaches the lifecycle
    bool _closed = false;
    Qt::ApplicationState _appState = Qt::ApplicationActive;
    QMetaObject::Connection _appStateConnection, _quitConnection;
};

}  // namespace ui
