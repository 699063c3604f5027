#pragma once
// KrvClock: the clock of the top bars and the live screen. It shows the local time (and the
// short date) in the interface language and refreshes every 15 s on the one clock, so the shown
// minute may lag the real one by up to 15 s; an idle page wakes for nothing else.
//
//   KrvClock{.timeSize = 30, .dateSize = 20, .stacked = true, .showDate = true}
#include "platform/ui/state.h"
#include "platform/ui/view.h"

#include <chrono>
#include <memory>

struct KrvClock {
    ui::Key key;
    double timeSize = 34;
    double dateSize = 22;
    // The date under the time, aligned to the end (true), or before it on the time's baseline.
    bool stacked = false;
    bool showDate = false;

    static constexpr std::chrono::seconds kRefresh{15};

    std::unique_ptr<ui::StateBase> createState() const;
};
