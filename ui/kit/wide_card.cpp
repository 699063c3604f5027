#include "ui/kit/wide_card.h"

#include "core/catalog/live_groups.h"
#include "platform/ui/ui.h"
#include "ui/kit/focusable.h"
#include "ui/kit/net_image.h"
#include "ui/kit/theme.h"
#include "ui/kit/v2_art.h"
#include "ui/kit/v2_bar.h"

namespace {

using wide_card::kArtHeight;
using wide_card::kWidth;

ui::ViewPtr wideFace(const WideCard& v, bool h) {
    const QString initials = live_groups::channelInitials(v.title);
    ui::Views layers;
    if (v.logo) {
        layers.push_back(ui::Positioned::fill(ui::DecoratedBox{.decoration = {.color = QColor::fromRgba(net_image::kFill)}}));
        layers.push_back(ui::Positioned::fill(ui::Center{
            .child = ui::SizedBox{.width = kWidth / 2, .height = kArtHeight * 0.6,
                                  .child = NetImage{.url = v.image, .fallback = initials, .fit = ui::BoxFit::contain,
                                                    .cacheWidth = 240, .fallbackSize = 56}}}));
    } else {
        layers.push_back(ui::Positioned::fill(
            NetImage{.url = v.image, .fallback = initials, .fit = ui::BoxFit::cover, .cacheWidth = 640, .fallbackSize = 56}));
    }
    if (v.progress) {
        layers.push_back(ui::Positioned{
            .left = 0, .right = 0, .bottom = 0, .height = 96,
            .child = ui::DecoratedBox{.decoration = {.gradient = ui::LinearGradient{.begin = ui::Alignment::topCenter(),
                                                                                     .end = ui::Alignment::bottomCenter(),
                                                                                     .colors = {QColor(0, 0, 0, 0), QColor(0, 0, 0, 199)}}}}});
        layers.push_back(ui::Positioned{.left = 20, .right = 20, .bottom = 18,
                                        .child = V2Bar{.value = *v.progress, .height = 6, .trackColor = C::w(0.30)}});
    }
    if (v.badge) layers.push_back(ui::Positioned{.left = 16, .top = 16, .child = *v.badge});
    ui::Views column = {
        V2Art{.child = ui::Stack{.fit = ui::StackFit::expand, .children = std::move(layers)},
              .focused = h, .radius = 16, .width = kWidth, .height = kArtHeight},
        ui::SizedBox{.height = 18},
        ui::Text{.text = v.title, .style = kit::t(24, {.height = 1.2, .w = 700}), .maxLines = 1,
                 .overflow = ui::TextOverflow::ellipsis, .softWrap = false},
    };
    if (!v.subtitle.isEmpty()) {
        column.push_back(ui::SizedBox{.height = 6});
        column.push_back(ui::Text{.text = v.subtitle, .style = kit::t(20, {.color = C::muted, .height = 1.2}), .maxLines = 1,
                                  .overflow = ui::TextOverflow::ellipsis, .softWrap = false});
    }
    return ui::SizedBox{.width = kWidth,
                        .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                            .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                            .children = std::move(column)}};
}

}  // namespace

ui::ViewPtr WideCard::build(ui::BuildContext&) const {
    const WideCard v = *this;
    return Focusable{.key = key,
                     .builder = [v](ui::BuildContext&, bool h) { return wideFace(v, h); },
                     .onTap = onTap,
                     .onFocus = onFocus,
                     .focusNode = focusNode,
                     .autofocus = autofocus,
                     .revealAlignment = 0,
                     .scrollOnFocus = true,
                     .revealIfHidden = false,
                     .revealMargin = 72};
}
