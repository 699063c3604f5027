#pragma once
// The window host: a QWindow painted with QBackingStore (raster) that shows one page. It runs
// the page's frames on the window's update requests, presents each painted frame, feeds key,
// pointer, wheel, touch, input-method, resize and state events into the page, and shows the
// window once the first frame is ready (never an empty window).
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
    // Show the window when the first frame is ready (default true); false leaves showing to
    // the caller.
    void setShowOnFirstFrame(bool v) { _showOnFirstFrame = v; }
    void setShowFullScreen(bool v) { _fullScreen = v; }
    void setBackground(QColor c) { _background = c; }
    int presentedFrames() const { return _presented; }

    // Notices for the lifecycle layer.
    void setWindowStateListener(std::function<void(Qt::WindowStates)> fn) { _onState = std::move(fn); }
    void setExposeListener(std::function<void(bool exposed)> fn) { _onExpose = std::move(fn); }
    void setApplicationStateListener(std::function<void(Qt::ApplicationState)> fn);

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
    QBackingStore _store;
    ViewHost _host;
    QColor _background = QColor(0xFF0A0C10);
    bool _showOnFirstFrame = true;
    bool _fullScreen = false;
    bool _framePosted = false;
    bool _needsPresent = false;
    bool _fullPresent = true;
    int _presented = 0;
    std::function<void(Qt::WindowStates)> _onState;
    std::function<void(bool)> _onExpose;
    std::function<void(Qt::ApplicationState)> _onAppState;
    QMetaObject::Connection _appStateConnection;
};

}  // namespace ui
