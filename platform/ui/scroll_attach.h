#pragma once
// Holds the controller a scroll view uses: the caller's, or its own; attaches it to the page.
#include "platform/ui/scroll_controller.h"

#include <memory>

namespace ui {

class ScrollAttachment {
public:
    ~ScrollAttachment() { release(); }
    void update(ScrollController* given, double initialOffset, FrameScheduler& scheduler) {
        ScrollController* next = given;
        if (!next) {
            if (!_own) _own = std::make_unique<ScrollController>(initialOffset);
            next = _own.get();
        }
        // Each attachment counts once in the controller: a view that replaces another with the
        // same controller attaches before the old one lets go of it.
        if (next == _current && &scheduler == _scheduler) return;
        release();
        _current = next;
        _life = next->lifeToken();
        _scheduler = &scheduler;
        _current->attach(scheduler);
    }
    void release() {
        if (_current && !_life.expired()) _current->detach();
        _current = nullptr;
        _scheduler = nullptr;
    }
    ScrollController* controller() const { return _current; }

private:
    std::unique_ptr<ScrollController> _own;
    ScrollController* _current = nullptr;
    FrameScheduler* _scheduler = nullptr;
    std::weak_ptr<void> _life;
};

}  // namespace ui
