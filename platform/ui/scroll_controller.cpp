#include "platform/ui/scroll_controller.h"

#include "platform/ui/animation_controller.h"

#include <algorithm>

namespace ui {

ScrollController::~ScrollController() { _ticker.reset(); }

double ScrollController::clamp(double offset) const {
    if (!_haveDimensions) return offset;
    return std::clamp(offset, _min, std::max(_min, _max));
}

void ScrollController::setOffset(double v) {
    if (v == _offset) return;
    _offset = v;
    notifyListeners();
}

void ScrollController::jumpTo(double offset) {
    if (_ticker) _ticker->stop();
    setOffset(clamp(offset));
}

void ScrollController::animateTo(double offset, std::chrono::milliseconds duration, Curve curve) {
    offset = clamp(offset);
    if (!_scheduler || duration.count() <= 0 || animation::reducedMotion()) {
        jumpTo(offset);
        return;
    }
    if (_ticker) _ticker->stop();
    if (offset == _offset) return;
    _from = _offset;
    _to = offset;
    _duration = duration;
    _curve = std::move(curve);
    if (!_ticker)
        _ticker = std::make_unique<Ticker>(*_scheduler, [this](Ticker::Duration e) {
            const double t = std::min(1.0, double(e.count()) / double(_duration.count()));
            setOffset(clamp(_from + (_to - _from) * _curve(t)));
            if (t >= 1) _ticker->stop();
        });
    _ticker->start();
}

void ScrollController::attach(FrameScheduler& scheduler) {
    ++_attachments;
    if (_scheduler == &scheduler) return;
    _ticker.reset();
    _scheduler = &scheduler;
}

void ScrollController::detach() {
    if (_attachments > 0 && --_attachments > 0) return;
    _ticker.reset();
    _scheduler = nullptr;
}

void ScrollController::applyDimensions(double viewport, double minExtent, double maxExtent) {
    _viewport = viewport;
    _min = minExtent;
    _max = std::max(minExtent, maxExtent);
    _haveDimensions = true;
    if (isAnimating()) _to = clamp(_to);
    const double c = clamp(_offset);
    if (c != _offset) {
        // Clamping during layout: change the value without a new layout request loop.
        _offset = c;
        notifyListeners();
    }
}

}  // namespace ui
