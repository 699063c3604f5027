#include "ui/screens/player/next_up_card.h"

#include "platform/ui/ui.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/v2_button.h"

namespace next_up_card::detail {

namespace {
const QColor kLightBlue = QColor::fromRgba(0xFF8FC2FF);
}

void NextUpCardState::onCreate() {
    if (view().active) _grab();
}

void NextUpCardState::onUpdate(const NextUpCard& old) {
    if (!old.active && view().active) _grab();
}

void NextUpCardState::dispose() {
    watchFocus.dispose();
    noFocus.dispose();
}

void NextUpCardState::_go(bool right) {
    index = right ? 1 : 0;
    (right ? noFocus : watchFocus).requestFocus();
}

void NextUpCardState::_grab() {
    afterFrameWhileMounted([this] {
        if (!view().active) return;
        (index == 1 ? noFocus : watchFocus).requestFocus();
    });
}

ui::KeyResult NextUpCardState::_onKey(ui::FocusNode&, const ui::KeyEvent& e) {
    using K = ui::LogicalKey;
    if (e.isUp()) return ui::KeyResult::ignored;
    switch (e.key) {
    case K::arrowLeft:
    case K::arrowRight:
        _go(e.key == K::arrowRight);
        return ui::KeyResult::handled;
    case K::arrowUp:
    case K::arrowDown:
        if (e.isDown() && view().onOther) view().onOther();
        return ui::KeyResult::handled;
    case K::select:
    case K::enter:
    case K::numpadEnter:
    case K::gameButtonA:
        if (e.isDown()) {
            const auto& action = index == 0 ? view().onWatch : view().onDecline;
            if (action) action();
        }
        return ui::KeyResult::handled;
    default:
        return ui::KeyResult::ignored;
    }
}

ui::ViewPtr NextUpCardState::build(ui::BuildContext&) {
    const NextUpCard& v = view();
    ui::ViewPtr buttons = ui::Wrap{.spacing = 20,
                                   .runSpacing = 16,
                                   .children = {V2Button{.key = ui::Key(QStringLiteral("next-watch")),
                                                         .label = kit::tr(QStringLiteral("next_up_watch")),
                                                         .icon = QStringLiteral("play"),
                                                         .onTap = v.onWatch,
                                                         .focusNode = &watchFocus,
                                                         .onFocus = [this] { index = 0; }},
                                                V2Button{.key = ui::Key(QStringLiteral("next-no")),
                                                         .label = kit::tr(QStringLiteral("next_up_no")),
                                                         .onTap = v.onDecline,
                                                         .focusNode = &noFocus,
                                                         .onFocus = [this] { index = 1; }}}};
    ui::ViewPtr card = ui::ConstrainedBox{
        .constraints = {.minWidth = 560, .maxWidth = 800},
        .child = ui::Container{
            .decoration = ui::BoxDecoration{.color = C::surface,
                                            .radius = ui::BorderRadius::all(24),
                                            .shadows = {ui::BoxShadow{.color = QColor(0, 0, 0, 140), .offset = {0, 12}, .blur = 40}}},
            .padding = ui::Insets{36, 32, 36, 32},
            .child = ui::Column{
                .mainAxisSize = ui::MainAxisSize::min,
                .crossAxisAlignment = ui::CrossAxisAlignment::start,
                .children = {ui::Text{.key = ui::Key(QStringLiteral("next-countdown")),
                                      .text = kit::tr(QStringLiteral("next_up_in"), {{QStringLiteral("n"), v.seconds}}),
                                      .style = kit::t(24, {.color = kLightBlue, .tabular = true, .w = 700})},
                             ui::SizedBox{.height = 12},
                             ui::Text{.text = v.label,
                                      .style = kit::t(32, {.height = 1.2, .w = 800}),
                                      .maxLines = 1,
                                      .overflow = ui::TextOverflow::ellipsis,
                                      .softWrap = false},
                             ui::SizedBox{.height = 28}, buttons}}}};
    return ui::FocusScope{.key = ui::Key(QStringLiteral("next-up")),
                          .onKey = [this](ui::FocusNode& n, const ui::KeyEvent& e) { return _onKey(n, e); },
                          .child = ui::ExcludeFocus{.excluding = !v.active, .child = card}};
}

}  // namespace next_up_card::detail

std::unique_ptr<ui::StateBase> NextUpCard::createState() const { return std::make_unique<next_up_card::detail::NextUpCardState>(); }
