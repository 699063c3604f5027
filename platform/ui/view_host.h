#pragma once
// The top of a page: the root element and render box, the build owner and the frame
// scheduler. A frame rebuilds what is dirty, lays the page out at the host's logical size
// and hands it to the presenter (the window host's backing store, or the tester's image).
#include "platform/ui/build_owner.h"
#include "platform/ui/element.h"
#include "platform/ui/frame_scheduler.h"
#include "platform/ui/media.h"

#include <QImage>
#include <functional>
#include <memory>

class QPainter;

namespace ui {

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
    // Paints the page in logical units (scale the painter for the pixel ratio first).
    void paint(QPainter& painter);
    // A fresh image of the page at the given pixel ratio.
    QImage render(double devicePixelRatio = 1);
    // The boxes under a point of the page, innermost first.
    HitTestResult hitTest(QPointF pagePoint);
    bool needsPaint() const;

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
};

}  // namespace ui
