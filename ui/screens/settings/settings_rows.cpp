#include "ui/screens/settings/settings_rows.h"

#include "platform/ui/ui.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/face.h"
#include "ui/kit/focusable.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/v2_button.h"
#include "ui/kit/v2_radio.h"

using namespace std::chrono_literals;

namespace settings_screen::detail {

namespace {

const QColor kDark = C::bg;
const QColor kDimBorder = QColor::fromRgba(0xFF5E6470);

// The Focusable every row uses: revealed centred when hidden, 72 from the edge otherwise.
Focusable rowFocus(ui::Key key, std::function<ui::ViewPtr(ui::BuildContext&, bool)> face, std::function<void()> onTap,
                   std::function<void()> onFocus, ui::FocusNode* node, bool autofocus = false) {
    return Focusable{.key = std::move(key),
                     .builder = std::move(face),
                     .onTap = std::move(onTap),
                     .onFocus = std::move(onFocus),
                     .focusNode = node,
                     .autofocus = autofocus,
                     .revealAlignment = 0.5,
                     .scrollOnFocus = true,
                     .revealIfHidden = true,
                     .revealMargin = 72};
}

ui::ViewPtr oneLine(const QString& text, const ui::TextStyle& style) {
    return ui::Text{.text = text, .style = style, .maxLines = 1, .overflow = ui::TextOverflow::ellipsis, .softWrap = false};
}

}  // namespace

ui::ViewPtr MenuRow::build(ui::BuildContext&) const {
    auto face = [icon = icon, title = title, description = description, value = value, selected = selected](ui::BuildContext&, bool h) {
        return kit::animatedFace(h, [=](double a) -> ui::ViewPtr {
            const QColor idle = selected ? C::w(0.08) : QColor(Qt::transparent);
            const QColor content = kit::mix(Qt::white, kDark, a);
            ui::Views text{oneLine(title, kit::t(26, {.color = content, .height = 1.15, .w = 700}))};
            if (!description.isEmpty()) {
                text.push_back(ui::SizedBox{.height = 8});
                text.push_back(oneLine(description, kit::t(20, {.color = kit::mix(C::muted, C::valueOnLight, a), .height = 1.2, .w = 500})));
            }
            ui::Views row{ui::Container{.decoration = ui::BoxDecoration{.color = kit::mix(C::w(0.08), C::b(0.08), a), .shape = ui::BoxShape::circle},
                                        .width = 56,
                                        .height = 56,
                                        .alignment = ui::Alignment::center(),
                                        .child = KrvIcon{.name = icon, .size = 28, .color = content}},
                          ui::SizedBox{.width = 24},
                          ui::Expanded{.child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                           .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                           .children = std::move(text)}}};
            if (!value.isEmpty()) {
                row.push_back(ui::SizedBox{.width = 20});
                row.push_back(ui::keyed(QStringLiteral("value"), ui::Text{.text = value,
                                                                          .style = kit::t(22, {.color = kit::mix(C::secondary, kDark, a), .w = 600}),
                                                                          .maxLines = 1,
                                                                          .softWrap = false}));
            }
            row.push_back(ui::SizedBox{.width = 16});
            row.push_back(KrvIcon{.name = QStringLiteral("chevron"), .size = 26, .color = kit::mix(C::muted, kDark, a)});
            ui::BoxDecoration d{.color = kit::mix(idle, Qt::white, a), .radius = ui::BorderRadius::all(18)};
            if (a > 0) d.shadows = {kit::liftShadow(a)};
            return ui::Container{.decoration = d, .height = 100, .padding = ui::Insets::symmetric(28, 0), .child = ui::Row{.children = std::move(row)}};
        });
    };
    return rowFocus(key, face, onTap, onFocus, focusNode, autofocus);
}

ui::ViewPtr Option::build(ui::BuildContext&) const {
    auto face = [label = label, selected = selected, height = height](ui::BuildContext&, bool h) {
        return kit::animatedFace(h, [=](double a) -> ui::ViewPtr {
            ui::Views row{V2Radio{.selected = selected, .focused = h}, ui::SizedBox{.width = 22},
                          ui::Expanded{.child = oneLine(label, kit::t(26, {.color = kit::mix(Qt::white, kDark, a), .w = 700}))}};
            if (selected) row.push_back(KrvIcon{.name = QStringLiteral("check"), .size = 30, .color = kit::mix(C::accent, kDark, a)});
            ui::BoxDecoration d{.color = kit::mix(C::w(0.06), Qt::white, a), .radius = ui::BorderRadius::all(16)};
            if (a > 0) d.shadows = {kit::liftShadow(a)};
            return ui::Container{.decoration = d, .height = height, .padding = ui::Insets::symmetric(28, 0), .child = ui::Row{.children = std::move(row)}};
        });
    };
    return rowFocus(key, face, onTap, onFocus, focusNode);
}

