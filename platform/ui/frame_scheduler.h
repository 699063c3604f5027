#pragma once
// One frame scheduler per page: a frame runs the frame callbacks (tickers) with the frame's
// time, then the page's frame work (rebuild, layout, paint), then the after-frame
// callbacks. Frames are paced on the replaceable clock, so a manual clock drives them in
// tests; a window host may replace the pacing with its own vertical-sync request.
#include "platform/clock/clock.h"

#include <chrono>
#include <functional>
#include <map>
#include <vector>

namespace ui {

class FrameScheduler {
public:
    using FrameCallbackId = quint64;
    using Duration = std::chrono::milliseconds;

    FrameScheduler();
    ~FrameScheduler();
    FrameScheduler(const FrameScheduler&) = delete;
    FrameScheduler& operator=(const FrameScheduler&) = delete;

    // Asks for a frame; frames are at least interval() apart.
    void requestFrame();
    bool frameRequested() const { return _requested; }
    // Runs a frame now (the pacing timer, a window's update request or a tester call this).
    void runFrame();

    // Runs once at the start of the next frame with that frame's time; requests a frame.
    FrameCallbackId scheduleFrameCallback(std::function<void(Duration frameTime)> fn);
    void cancelFrameCallback(FrameCallbackId id);
    // Runs once after the next frame has painted; requests a frame.
    void afterFrame(std::function<void()> fn);

    // The page's frame work (set by its host).
    void setFrameWork(std::function<void()> work) { _work = std::move(work); }
    // Replaces the clock-paced timer with another way of getting to runFrame (a window's
    // requestUpdate); null restores the timer.
    void setFrameRequester(std::function<void()> requester) { _requester = std::move(requester); }
    void setInterval(Duration d) { _interval = d; }
    Duration interval() const { return _interval; }

    // Monotonic time of the frame in progress, or of the last one.
    Duration frameTime() const { return _frameTime; }
    bool inFrame() const { return _inFrame; }
    int frameCount() const { return _frames; }

private:
    Duration _interval{16};
    Duration _frameTime{0};
    bool _hadFrame = false;
    bool _requested = false;
    bool _inFrame = false;
    int _frames = 0;
    Clock* _timerClock = nullptr;
    Clock::TimerId _timer = 0;
    FrameCallbackId _nextCallback = 1;
    std::map<FrameCallbackId, std::function<void(Duration)>> _callbacks;
    std::vector<std::function<void()>> _after;
    std::function<void()> _work;
    std::function<void()> _requester;
};

}  // namespace ui
