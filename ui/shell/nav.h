#pragma once
// Navigation: the only way pages open one another. Every page is pushed on the navigator around
// the given context with the fading route, wrapped in the round back button that mouse and
// touch users get; each opener completes when its page closes.
#include "core/catalog/catalog.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "ui/player/play_request.h"

#include <optional>
#include <qcoro/qcorotask.h>

namespace nav {

// The application navigator's observer of page routes: a view subscribed with its own page
// route hears when another page covers it and when it is on top again. Dialogs and other
// popups are not reported.
ui::RouteObserver& pageRoutes();

// A page route over the page background that fades in over 180 ms and out over 140 ms.
ui::RoutePtr fadeRoute(ui::ViewPtr page);

// Closes every route above the first page, the top one first, without their closing fade: the
// pages the openers pushed and the dialogs any page opened (a panel message on home counts as
// seen when its dialog closes). The route `keep` stays where it is (the update prompt, which
// outlives the phase).
void closePages(ui::NavigatorState& navigator, const ui::Route* keep = nullptr);

QCoro::Task<void> openLive(ui::BuildContext& context, std::optional<QString> groupKey = std::nullopt);
QCoro::Task<void> openVod(ui::BuildContext& context, QString kind);
QCoro::Task<void> openMovie(ui::BuildContext& context, VodItem item, bool replace = false);
QCoro::Task<void> openSeries(ui::BuildContext& context, SeriesItem item, bool replace = false);
QCoro::Task<void> openSearch(ui::BuildContext& context, QString query = {});
QCoro::Task<void> openSettings(ui::BuildContext& context);
QCoro::Task<void> openPlayer(ui::BuildContext& context, PlayRequest request);

}  // namespace nav

namespace nav::detail {
// The round back button over a pushed page's top-left corner, shown only while remote mode is
// off away from a television; its tap area has the key "touch-back".
struct TouchBack {
    ui::ViewPtr page;
    ui::ViewPtr build(ui::BuildContext& context) const;
};
}  // namespace nav::detail
