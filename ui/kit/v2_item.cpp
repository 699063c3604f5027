#include "ui/kit/v2_item.h"

#include "platform/ui/ui.h"
#include "ui/kit/face.h"
#include "ui/kit/focusable.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/theme.h"

namespace {
const QColor kSelectedFill = QColor::fromRgba(0x2E2E7BFF);  // the accent at 18 %
}

ui::ViewPtr V2Item::build(ui::BuildContext&) const {
    const V2Item v = *this;
    auto face = [v](ui::BuildContext&, bool h) {
        return kit::animatedFace(h, [v, h](double a) -> ui::ViewPtr {
            const QColor idleContent = v.selected ? QColor(Qt::white) : C::secondary;
            const QColor content = kit::mix(idleContent, C::bg, a);
            const QColor idleFill = v.selected ? kSelectedFill : v.isInline ? C::panel : QColor(Qt::transparent);
            ui::BoxDecoration deco{.color = kit::mix(idleFill, Qt::white, a), .radius = ui::BorderRadius::all(14)};
            if (a > 0) deco.shadows.push_back(kit::liftShadow(a));
            ui::Views row;
            if (v.icon) row.insert(row.end(), {KrvIcon{.name = *v.icon, .size = 28, .color = content}, ui::SizedBox{.width = 14}});
            const ui::TextStyle labelStyle = kit::t(v.fontSize, {.color = content, .height = 1.1, .w = h || v.selected ? 800 : 600});
            if (v.isInline)
                row.push_back(ui::Text{.text = v.label, .style = labelStyle, .maxLines = 1, .softWrap = false});
            else
                row.push_back(ui::Expanded{.child = ui::Text{.text = v.label, .style = labelStyle, .maxLines = 1,
                                                             .overflow = ui::TextOverflow::ellipsis, .softWrap = false}});
            if (v.value) {
                // A chip keeps 12 before its value; a list row's label takes the whole rest of
                // the row up to the value.
                if (v.isInline) row.push_back(ui::SizedBox{.width = 12});
                row.push_back(ui::Text{.text = *v.value,
                                       .style = kit::t(20, {.color = kit::mix(C::muted, C::valueOnLight, a), .tabular = true}),
                                       .maxLines = 1,
                                       .softWrap = false});
            }
            ui::ViewPtr box = ui::DecoratedBox{
                .decoration = deco,
                .child = ui::SizedBox{.height = v.height,
                                      .child = ui::Padding{.padding = ui::Insets::symmetric(22, 0),
                                                           .child = ui::Row{.mainAxisSize = v.isInline ? ui::MainAxisSize::min : ui::MainAxisSize::max,
                                                                            .children = std::move(row)}}}};
            if (v.isInline) return ui::Padding{.padding = {0, 0, 10, 0}, .child = box};
            return ui::Padding{.padding = {0, 0, 0, 4}, .child = box};
        });
    };
    return Focusable{.key = key,
                     .builder = face,
                     .onTap = onTap,
                     .onFocus = onFocus,
                     .focusNode = focusNode,
                     .autofocus = autofocus,
                     .revealAlignment = 0.5,
                     .scrollOnFocus = true,
                     .revealIfHidden = true,
                     .revealMargin = 72};
}
