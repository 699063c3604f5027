#pragma once
// NetImage: a remote image on its placeholder. The placeholder (usually the item's initials)
// stands on a 0xFF232834 fill, so the box is never transparent; it shows until the image's
// first frame (an image already in memory shows at once) and stays when loading fails. Only
// http and https addresses load, through the panel's route hosts; the image is decoded at
// cacheWidth pixels wide.
//
//   NetImage{.url = item.streamIcon, .fallback = "DN", .fit = ui::BoxFit::cover, .cacheWidth = 360, .fallbackSize = 40}
#include "platform/ui/fitted_box.h"
#include "platform/ui/view.h"

#include <QString>

struct NetImage {
    ui::Key key;
    QString url;       // "" shows the placeholder only
    QString fallback;  // placeholder text; may be ""
    ui::BoxFit fit = ui::BoxFit::cover;
    int cacheWidth = 360;
    double fallbackSize = 48;

    ui::ViewPtr build(ui::BuildContext& context) const;
};

namespace net_image {
// The address to fetch for an image address, or "" when it must not be loaded (anything but
// a lower-case "http://" or "https://" address).
QString loadableUrl(const QString& url);
// The placeholder's fill.
inline constexpr QRgb kFill = 0xFF232834;
}  // namespace net_image
