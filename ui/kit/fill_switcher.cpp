#include "ui/kit/fill_switcher.h"

#include "platform/ui/animated_views.h"

ui::ViewPtr FillSwitcher::build(ui::BuildContext&) const {
    return ui::AnimatedSwitcher{.key = key, .duration = duration, .child = child};
}
