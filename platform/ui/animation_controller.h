#pragma once
// An animation controller: a value that runs from 0 to 1 (forward) or back (reverse) over a
// duration, one step per frame of its page, on the page's frame clock. Listeners hear every
// change of the value; status listeners hear when it starts, ends or turns.
#include "platform/ui/curve.h"
#include "platform/ui/listenable.h"
#include "platform/ui/ticker.h"

#include <chrono>
#include <memory>

namespace ui {

enum class AnimationStatus { dismissed, forward, reverse, completed };

// Process-wide: when on, animations jump to their end at once (the platform's reduced-motion
// setting; tests and the settings of the program may set it).
namespace animation {
bool reducedMotion();
void setReducedMotion(bool on);
}  // namespace animation

class AnimationController : public ChangeNotifier {
public:
    using Duration = std::chrono::milliseconds;
    AnimationController(FrameScheduler& scheduler, Duration duration, Duration reverseDuration = Duration(-1));
    // For a place in the page: its ticker follows the ticker mode there (muted while the page
    // is covered or offstage). States make their controllers this way.
    AnimationController(BuildContext& context, Duration duration, Duration reverseDuration = Duration(-1));
    ~AnimationController() override;

    double value() const { return _value; }
    AnimationStatus status() const { return _status; }
    bool isAnimating() const { return _ticker.isActive(); }
    bool isCompleted() const { return _status == AnimationStatus::completed; }
    bool isDismissed() const { return _status == AnimationStatus::dismissed; }
    void setDuration(Duration d) { _duration = d; }
    void setReverseDuration(Duration d) { _reverseDuration = d; }
    Duration duration() const { return _duration; }

    // Runs to 1 (from the current value, or from `from` when given).
    void forward(std::optional<double> from = std::nullopt);
    // Runs to 0.
    void reverse(std::optional<double> from = std::nullopt);
    // Runs to target over the part of the duration the distance takes (or the given duration).
    void animateTo(double target, std::optional<Duration> duration = std::nullopt, Curve curve = {});
    // Runs 0 -> 1 again and again (with reverse: 0 -> 1 -> 0 ...), until stop().
    void repeat(bool reverse = false);
    // Sets the value at once, stopping a run; the status follows the value.
    void setValue(double v);
    void stop();

    ListenerId addStatusListener(std::function<void(AnimationStatus)> fn);
    void removeStatusListener(ListenerId id);

private:
    void run(double target, Duration d, Curve curve, AnimationStatus direction);
    void tick(Ticker::Duration elapsed);
    void setStatus(AnimationStatus s);
    void setValueSilently(double v);

    Ticker _ticker;
    Duration _duration;
    Duration _reverseDuration;
    double _value = 0;
    AnimationStatus _status = AnimationStatus::dismissed;
    // The run in progress.
    double _from = 0, _to = 0;
    Duration _runDuration{0};
    Curve _curve;
    bool _repeat = false, _repeatReverse = false;
    std::vector<std::pair<ListenerId, std::function<void(AnimationStatus)>>> _statusListeners;
    ListenerId _nextStatus = 1;
};

// A controller's value seen through a curve (for transitions).
double curved(const AnimationController& c, const Curve& curve);

}  // namespace ui
