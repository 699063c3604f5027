#include "ui/kit/v2_badge.h"

#include "platform/ui/ui.h"
#include "ui/kit/theme.h"

const char* name(BadgeKind kind) {
    switch (kind) {
    case BadgeKind::live: return "live";
    case BadgeKind::glass: return "glass";
    case BadgeKind::soft: return "soft";
    case BadgeKind::outline: return "outline";
    }
    return "soft";
}

ui::ViewPtr V2Badge::build(ui::BuildContext&) const {
    const bool outline = kind == BadgeKind::outline;
    ui::BoxDecoration deco{.radius = ui::BorderRadius::all(8)};
    switch (kind) {
    case BadgeKind::live: deco.color = C::liveRed; break;
    case BadgeKind::glass: deco.color = C::b(0.72); break;
    case BadgeKind::soft: deco.color = C::w(0.14); break;
    case BadgeKind::outline: deco.border = {2, C::w(0.55)}; break;
    }
    ui::Views row;
    if (kind == BadgeKind::live)
        row.insert(row.end(), {ui::Container{.decoration = ui::BoxDecoration{.color = QColor(Qt::white), .shape = ui::BoxShape::circle},
                                             .width = 10,
                                             .height = 10},
                               ui::SizedBox{.width = 8}});
    row.push_back(ui::Text{.text = text, .style = kit::t(20, {.height = 1.0, .spacing = 0.05, .w = 800}), .maxLines = 1, .softWrap = false});
    return ui::Container{.key = key,
                         .decoration = deco,
                         .height = outline ? 32.0 : 34.0,
                         .padding = ui::Insets::symmetric(outline ? 10 : 12, 0),
                         .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min, .children = std::move(row)}};
}
