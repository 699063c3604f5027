#pragma once
// Running code after the next frame of the application's page.
//
//   kit::afterFrame([session] { session->notifyListeners(); });
//
// A state queues its own work with StateBase::afterFrameWhileMounted instead.
//
// The page is the one an AfterFrameScope stands in (the application root puts one around
// everything it shows); the innermost scope still mounted wins.
#include "platform/ui/state.h"
#include "platform/ui/view.h"

#include <functional>
#include <memory>

namespace kit {

// Runs the callback once after the next frame and requests that frame, so it runs even when
// nothing else would redraw. Without a page it runs on the clock's next turn.
void afterFrame(std::function<void()> callback);

}  // namespace kit

// Makes its page the one kit::afterFrame schedules on, while it is mounted.
struct AfterFrameScope {
    ui::Key key;
    ui::ViewPtr child;
    std::unique_ptr<ui::StateBase> createState() const;
};
