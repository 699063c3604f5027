#include "ui/kit/poster_card.h"

#include "core/catalog/live_groups.h"
#include "platform/ui/ui.h"
#include "ui/kit/focusable.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/meta_line.h"
#include "ui/kit/net_image.h"
#include "ui/kit/theme.h"
#include "ui/kit/v2_art.h"
#include "ui/kit/v2_bar.h"

namespace {

ui::ViewPtr posterFace(const PosterCard& v, bool h) {
    ui::Views layers = {ui::Positioned::fill(NetImage{.url = v.image,
                                                      .fallback = live_groups::channelInitials(v.title),
                                                      .fit = ui::BoxFit::cover,
                                                      .cacheWidth = 360,
                                                      .fallbackSize = v.width / 5})};
    if (v.progress)
        layers.push_back(ui::Positioned{.left = 14, .right = 14, .bottom = 14,
                                        .child = V2Bar{.value = *v.progress, .height = 6, .trackColor = C::w(0.30)}});
    if (v.favourite)
        layers.push_back(ui::Positioned{
            .top = 12, .right = 12, .width = 40, .height = 40,
            .child = ui::DecoratedBox{.decoration = {.color = C::b(0.72), .shape = ui::BoxShape::circle},
                                      .child = ui::Center{.child = KrvIcon{.name = QStringLiteral("heart-fill"), .size = 22}}}});
    ui::Views column = {
        V2Art{.child = ui::Stack{.fit = ui::StackFit::expand, .children = std::move(layers)},
              .focused = h, .radius = 14, .width = v.width, .height = v.width * 1.5},
        ui::SizedBox{.height = v.gap},
        ui::Text{.text = v.title,
                 .style = kit::t(v.titleSize, {.height = 1.2, .w = 700}),
                 .maxLines = 1,
                 .overflow = ui::TextOverflow::ellipsis,
                 .softWrap = false},
    };
    if (!v.meta.isEmpty() || !v.rating.isEmpty()) {
        column.push_back(ui::SizedBox{.height = 10});
        column.push_back(MetaLine{.parts = v.meta, .rating = v.rating, .size = 20});
    }
    return ui::SizedBox{.width = v.width,
                        .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                            .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                            .children = std::move(column)}};
}

}  // namespace

ui::ViewPtr PosterCard::build(ui::BuildContext&) const {
    const PosterCard v = *this;
    return Focusable{.key = key,
                     .builder = [v](ui::BuildContext&, bool h) { return posterFace(v, h); },
                     .onTap = onTap,
                     .onFocus = onFocus,
                     .focusNode = focusNode,
                     .autofocus = autofocus,
                     .revealAlignment = revealAlignment,
                     .scrollOnFocus = true,
                     .revealIfHidden = revealIfHidden,
                     .revealMargin = 72};
}
