#include "platform/ui/ticker.h"

namespace ui {

Ticker::Ticker(FrameScheduler& scheduler, std::function<void(Duration)> onTick)
    : _scheduler(scheduler), _onTick(std::move(onTick)) {}

Ticker::~Ticker() { stop(); }

void Ticker::start() {
    stop();
    _active = true;
    _started = false;
    schedule();
}

void Ticker::stop() {
    if (_callback) _scheduler.cancelFrameCallback(_callback);
    _callback = 0;
    _active = false;
}

void Ticker::schedule() {
    _callback = _scheduler.scheduleFrameCallback([this](Duration frameTime) {
        _callback = 0;
        if (!_active) return;
        if (!_started) {
            _started = true;
            _start = frameTime;
        }
        // Schedule first: the function may stop or restart the ticker.
        schedule();
        if (!_muted) _onTick(frameTime - _start);
    });
}

}  // namespace ui
