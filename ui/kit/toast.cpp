#include "ui/kit/toast.h"

#include "platform/clock/clock.h"
#include "platform/ui/align.h"
#include "platform/ui/decorated_box.h"
#include "platform/ui/flex.h"
#include "platform/ui/hit_test_views.h"
#include "platform/ui/padding.h"
#include "platform/ui/sized_box.h"
#include "platform/ui/text.h"
#include "ui/kit/theme.h"

using namespace std::chrono_literals;

namespace kit {
namespace {

// Process-wide, so at most one toast shows at a time (UI thread only).
ui::OverlayEntryPtr& toastEntry() {
    static ui::OverlayEntryPtr entry;
    return entry;
}
Timer& toastTimer() {
    static Timer timer;
    return timer;
}

ui::ViewPtr toastView(const QString& title, const QString& text) {
    ui::Views lines{ui::Text{.text = title, .style = t(26, {.w = 800})}};
    if (!text.isEmpty()) {
        lines.push_back(ui::SizedBox{.height = 4});
        lines.push_back(ui::Text{.text = text, .style = t(24, {.color = C::secondary, .height = 1.4, .w = 600})});
    }
    return ui::IgnorePointer{
        .child = ui::Align{
            .alignment = ui::Alignment::bottomCenter(),
            .child = ui::Padding{
                .padding = ui::Insets{0, 0, 0, detail::kToastBottom},
                .child = ui::keyed(QStringLiteral("toast"),
                                   ui::Container{.decoration = ui::BoxDecoration{.color = C::surface,
                                                                                 .radius = ui::BorderRadius::all(20),
                                                                                 .shadows = {ui::BoxShadow{.color = QColor(0, 0, 0, 128),
                                                                                                           .offset = {0, 12},
                                                                                                           .blur = 40,
                                                                                                           .spread = 0}}},
                                                 .width = detail::kToastWidth,
                                                 .padding = ui::Insets::symmetric(36, 28),
                                                 .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                                     .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                                     .children = std::move(lines)}})}}};
}

}  // namespace

void hideToast() {
    ui::OverlayEntryPtr& entry = toastEntry();
    toastTimer().cancel();
    if (entry) {
        entry->remove();
        entry.reset();
    }
}

void showToast(ui::BuildContext& context, const QString& title, const QString& text) {
    hideToast();
    ui::OverlayEntryPtr& entry = toastEntry();
    ui::OverlayState* overlay = ui::Overlay::of(context);
    if (!overlay) return;
    auto shown = std::make_shared<ui::OverlayEntry>([title, text](ui::BuildContext&) { return toastView(title, text); });
    overlay->insert(shown);
    entry = shown;
    std::weak_ptr<ui::OverlayEntry> weak = shown;
    toastTimer().start(4s, [weak] {
        ui::OverlayEntryPtr& current = toastEntry();
        const ui::OverlayEntryPtr mine = weak.lock();
        if (!mine || current != mine) return;
        mine->remove();
        current.reset();
    });
}

namespace detail {
ui::OverlayEntryPtr currentToast() {
    const ui::OverlayEntryPtr& e = toastEntry();
    return e && e->mounted() ? e : nullptr;
}
}  // namespace detail

}  // namespace kit
