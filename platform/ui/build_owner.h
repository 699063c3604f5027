#pragma once
// The build side of a page: the dirty elements rebuilt at the next frame (shallowest first)
// and the elements removed during a build, kept until its end so that a view with a global
// key can take its element (and state) to its new place.
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class Element;
class FrameScheduler;

class BuildOwner {
public:
    explicit BuildOwner(FrameScheduler& scheduler) : _scheduler(scheduler) {}
    ~BuildOwner();
    FrameScheduler& scheduler() const { return _scheduler; }

    void scheduleBuildFor(Element* element);
    // Rebuilds every dirty element, then unmounts the removed ones.
    void buildScope();
    // Unmounts the removed elements now.
    void finalizeTree();
    bool hasDirty() const { return !_dirty.empty(); }
    bool building() const { return _building; }

    void deactivate(std::unique_ptr<Element> element);
    // Takes a removed top-level element back out of the removed list (null if not there).
    std::unique_ptr<Element> retake(Element* element);
    void forgetDirty(Element* element);

private:
    FrameScheduler& _scheduler;
    std::vector<Element*> _dirty;
    std::vector<std::unique_ptr<Element>> _inactive;
    bool _building = false;
};

}  // namespace ui
