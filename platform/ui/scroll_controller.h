#pragma once
// A scroll controller: the offset of one scroll view, its extents and viewport, and the
// animations that move it. Offsets are clamped to [minExtent, maxExtent] (no overscroll).
// A new animateTo (or a jumpTo) replaces a running animation.
#include "platform/ui/curve.h"
#include "platform/ui/listenable.h"
#include "platform/ui/ticker.h"

#include <chrono>
#include <memory>

namespace ui {

class FrameScheduler;

class ScrollController : public ChangeNotifier {
public:
    explicit ScrollController(double initialOffset = 0) : _offset(initialOffset), _initial(initialOffset) {}
    ~ScrollController() override;

    double offset() const { return _offset; }
    double initialOffset() const { return _initial; }
    double minExtent() const { return _min; }
    double maxExtent() const { return _max; }
    double viewportExtent() const { return _viewport; }
    bool attached() const { return _scheduler != nullptr; }
    bool isAnimating() const { return _ticker && _ticker->isActive(); }
    // The offset the running animation ends at (or the offset).
    double targetOffset() const { return isAnimating() ? _to : _offset; }

    void jumpTo(double offset);
    void animateTo(double offset, std::chrono::milliseconds duration, Curve curve = Curve::easeOutCubic());
    // Moves by delta (a wheel or a drag), clamped.
    void scrollBy(double delta) { jumpTo(targetOffset() + delta); }
    double clamp(double offset) const;

    // ---- for scroll views
    // Expires when the controller is destroyed (views holding it check it first).
    std::weak_ptr<void> lifeToken() const { return _life; }
    // Counted: the controller stays attached until every view that attached it detached it.
    void attach(FrameScheduler& scheduler);
    void detach();
    // Sets the extents after layout; the offset is clamped into them.
    void applyDimensions(double viewport, double minExtent, double maxExtent);

private:
    void setOffset(double v);
    double _offset = 0;
    double _initial = 0;
    double _min = 0, _max = 0, _viewport = 0;
    FrameScheduler* _scheduler = nullptr;
    int _attachments = 0;
    std::unique_ptr<Ticker> _ticker;
    double _from = 0, _to = 0;
    std::chrono::milliseconds _duration{0};
    Curve _curve;
    bool _haveDimensions = false;
    std::shared_ptr<int> _life = std::make_shared<int>(0);
};

}  // namespace ui