ui::ViewPtr Toggle::build(ui::BuildContext&) const {
    auto face = [label = label, on = value](ui::BuildContext&, bool h) {
        return kit::animatedFace(h, [=](double a) -> ui::ViewPtr {
            const QColor state = h ? C::valueOnLight : on ? C::accentLight : C::muted;
            const QColor track = on ? C::accent : h ? QColor(0, 0, 0, 61) : C::w(0.24);
            ui::ViewPtr knob = kit::animatedFace(on, [](double k) -> ui::ViewPtr {
                return ui::Padding{.padding = {28 * k, 0, 28 * (1 - k), 0},
                                   .child = ui::Container{.decoration = ui::BoxDecoration{.color = QColor(Qt::white), .shape = ui::BoxShape::circle},
                                                          .width = 28,
                                                          .height = 28}};
            }, 140ms);
            ui::ViewPtr sw = ui::Container{.decoration = ui::BoxDecoration{.color = track, .radius = ui::BorderRadius::all(18)},
                                           .width = 64,
                                           .height = 36,
                                           .padding = ui::Insets::all(4),
                                           .child = knob};
            ui::BoxDecoration d{.color = kit::mix(C::w(0.06), Qt::white, a), .radius = ui::BorderRadius::all(16)};
            if (a > 0) d.shadows = {kit::liftShadow(a)};
            return ui::Container{
                .decoration = d,
                .height = 72,
                .padding = ui::Insets::symmetric(28, 0),
                .child = ui::Row{.children = {ui::Expanded{.child = oneLine(label, kit::t(26, {.color = kit::mix(Qt::white, kDark, a), .w = 700}))},
                                              ui::keyed(QStringLiteral("state"), ui::Text{.text = kit::tr(on ? QStringLiteral("on") : QStringLiteral("off")),
                                                                                          .style = kit::t(24, {.color = state, .w = 700})}),
                                              ui::SizedBox{.width = 16}, sw}}};
        });
    };
    return rowFocus(key, face, onTap, onFocus, nullptr);
}

ui::ViewPtr CheckRow::build(ui::BuildContext&) const {
    auto face = [label = label, checked = checked](ui::BuildContext&, bool h) {
        return kit::animatedFace(h, [=](double a) -> ui::ViewPtr {
            const QColor accent = h ? kDark : C::accent;
            ui::ViewPtr box = checked ? ui::Container{.decoration = ui::BoxDecoration{.color = accent, .border = {3, accent}, .radius = ui::BorderRadius::all(8)},
                                                      .width = 34,
                                                      .height = 34,
                                                      .alignment = ui::Alignment::center(),
                                                      .child = KrvIcon{.name = QStringLiteral("check"), .size = 24, .color = QColor(Qt::white)}}
                                      : ui::Container{.decoration = ui::BoxDecoration{.border = {3, h ? kDark : kDimBorder}, .radius = ui::BorderRadius::all(8)},
                                                      .width = 34,
                                                      .height = 34};
            return ui::Container{.decoration = ui::BoxDecoration{.color = kit::mix(QColor(Qt::transparent), Qt::white, a), .radius = ui::BorderRadius::all(14)},
                                 .height = 72,
                                 .padding = ui::Insets::symmetric(24, 0),
                                 .child = ui::Row{.children = {box, ui::SizedBox{.width = 20},
                                                               ui::Expanded{.child = oneLine(label, kit::t(24, {.color = kit::mix(C::secondary, kDark, a), .w = 700}))}}}};
        });
    };
    return rowFocus(key, face, onTap, {}, focusNode);
}

QCoro::Task<bool> confirm(ui::BuildContext& context, QString title, QString text, QString yesLabel, std::optional<QString> yesIcon,
                          ConfirmLook look) {
    auto builder = [=](ui::BuildContext&, const kit::DialogClose& close) -> ui::ViewPtr {
        ui::Views buttons{V2Button{.key = ui::Key(QStringLiteral("confirm-cancel")),
                                   .label = kit::tr(QStringLiteral("cancel")),
                                   .onTap = [close] { close(false); },
                                   .primary = true,
                                   .autofocus = true},
                          V2Button{.key = ui::Key(QStringLiteral("confirm-yes")), .label = yesLabel, .icon = yesIcon, .onTap = [close] { close(true); }}};
        ui::ViewPtr row = look.wrap ? ui::ViewPtr(ui::Wrap{.spacing = 20, .runSpacing = 16, .children = std::move(buttons)})
                                    : ui::ViewPtr(ui::Row{.mainAxisSize = ui::MainAxisSize::min, .gap = 20, .children = std::move(buttons)});
        return ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                          .crossAxisAlignment = ui::CrossAxisAlignment::start,
                          .children = {ui::Text{.key = ui::Key(QStringLiteral("confirm-title")), .text = title, .style = kit::t(look.titleSize, {.height = 1.1, .w = 800})},
                                       ui::SizedBox{.height = 20},
                                       ui::Text{.key = ui::Key(QStringLiteral("confirm-text")),
                                                .text = text,
                                                .style = kit::t(26, {.color = C::secondary, .height = look.textHeight, .w = look.textWeight})},
                                       ui::SizedBox{.height = look.gap}, row}};
    };
    auto shown = kit::showV2Dialog(context, builder, 820);
    const ui::RouteResult answer = co_await shown;
    co_return answer && answer->toBool();
}

}  // namespace settings_screen::detail
