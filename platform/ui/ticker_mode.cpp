#include "platform/ui/ticker_mode.h"

namespace ui {

namespace {

// Carries the mode of a TickerMode to the tickers below it.
struct TickerModeScope {
    std::shared_ptr<TickerModeNotifier> mode;
    ViewPtr child;
    bool updateShouldNotify(const TickerModeScope& old) const { return mode != old.mode; }
};

class TickerModeState final : public State<TickerMode> {
public:
    void onCreate() override {
        _parent = TickerMode::notifierOf(context());
        if (_parent) _parentListener = _parent->addListener([this] { refresh(); });
        refresh();
    }
    void onUpdate(const TickerMode&) override { refresh(); }
    void dispose() override {
        if (_parent) _parent->removeListener(_parentListener);
        _parent.reset();
    }
    ViewPtr build(BuildContext&) override { return TickerModeScope{.mode = _mode, .child = view().child}; }

private:
    void refresh() { _mode->setEnabled(view().enabled && (!_parent || _parent->enabled())); }
    // Shared with the tickers below: they may outlive this state while the tree is torn down.
    std::shared_ptr<TickerModeNotifier> _mode = std::make_shared<TickerModeNotifier>();
    std::shared_ptr<TickerModeNotifier> _parent;
    ListenerId _parentListener = 0;
};

}  // namespace

std::unique_ptr<StateBase> TickerMode::createState() const { return std::make_unique<TickerModeState>(); }

std::shared_ptr<TickerModeNotifier> TickerMode::notifierOf(BuildContext& context) {
    const TickerModeScope* s = context.findScope<TickerModeScope>();
    return s ? s->mode : nullptr;
}

bool TickerMode::of(BuildContext& context) {
    const auto mode = notifierOf(context);
    return !mode || mode->enabled();
}

}  // namespace ui
