#pragma once
// Stand-in pages for the screens that the navigation opens, until each screen is built: a
// plain page that shows its name (a screenshot tells which page is open) and closes on Back
// like any page. Each keeps the arguments its screen takes.
#include "core/catalog/catalog.h"
#include "core/catalog/live_groups.h"
#include "platform/ui/view.h"

#include <optional>

// A dark page with a name in its centre and, below it, what the page was given; its key is
// "placeholder".
struct PlaceholderPage {
    QString name;
    QString detail;
    ui::ViewPtr build(ui::BuildContext& context) const;
};

