#pragma once
// A ticker calls its function once per frame while it runs, with the time elapsed since it
// started (measured in frame times). Animation controllers stand on it.
//
// A muted ticker keeps time but neither calls its function nor asks for frames. A ticker made
// for a place in the page (from a BuildContext) follows that place's ticker mode: it is muted
// while the part of the page it is in is switched off (a page covered by an opaque page, or
// offstage; see ticker_mode.h).
#include "platform/ui/frame_scheduler.h"
#include "platform/ui/listenable.h"

#include <memory>

namespace ui {

class Element;
using BuildContext = Element;

// Whether the tickers of one part of the page may tick. TickerMode views keep one each.
class TickerModeNotifier : public ChangeNotifier {
public:
    bool enabled() const { return _enabled; }
    void setEnabled(bool v) {
        if (v == _enabled) return;
        _enabled = v;
        notifyListeners();
    }

private:
    bool _enabled = true;
};

class Ticker {
public:
    using Duration = FrameScheduler::Duration;
    Ticker(FrameScheduler& scheduler, std::function<void(Duration elapsed)> onTick);
    // On the page of the context, following the ticker mode there.
    Ticker(BuildContext& context, std::function<void(Duration elapsed)> onTick);
    ~Ticker();
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    // Starts (or restarts) counting from the next frame.
    void start();
    void stop();
    bool isActive() const { return _active; }
    // Mutes the ticker by hand (besides its ticker mode).
    void setMuted(bool muted);
    bool muted() const { return _muted || (_mode && !_mode->enabled()); }

private:
    void schedule();
    void muteChanged();
    FrameScheduler& _scheduler;
    std::function<void(Duration)> _onTick;
    std::shared_ptr<TickerModeNotifier> _mode;
    ListenerId _modeListener = 0;
    bool _active = false;
    bool _muted = false;
    bool _started = false;
    Duration _start{0};
    FrameScheduler::FrameCallbackId _callback = 0;
};

}  // namespace ui
