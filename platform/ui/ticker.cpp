/*
 * Drives a function from one-shot frame callbacks, each of which books the next while the ticker
 * is active and not muted. A non-zero _callback means a frame is pending, and stopping, muting and
 * destruction cancel it because the callback captures this.
 */
#include "platform/ui/ticker.h"

#include "platform/ui/element.h"
#include "platform/ui/ticker_mode.h"

namespace ui {

Ticker::Ticker(FrameScheduler& scheduler, std::function<void(Duration)> onTick)
    : _scheduler(scheduler), _onTick(std::move(onTick)) {}

Ticker::Ticker(BuildContext& context, std::function<void(Duration)> onTick)
    : _scheduler(context.scheduler()), _onTick(std::move(onTick)), _mode(TickerMode::notifierOf(context)) {
    if (_mode) _modeListener = _mode->addListener([this] { muteChanged(); });
}

Ticker::~Ticker() {
    stop();
    if (_mode) _mode->removeListener(_modeListener);
}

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

void Ticker::setMuted(bool muted) {
    if (muted == _muted) return;
    _muted = muted;
    muteChanged();
}

void Ticker::muteChanged() {
    if (muted()) {
        // No frames for a ticker nobody hears.
        if (_callback) _scheduler.cancelFrameCallback(_callback);
        _callback = 0;
    } else {
        // _start is left as it was, so the elapsed time after unmuting includes the muted stretch.
        schedule();
    }
}

void Ticker::schedule() {
    if (_callback || !_active || muted()) return;
    _callback = _scheduler.scheduleFrameCallback([this](Duration frameTime) {
        // Cleared first, or schedule() below would take the frame as still pending and book
        // nothing.
        _callback = 0;
        if (!_active) return;
        if (!_started) {
            _started = true;
            // The first frame sets the zero point: frames at 100 and 116 ms report 0 and 16.
            _start = frameTime;
        }
        // Schedule first: the function may stop or restart the ticker.
        schedule();
        _onTick(frameTime - _start);
    });
}

}  // namespace ui
