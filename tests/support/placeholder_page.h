#pragma once
// A plain page for tests that need a page of their own on the navigator: it shows its name
// (a screenshot tells which page is open) and closes on Back like any page.
#include "platform/ui/ui.h"
#include "platform/ui/view.h"

// A dark page with a name in its centre and, below it, a detail line; its key is
// "placeholder".
struct PlaceholderPage {
    QString name;
    QString detail;
    ui::ViewPtr build(ui::BuildContext&) const {
        ui::Views lines{ui::Text{.text = name, .style = {.size = 48, .weight = 700, .color = QColor(Qt::white)}}};
        if (!detail.isEmpty())
            lines.push_back(ui::Text{.text = detail, .style = {.size = 28, .weight = 600, .color = QColor(0xFF8C929E)}, .maxLines = 1,
                                     .overflow = ui::TextOverflow::ellipsis});
        return ui::keyed("placeholder",
                         ui::Container{.decoration = ui::BoxDecoration{.color = QColor(0xFF0A0C10)},
                                       .child = ui::Center{.child = ui::Column{.mainAxisSize = ui::MainAxisSize::min, .gap = 16, .children = lines}}});
    }
};
