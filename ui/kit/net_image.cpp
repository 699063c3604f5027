#include "ui/kit/net_image.h"

#include "core/catalog/route_hosts.h"
#include "platform/ui/net_image.h"
#include "platform/ui/ui.h"
#include "ui/kit/theme.h"

namespace net_image {

QString loadableUrl(const QString& url) {
    // Only the web schemes: an address from the provider or the panel must never make the
    // program read a local file or a resource.
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://"))) return QString();
    return route_hosts::routeUrl(url);
}

}  // namespace net_image

ui::ViewPtr NetImage::build(ui::BuildContext&) const {
    ui::ViewPtr placeholder = ui::Center{.child = ui::Text{.text = fallback,
                                                           .style = kit::t(fallbackSize, {.height = 1.2, .w = 800}),
                                                           .align = ui::TextAlign::center}};
    const QString address = net_image::loadableUrl(url);
    ui::ViewPtr content = address.isEmpty()
                              ? placeholder
                              : ui::ViewPtr(ui::NetworkImage{.url = address, .cacheWidth = cacheWidth, .fit = fit, .placeholder = placeholder});
    return ui::DecoratedBox{.key = key,
                            .decoration = {.color = QColor::fromRgba(net_image::kFill)},
                            .child = ui::Stack{.fit = ui::StackFit::expand, .children = {std::move(content)}}};
}
