#include "ui/kit/v2_button.h"

#include "platform/ui/ui.h"
#include "ui/kit/face.h"
#include "ui/kit/focusable.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/theme.h"
#include "ui/kit/v2_spinner.h"

ui::ViewPtr V2Button::build(ui::BuildContext&) const {
    const V2Button v = *this;
    auto face = [v](ui::BuildContext&, bool h) {
        return kit::animatedFace(h, [v](double a) -> ui::ViewPtr {
            const QColor content = kit::mix(Qt::white, C::bg, a);
            const QColor idle = v.primary ? C::accent : C::w(0.14);
            ui::BoxDecoration deco{.color = kit::mix(idle, Qt::white, a), .radius = ui::BorderRadius::all(14)};
            if (a > 0) deco.shadows.push_back(kit::liftShadow(a));
            ui::Views row;
            if (v.busy)
                row.insert(row.end(), {V2Spinner{.size = 30, .stroke = 4, .color = content}, ui::SizedBox{.width = 14}});
            else if (v.icon)
                row.insert(row.end(), {KrvIcon{.name = *v.icon, .size = 30, .color = content}, ui::SizedBox{.width = 14}});
            row.push_back(ui::Flexible{.child = ui::Text{.text = v.label,
                                                         .style = kit::t(v.fontSize, {.color = content, .height = 1.0, .w = 700}),
                                                         .maxLines = 1,
                                                         .overflow = ui::TextOverflow::ellipsis,
                                                         .softWrap = false}});
            if (v.value && !v.value->isEmpty()) {
                row.push_back(ui::SizedBox{.width = 10});
                row.push_back(ui::Text{.text = *v.value,
                                       .style = kit::t(v.fontSize, {.color = kit::mix(C::secondary, C::valueOnLight, a), .height = 1.0, .tabular = true}),
                                       .maxLines = 1,
                                       .softWrap = false});
            }
            return ui::ConstrainedBox{
                .constraints = {.minWidth = v.minWidth},
                .child = ui::DecoratedBox{
                    .decoration = deco,
                    .child = ui::SizedBox{.height = v.height,
                                          .child = ui::Padding{.padding = ui::Insets::symmetric(v.padding, 0),
                                                               .child = ui::Center{.widthFactor = 1.0,
                                                                                   .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                                                                                                    .children = std::move(row)}}}}}};
        });
    };
    return Focusable{.key = key,
                     .builder = face,
                     .onTap = busy ? std::function<void()>() : onTap,
                     .onFocus = onFocus,
                     .focusNode = focusNode,
                     .autofocus = autofocus,
                     .revealAlignment = 0.5,
                     .scrollOnFocus = true,
                     .revealIfHidden = true,
                     .revealMargin = 72};
}
