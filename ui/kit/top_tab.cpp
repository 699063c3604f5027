#include "ui/kit/top_tab.h"

#include "platform/ui/ui.h"
#include "ui/kit/face.h"
#include "ui/kit/focusable.h"
#include "ui/kit/theme.h"

ui::ViewPtr TopTab::build(ui::BuildContext&) const {
    const QString text = label;
    const bool isSelected = selected;
    auto face = [text, isSelected](ui::BuildContext&, bool h) {
        return kit::animatedFace(h, [text, isSelected, h](double a) -> ui::ViewPtr {
            ui::BoxDecoration deco{.color = kit::mix(QColor(Qt::transparent), Qt::white, a), .radius = ui::BorderRadius::all(32)};
            if (a > 0) deco.shadows.push_back(kit::liftShadow(a));
            const QColor idle = isSelected ? QColor(Qt::white) : C::secondary;
            ui::Views layers{ui::Container{
                .decoration = deco,
                .height = 64,
                .padding = ui::Insets::symmetric(28, 0),
                .alignment = ui::Alignment::center(),
                .child = ui::Text{.text = text, .style = kit::t(26, {.color = kit::mix(idle, C::bg, a), .height = 1.0, .w = 700}),
                                  .maxLines = 1, .softWrap = false}}};
            if (isSelected && !h)
                layers.push_back(ui::Positioned{
                    .left = 0, .right = 0, .bottom = 2,
                    .child = ui::Align{.alignment = ui::Alignment::center(),
                                       .heightFactor = 1.0,
                                       .child = ui::keyed("tab-underline",
                                                          ui::Container{.decoration = ui::BoxDecoration{.color = QColor(Qt::white),
                                                                                                        .radius = ui::BorderRadius::all(2)},
                                                                        .width = 28,
                                                                        .height = 4})}});
            return ui::Padding{.padding = {0, 0, 12, 0}, .child = ui::Stack{.children = std::move(layers)}};
        });
    };
    return Focusable{.key = key, .builder = face, .onTap = onTap, .autofocus = autofocus, .scrollOnFocus = false};
}
