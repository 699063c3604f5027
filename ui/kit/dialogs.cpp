#include "ui/kit/dialogs.h"

#include "platform/ui/align.h"
#include "platform/ui/builder.h"
#include "platform/ui/curve.h"
#include "platform/ui/decorated_box.h"
#include "platform/ui/flex.h"
#include "platform/ui/focus_view.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/navigator.h"
#include "platform/ui/opacity.h"
#include "platform/ui/padding.h"
#include "platform/ui/sized_box.h"
#include "platform/ui/stack.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/toast.h"
#include "ui/kit/v2_button.h"

using namespace std::chrono_literals;

namespace kit {
namespace {

// The barrier's accessibility label, the same in both languages.
const QString kBarrierLabel = QStringLiteral("fechar");

std::function<void()>& exitAction() {
    static std::function<void()> action;
    return action;
}

ui::ViewPtr contentScope(const DialogBuilder& builder, const DialogClose& close, const QString& label) {
    // The scope takes the focus at once, so the remote lands on the content's first control.
    return ui::FocusScope{.debugLabel = label,
                          .autofocus = true,
                          .child = ui::Builder{.builder = [builder, close](ui::BuildContext& c) { return builder(c, close); }}};
}

async::Promise<ui::RouteResult> open(ui::BuildContext& context, DialogBuilder builder, const QString& label,
                                     ui::PopupRoute::Options options,
                                     std::function<ui::ViewPtr(ui::ViewPtr content)> frame) {
    ui::NavigatorState* navigator = ui::Navigator::of(context);
    if (!navigator) {
        async::Promise<ui::RouteResult> none;
        none.set(std::nullopt);
        return none;
    }
    // The content's closer reaches the route through a weak handle made once the route exists.
    auto handle = std::make_shared<std::weak_ptr<ui::Route>>();
    auto route = std::make_shared<ui::PopupRoute>(
        [builder = std::move(builder), handle, label, frame = std::move(frame)](ui::BuildContext&) {
            return frame(contentScope(builder, DialogClose(*handle), label));
        },
        std::move(options));
    route->name = label;
    *handle = route;
    return navigator->push(route);
}

ui::ViewPtr exitQuestion(ui::BuildContext&, const DialogClose& close) {
    return ui::Column{
        .mainAxisSize = ui::MainAxisSize::min,
        .crossAxisAlignment = ui::CrossAxisAlignment::start,
        .children = {
            ui::Text{.text = tr(QStringLiteral("exit_title")), .style = t(44, {.height = 1.1, .w = 800})},
            ui::SizedBox{.height = 20},
            ui::Text{.text = tr(QStringLiteral("exit_text")), .style = t(26, {.color = C::secondary, .height = 1.45, .w = 500})},
            ui::SizedBox{.height = 40},
            ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                    .gap = 20,
                    .children = {ui::keyed(QStringLiteral("exit-stay"), V2Button{.label = tr(QStringLiteral("stay")),
                                                                                 .onTap = [close] { close(false); },
                                                                                 .primary = true,
                                                                                 .autofocus = true}),
                                 ui::keyed(QStringLiteral("exit-leave"),
                                           V2Button{.label = tr(QStringLiteral("exit")), .onTap = [close] { close(true); }})}},
        }};
}

}  // namespace

void DialogClose::close(ui::RouteResult result) const {
    const std::shared_ptr<ui::Route> route = _route.lock();
    if (!route || !route->isActive()) return;
    ui::NavigatorState* navigator = route->navigator();
    if (route->isCurrent())
        navigator->pop(std::move(result));
    else
        navigator->remove(route.get());  // something stands above it: it closes without a value
}

async::Promise<ui::RouteResult> showV2Dialog(ui::BuildContext& context, DialogBuilder builder, double width, bool dismissible) {
    hideToast();
    ui::PopupRoute::Options options{.barrierColor = C::b(0.84),
                                    .barrierDismissible = dismissible,
                                    .barrierLabel = kBarrierLabel,
                                    .duration = 160ms,
                                    .transition = {}};
    return open(context, std::move(builder), QStringLiteral("dialog"), std::move(options), [width](ui::ViewPtr content) -> ui::ViewPtr {
        return ui::Center{
            .child = ui::keyed(QStringLiteral("v2-dialog"), ui::Container{
                .decoration =
                    ui::BoxDecoration{.color = C::surface,
                                      .radius = ui::BorderRadius::all(detail::kDialogRadius),
                                      .shadows = {ui::BoxShadow{.color = QColor(0, 0, 0, 140), .offset = {0, 24}, .blur = 60, .spread = 0}}},
                .width = width,
                .padding = ui::Insets::all(detail::kDialogPadding),
                .child = std::move(content)})};
    });
}

async::Promise<ui::RouteResult> showV2Sheet(ui::BuildContext& context, DialogBuilder builder) {
    ui::PopupRoute::Options options{
        .barrierColor = C::b(0.6),
        .barrierDismissible = true,
        .barrierLabel = kBarrierLabel,
        .duration = 180ms,
        // Fades in while it slides from 15 % of its width to the right into place.
        .transition = [](ui::BuildContext&, double v, ui::ViewPtr child) -> ui::ViewPtr {
            const double dx = (1 - ui::Curve::easeOutCubic()(v)) * 0.15 * detail::kSheetWidth;
            return ui::Opacity{.opacity = v, .child = ui::Transform::translate({dx, 0}, std::move(child))};
        }};
    return open(context, std::move(builder), QStringLiteral("sheet"), std::move(options), [](ui::ViewPtr content) -> ui::ViewPtr {
        return ui::Stack{
            .fit = ui::StackFit::expand,
            .children = {ui::Positioned{
                .top = 0,
                .right = 0,
                .bottom = 0,
                .width = detail::kSheetWidth,
                .child = ui::keyed(QStringLiteral("v2-sheet"), ui::Container{
                    .decoration = ui::BoxDecoration{.color = C::surface,
                                                    .shadows = {ui::BoxShadow{.color = QColor(0, 0, 0, 140), .offset = {-16, 0}, .blur = 60, .spread = 0}}},
                    .padding = ui::Insets{detail::kSheetPadLeft, detail::kSheetPadTop, detail::kSheetPadRight, detail::kSheetPadBottom},
                    .child = std::move(content)})}}};
    });
}

QCoro::Task<void> askExitApp(ui::BuildContext& context) {
    auto answer = showV2Dialog(context, exitQuestion, detail::kExitWidth, true);
    const ui::RouteResult result = co_await answer;
    if (result && result->metaType().id() == QMetaType::Bool && result->toBool()) exitApp();
}

void setExitAction(std::function<void()> action) { exitAction() = std::move(action); }

void exitApp() {
    if (const auto& action = exitAction()) {
        action();
        return;
    }
    ui::platform_services::quit();
}

}  // namespace kit
