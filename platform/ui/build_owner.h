#pragma once
// The build side of a page: the dirty elements rebuilt at the next frame (shallowest first)
// and the elements removed during a build, kept until its end so that a view with a global
// key can take its element (and state) to its new place.
#include <QtGlobal>
#include <functional>
#include <memory>
#include <utility>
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

    // A build reads its inputs and describes the page: a state set or a rebuild asked for
    // while one runs is a fault (the page shows what the build saw, then builds again), except
    // below the element being built (that part is made in this build anyway) or for that
    // element itself outside its build function (a new view arriving). Checked when switched
    // on (the tester does): a fault ends the program, or only warns while a WritesAllowed
    // lives.
    void checkWritesDuringBuild(bool on) { _checkWrites = on; }
    void checkWrite(const Element* element) const;
    // Marks the element whose rebuild runs (its build function, then its children's updates).
    class Rebuilding {
    public:
        Rebuilding(BuildOwner& owner, Element* element) : _owner(owner), _outer(std::exchange(owner._rebuilding, element)) {}
        ~Rebuilding() { _owner._rebuilding = _outer; }
        Rebuilding(const Rebuilding&) = delete;
        Rebuilding& operator=(const Rebuilding&) = delete;

    private:
        BuildOwner& _owner;
        Element* _outer;
    };
    // Marks the build function of that element.
    class InBuild {
    public:
        explicit InBuild(BuildOwner& owner) : _owner(owner), _outer(std::exchange(owner._inBuild, true)) {}
        ~InBuild() { _owner._inBuild = _outer; }
        InBuild(const InBuild&) = delete;
        InBuild& operator=(const InBuild&) = delete;

    private:
        BuildOwner& _owner;
        bool _outer;
    };
    // While one lives, writes during a build are reported but not fatal (pages still being
    // mended).
    class WritesAllowed {
    public:
        WritesAllowed() { ++_allowances; }
        ~WritesAllowed() { --_allowances; }
        WritesAllowed(const WritesAllowed&) = delete;
        WritesAllowed& operator=(const WritesAllowed&) = delete;
    };

    void deactivate(std::unique_ptr<Element> element);
    // Takes a removed top-level element back out of the removed list (null if not there).
    std::unique_ptr<Element> retake(Element* element);
    void forgetDirty(Element* element);

private:
    FrameScheduler& _scheduler;
    std::vector<Element*> _dirty;
    std::vector<std::unique_ptr<Element>> _inactive;
    bool _building = false;
    bool _checkWrites = false;
    Element* _rebuilding = nullptr;
    bool _inBuild = false;
    static inline int _allowances = 0;
};

}  // namespace ui
