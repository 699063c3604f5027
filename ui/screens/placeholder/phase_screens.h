#pragma once
// Stand-ins for the screens of the session's phases that are not built yet: they show their
// name (a screenshot tells which phase was reached) and, like every phase screen, refuse to
// be closed: Back asks whether to leave the program.
#include "platform/ui/view.h"

// A phase screen's page: the placeholder under a guard that turns Back into the exit question.
struct PhasePlaceholder {
    QString name;
    QString detail;
    ui::ViewPtr build(ui::BuildContext& context) const;
};

// Until the home screen is built, L or Channel Up on its placeholder opens live television.
struct HomeScreen {
    ui::ViewPtr build(ui::BuildContext& context) const;
};
