#pragma once
// A ticker calls its function once per frame while it runs, with the time elapsed since it
// started (measured in frame times). Animation controllers stand on it.
#include "platform/ui/frame_scheduler.h"

namespace ui {

class Ticker {
public:
    using Duration = FrameScheduler::Duration;
    Ticker(FrameScheduler& scheduler, std::function<void(Duration elapsed)> onTick);
    ~Ticker();
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    // Starts (or restarts) counting from the next frame.
    void start();
    void stop();
    bool isActive() const { return _active; }
    // A muted ticker keeps time but does not call its function (pages that are covered).
    void setMuted(bool muted) { _muted = muted; }
    bool muted() const { return _muted; }

private:
    void schedule();
    FrameScheduler& _scheduler;
    std::function<void(Duration)> _onTick;
    bool _active = false;
    bool _muted = false;
    bool _started = false;
    Duration _start{0};
    FrameScheduler::FrameCallbackId _callback = 0;
};

}  // namespace ui
