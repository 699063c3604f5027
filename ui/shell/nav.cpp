/*
 * Each opener builds its screen view and gives it to showPage, which finds a navigator, wraps the
 * page in fadeRoute and suspends until the route closes. The background and the touch back button
 * come with the route, so a screen opened here draws neither. closePages works from the other
 * side: it takes routes off a navigator whoever pushed them. The openers share no state of their
 * own; the stack of open pages lives in the navigator.
 */
#include "ui/shell/nav.h"

#include "platform/ui/ui.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/krv_canvas.h"
#include "ui/kit/krv_env.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/theme.h"
#include "ui/screens/details/movie_details_screen.h"
#include "ui/screens/details/series_details_screen.h"
#include "ui/screens/live/live_screen.h"
#include "ui/screens/player/player_screen.h"
#include "ui/screens/search/search_screen.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/screens/vod/vod_screen.h"

#include <algorithm>

namespace {

// A context with no navigator above it falls back to the root one. The result can still be null
// while that one has no state, so callers check it.
ui::NavigatorState* navigatorOf(ui::BuildContext& context) {
    if (ui::NavigatorState* nav = ui::Navigator::of(context)) return nav;
    return TvKeys::rootNavigator().currentState<ui::NavigatorState>();
}

// Pushes the page (or puts it in place of the top page) and waits until it closes. The
// context is used only before the first suspension.
QCoro::Task<void> showPage(ui::BuildContext& context, ui::ViewPtr page, bool replace = false) {
    ui::NavigatorState* nav = navigatorOf(context);
    // Without a navigator the task ends at once, which its awaiter cannot tell from a page that
    // opened and closed.
    if (!nav) co_return;
    ui::RoutePtr route = nav::fadeRoute(std::move(page));
    async::Promise<ui::RouteResult> closed = replace ? nav->replaceTop(route) : nav->push(route);
    co_await closed;
}

// The side is in canvas units, the minimum in window pixels; TouchBack converts between them by
// the canvas scale.
constexpr double kTouchBackSide = 72;
constexpr double kTouchBackMinPixels = 48;

}  // namespace

ui::RouteObserver& nav::pageRoutes() {
    // One observer for the whole program: the root navigator reports to this object, so views must
    // subscribe to the same one.
    static ui::RouteObserver observer;
    return observer;
}

ui::RoutePtr nav::fadeRoute(ui::ViewPtr page) {
    return std::make_shared<ui::PageRoute>(
        [page](ui::BuildContext&) -> ui::ViewPtr {
            // The page is captured by value because the route may run this builder more than once.
            return ui::AnimatedDecoratedBox{.decoration = {.color = C::bg},
                                            .duration = std::chrono::milliseconds(200),
                                            .child = nav::detail::TouchBack{.page = page}};
        },
        std::chrono::milliseconds(180), std::chrono::milliseconds(140));
}

void nav::closePages(ui::NavigatorState& navigator, const ui::Route* keep) {
    // The top route first, as Back would close them; a copy, as each removal changes the stack.
    const std::vector<ui::RoutePtr> routes = navigator.routes();
    // With routes home, film, prompt, dialog and the prompt as `keep`, the dialog goes first, then
    // the film; home is skipped because nothing follows it in reverse order.
    for (auto r = routes.rbegin(); r != routes.rend(); ++r) {
        if (r->get() == keep || std::next(r) == routes.rend()) continue;
        // Removing one route may already have ended another in the copy; the copy's shared
        // pointers keep such a route valid for this question.
        if ((*r)->isActive()) navigator.remove(r->get());
    }
}

ui::ViewPtr nav::detail::TouchBack::build(ui::BuildContext&) const {
    return ui::ListenableBuilder{
        .listenable = &TvKeys::modoControle(),
        .builder = [page = page](ui::BuildContext& context, const ui::ViewPtr&) -> ui::ViewPtr {
            const bool tv = KrvEnv::of(context).tv;
            ui::MediaScope::of(context);  // rebuilt when the window changes size
            // The page is the first layer with or without the button, so switching remote mode
            // does not move it in the stack.
            ui::Views layers{ui::Positioned::fill(page)};
            if (!TvKeys::modoControle().value() && !tv) {
                const QSizeF window = ui::ViewHost::of(context).size();
                // At scale 0.5 the minimum is 48 / 0.5 = 96 units, which beats 72; at scale 1 it
                // is 48, so 72 stands.
                const double side = std::max(kTouchBackSide, kTouchBackMinPixels / KrvCanvas::scaleFor(window));
                ui::ViewPtr circle = ui::Container{
                    .decoration = ui::BoxDecoration{.color = C::b(0.7), .border = {2, C::w(0.12)}, .shape = ui::BoxShape::circle},
                    .width = 52,
                    .height = 52,
                    .alignment = ui::Alignment::center(),
                    .child = ui::Transform::rotate(180, KrvIcon{.name = QStringLiteral("chevron"), .size = 26, .color = QColor(Qt::white)})};
                ui::BuildContext* at = &context;
                layers.push_back(ui::Positioned{
                    .left = 0, .top = 0, .width = side, .height = side,
                    .child = ui::keyed("touch-back",
                                       ui::GestureDetector{.behavior = ui::HitTestBehavior::opaque,
                                                           .onTap = [at] {
                                                               if (ui::NavigatorState* nav = ui::Navigator::of(*at)) nav->maybePop();
                                                           },
                                                           .child = ui::Stack{.children = {ui::Positioned{.left = 10, .top = 10, .child = circle}}}})});
            }
            return ui::Stack{.fit = ui::StackFit::expand, .children = std::move(layers)};
        }};
}

QCoro::Task<void> nav::openLive(ui::BuildContext& context, std::optional<QString> groupKey) {
    auto shown = showPage(context, LiveScreen{.groupKey = std::move(groupKey)});
    co_await shown;
}

QCoro::Task<void> nav::openVod(ui::BuildContext& context, QString kind) {
    auto shown = showPage(context, VodScreen{.kind = std::move(kind)});
    co_await shown;
}

QCoro::Task<void> nav::openMovie(ui::BuildContext& context, VodItem item, bool replace) {
    // With `replace`, going from film A to film B turns home, A into home, B, so Back leads home
    // and not to A.
    auto shown = showPage(context, MovieDetailsScreen{.key = {}, .item = std::move(item)}, replace);
    co_await shown;
}

QCoro::Task<void> nav::openSeries(ui::BuildContext& context, SeriesItem item, bool replace) {
    auto shown = showPage(context, SeriesDetailsScreen{.key = {}, .item = std::move(item)}, replace);
    co_await shown;
}

QCoro::Task<void> nav::openSearch(ui::BuildContext& context, QString query) {
    auto shown = showPage(context, SearchScreen{.query = std::move(query)});
    co_await shown;
}

QCoro::Task<void> nav::openSettings(ui::BuildContext& context) {
    auto shown = showPage(context, SettingsScreen{});
    co_await shown;
}

QCoro::Task<void> nav::openPlayer(ui::BuildContext& context, PlayRequest request) {
    auto shown = showPage(context, PlayerScreen{.key = {}, .request = std::move(request)});
    co_await shown;
}
