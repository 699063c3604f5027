#pragma once
// The update prompt's host around the phase screen. It shows the offer that the session
// publishes once no video screen is open; until the prompt itself is built it only carries
// its child.
#include "app/app_session.h"
#include "platform/ui/view.h"

struct UpdateHost {
    ui::ValueNotifier<std::shared_ptr<const AppUpdate>>* offer = nullptr;
    ui::ViewPtr child;
    ui::ViewPtr build(ui::BuildContext&) const { return child; }
};
