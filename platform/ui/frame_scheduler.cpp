/*
 * Collects requests for a frame into one pending run, reached by a clock timer or by the host's
 * requester. A run calls the frame callbacks, the page's work and the after-frame callbacks in
 * that order.
 */
#include "platform/ui/frame_scheduler.h"

#include <algorithm>

namespace ui {

FrameScheduler::FrameScheduler() = default;

FrameScheduler::~FrameScheduler() {
    if (_timerClock && _timer) _timerClock->cancel(_timer);
}

void FrameScheduler::requestFrame() {
    if (_requested) return;
    _requested = true;
    if (_requester) {
        _requester();
        return;
    }
    Clock& clock = Clock::current();
    Duration delay{0};
    // With a 16 ms interval and the last frame at 100, a request at 105 waits 11 ms and one at 130
    // waits none.
    if (_hadFrame) delay = std::max(Duration(0), _frameTime + _interval - clock.monotonic());
    _timerClock = &clock;
    _timer = clock.schedule(delay, [this] {
        _timer = 0;
        if (_requested) runFrame();
    });
}

void FrameScheduler::runFrame() {
    if (_inFrame) return;
    if (_timerClock && _timer) _timerClock->cancel(_timer);
    _timer = 0;
    // Cleared before the callbacks run, so that a request made during this frame arms the next
    // one.
    _requested = false;
    _inFrame = true;
    _frameTime = Clock::current().monotonic();
    _hadFrame = true;
    // Callbacks scheduled while these run land in the emptied map and wait for the next frame.
    auto callbacks = std::move(_callbacks);
    _callbacks.clear();
    for (auto& [id, fn] : callbacks) fn(_frameTime);
    if (_work) _work();
    auto after = std::move(_after);
    _after.clear();
    for (auto& fn : after) fn();
    _inFrame = false;
    ++_frames;
}

FrameScheduler::FrameCallbackId FrameScheduler::scheduleFrameCallback(std::function<void(Duration)> fn) {
    const FrameCallbackId id = _nextCallback++;
    _callbacks.emplace(id, std::move(fn));
    requestFrame();
    return id;
}

void FrameScheduler::cancelFrameCallback(FrameCallbackId id) { _callbacks.erase(id); }

void FrameScheduler::afterFrame(std::function<void()> fn) {
    _after.push_back(std::move(fn));
    requestFrame();
}

}  // namespace ui
