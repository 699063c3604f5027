#pragma once
// TickerMode switches the tickers below it on or off: tickers and animation controllers made
// for a place under a switched-off TickerMode are muted (they keep time but neither tick nor
// ask for frames) until it is switched on again. Nested modes multiply: a part is on only when
// every TickerMode above it is. The navigator switches off the pages that an opaque page covers.
#include "platform/ui/state.h"
#include "platform/ui/ticker.h"

#include <memory>

namespace ui {

struct TickerMode {
    Key key;
    bool enabled = true;
    ViewPtr child;
    std::unique_ptr<StateBase> createState() const;
    // Whether tickers at the context may tick now (true outside any TickerMode).
    static bool of(BuildContext& context);
    // The mode tickers at the context follow (null outside any TickerMode).
    static std::shared_ptr<TickerModeNotifier> notifierOf(BuildContext& context);
};

}  // namespace ui
