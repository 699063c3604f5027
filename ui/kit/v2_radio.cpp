#include "ui/kit/v2_radio.h"

#include "platform/ui/ui.h"
#include "ui/kit/theme.h"

ui::ViewPtr V2Radio::build(ui::BuildContext&) const {
    const QColor ring = focused ? C::bg : selected ? C::accent : C::radioIdle;
    ui::ViewPtr dot;
    if (selected)
        dot = ui::Container{.decoration = ui::BoxDecoration{.color = focused ? C::bg : C::accent, .shape = ui::BoxShape::circle},
                            .width = 14,
                            .height = 14};
    return ui::Container{.key = key,
                         .decoration = ui::BoxDecoration{.border = {3, ring}, .shape = ui::BoxShape::circle},
                         .width = 30,
                         .height = 30,
                         .alignment = ui::Alignment::center(),
                         .child = dot};
}
