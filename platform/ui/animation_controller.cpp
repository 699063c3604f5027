/*
 * Moves a value between 0 and 1 in steps given by a ticker. Starting calls go through run, which
 * either jumps to the target or stores the endpoints, duration and curve that tick then
 * interpolates from. Value listeners hear a change before status listeners hear that a run has
 * ended. The repeat flag decides whether tick starts another leg at the end of a run or settles
 * the status.
 */
#include "platform/ui/animation_controller.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
bool g_reducedMotion = false;
}

bool animation::reducedMotion() { return g_reducedMotion; }
void animation::setReducedMotion(bool on) { g_reducedMotion = on; }

// A negative reverse duration, the default, takes the forward one. It is copied here, so a later
// setDuration leaves the reverse time alone.
AnimationController::AnimationController(FrameScheduler& scheduler, Duration duration, Duration reverseDuration)
    : _ticker(scheduler, [this](Ticker::Duration e) { tick(e); }),
      _duration(duration),
      _reverseDuration(reverseDuration.count() < 0 ? duration : reverseDuration) {}

AnimationController::AnimationController(BuildContext& context, Duration duration, Duration reverseDuration)
    : _ticker(context, [this](Ticker::Duration e) { tick(e); }),
      _duration(duration),
      _reverseDuration(reverseDuration.count() < 0 ? duration : reverseDuration) {}

// Stopped first because the callback uses members, such as the curve, that are destroyed before
// the ticker.
AnimationController::~AnimationController() { _ticker.stop(); }

void AnimationController::forward(std::optional<double> from) {
    _repeat = false;
    if (from) setValueSilently(*from);
    // The duration covers the whole 0 to 1 range, so a partial run keeps the same speed: from 0.75
    // with 200 ms it lasts 50 ms.
    const double distance = 1 - _value;
    run(1, Duration(std::llround(_duration.count() * distance)), {}, AnimationStatus::forward);
}

void AnimationController::reverse(std::optional<double> from) {
    _repeat = false;
    if (from) setValueSilently(*from);
    run(0, Duration(std::llround(_reverseDuration.count() * _value)), {}, AnimationStatus::reverse);
}

void AnimationController::animateTo(double target, std::optional<Duration> duration, Curve curve) {
    _repeat = false;
    target = std::clamp(target, 0.0, 1.0);
    // A given duration is used unscaled. Otherwise the forward duration is scaled by distance,
    // even when moving down.
    const auto d = duration ? *duration : Duration(std::llround(_duration.count() * std::abs(target - _value)));
    run(target, d, std::move(curve), target >= _value ? AnimationStatus::forward : AnimationStatus::reverse);
}

void AnimationController::repeat(bool reverse) {
    _repeatReverse = reverse;
    // Only the first leg is shortened: from 0.25 with 400 ms it takes 300 ms, and later legs take
    // the full duration.
    run(1, Duration(std::llround(_duration.count() * (1 - _value))), {}, AnimationStatus::forward);
    _repeat = true;
}

void AnimationController::setValue(double v) {
    _repeat = false;
    _ticker.stop();
    setValueSilently(std::clamp(v, 0.0, 1.0));
    // A value strictly between the ends reports forward although nothing runs; isAnimating tells
    // the two apart.
    setStatus(_value >= 1 ? AnimationStatus::completed
              : _value <= 0 ? AnimationStatus::dismissed
                            : AnimationStatus::forward);
}

// Value and status stay as they are, so a halted run still reports its direction.
void AnimationController::stop() {
    _repeat = false;
    _ticker.stop();
}

void AnimationController::run(double target, Duration d, Curve curve, AnimationStatus direction) {
    _ticker.stop();
    // Jumping here also means that a run started below has a positive duration, which tick divides
    // by.
    if (d.count() <= 0 || animation::reducedMotion() || _value == target) {
        setValueSilently(target);
        // A jump to a target between the ends, such as 0.5, has no end status and reports the
        // direction instead.
        setStatus(target >= 1 ? AnimationStatus::completed
                  : target <= 0 ? AnimationStatus::dismissed
                                : direction);
        return;
    }
    _from = _value;
    _to = target;
    _runDuration = d;
    _curve = std::move(curve);
    setStatus(direction);
    _ticker.start();
}

void AnimationController::tick(Ticker::Duration elapsed) {
    // A late frame is capped: 230 ms into a 200 ms run gives t = 1, not 1.15.
    const double t = std::min(1.0, double(elapsed.count()) / double(_runDuration.count()));
    setValueSilently(_from + (_to - _from) * _curve(t));
    if (t < 1) return;
    _ticker.stop();
    if (_repeat) {
        if (_repeatReverse) {
            // The leg just finished ended at 0, so the next one climbs.
            const bool up = _to < 0.5;
            _from = _value;
            _to = up ? 1 : 0;
            setStatus(up ? AnimationStatus::forward : AnimationStatus::reverse);
        } else {
            _from = 0;
            _to = 1;
            // Value listeners hear the jump back to 0, but the status stays forward between laps.
            setValueSilently(0);
        }
        // Legs in both directions use the forward duration here, never the reverse one.
        _runDuration = _duration;
        _ticker.start();
        return;
    }
    // Judged by the target, not the interpolated value, so rounding cannot hide an end.
    setStatus(_to >= 1 ? AnimationStatus::completed : _to <= 0 ? AnimationStatus::dismissed : _status);
}

// Value listeners are notified; only the status is left untouched. An equal value notifies nobody.
void AnimationController::setValueSilently(double v) {
    if (v == _value) return;
    _value = v;
    notifyListeners();
}

void AnimationController::setStatus(AnimationStatus s) {
    if (s == _status) return;
    _status = s;
    // Iterating a copy lets a callback add or remove listeners. One removed meanwhile still gets
    // this call.
    auto list = _statusListeners;
    for (auto& [id, fn] : list) fn(s);
}

ListenerId AnimationController::addStatusListener(std::function<void(AnimationStatus)> fn) {
    _statusListeners.emplace_back(_nextStatus, std::move(fn));
    return _nextStatus++;
}

void AnimationController::removeStatusListener(ListenerId id) {
    std::erase_if(_statusListeners, [id](const auto& p) { return p.first == id; });
}

// Applied on top of any curve the run itself already used.
double curved(const AnimationController& c, const Curve& curve) { return curve(c.value()); }

}  // namespace ui
