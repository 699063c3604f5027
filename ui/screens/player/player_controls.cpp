#include "ui/screens/player/player_controls.h"

#include "platform/ui/ui.h"
#include "ui/kit/face.h"
#include "ui/kit/focusable.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/theme.h"
#include "ui/kit/v2_radio.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace player_screen::detail {
namespace {

// The outline of a highlighted control, painted in this order.
std::vector<ui::BoxShadow> outline(double a) {
    if (a <= 0) return {};
    auto at = [a](QColor c, double alpha) {
        c.setAlphaF(float(alpha * a));
        return c;
    };
    return {ui::BoxShadow{.color = at(Qt::black, 0.6), .offset = {}, .blur = 0, .spread = 4},
            ui::BoxShadow{.color = at(Qt::white, 0.9), .offset = {}, .blur = 0, .spread = 8},
            ui::BoxShadow{.color = at(Qt::black, 0.6), .offset = {0, 8}, .blur = 16, .spread = 0}};
}

// Fixed bars: no scrolling on focus, centred reveal only when hidden, margin 72.
Focusable barControl(ui::Key key, std::function<ui::ViewPtr(ui::BuildContext&, bool)> face, std::function<void()> onTap,
                     ui::FocusNode* node, bool autofocus) {
    return Focusable{.key = std::move(key),
                     .builder = std::move(face),
                     .onTap = std::move(onTap),
                     .onFocus = {},
                     .focusNode = node,
                     .autofocus = autofocus,
                     .revealAlignment = 0.5,
                     .scrollOnFocus = false,
                     .revealIfHidden = true,
                     .revealMargin = 72};
}

class BarPainter final : public ui::CustomPainter {
public:
    explicit BarPainter(double value) : value(value) {}
    void paint(QPainter& p, QSizeF size) const override {
        const double y = (size.height() - 8) / 2;
        p.setPen(Qt::NoPen);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(C::w(0.28));
        p.drawRoundedRect(QRectF(0, y, size.width(), 8), 4, 4);
        if (value > 0) {
            p.setBrush(C::accent);
            p.drawRoundedRect(QRectF(0, y, size.width() * value, 8), 4, 4);
        }
    }
    bool shouldRepaint(const ui::CustomPainter& old) const override { return static_cast<const BarPainter&>(old).value != value; }
    double value;
};

}  // namespace

ui::ViewPtr RoundCtl::build(ui::BuildContext&) const {
    const double side = big ? 96 : 76;
    const double iconSize = big ? 40 : 34;
    auto face = [icon = icon, side, iconSize](ui::BuildContext&, bool h) {
        return kit::animatedFace(h, [icon, side, iconSize](double a) -> ui::ViewPtr {
            return ui::Container{.decoration = ui::BoxDecoration{.color = kit::mix(C::w(0.14), Qt::white, a),
                                                                 .shape = ui::BoxShape::circle,
                                                                 .shadows = outline(a)},
                                 .width = side,
                                 .height = side,
                                 .alignment = ui::Alignment::center(),
                                 .child = KrvIcon{.name = icon, .size = iconSize, .color = kit::mix(Qt::white, C::bg, a)}};
        });
    };
    return barControl(key, face, onTap, focusNode, autofocus);
}

ui::ViewPtr PillCtl::build(ui::BuildContext&) const {
    auto face = [icon = icon, label = label, padding = padding](ui::BuildContext&, bool h) {
        return kit::animatedFace(h, [icon, label, padding](double a) -> ui::ViewPtr {
            const QColor content = kit::mix(Qt::white, C::bg, a);
            return ui::Container{
                .decoration = ui::BoxDecoration{.color = kit::mix(C::w(0.14), Qt::white, a),
                                                .radius = ui::BorderRadius::all(32),
                                                .shadows = outline(a)},
                .height = 64,
                .padding = ui::Insets::symmetric(padding, 0),
                .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                                 .children = {KrvIcon{.name = icon, .size = 30, .color = content}, ui::SizedBox{.width = 12},
                                              ui::Text{.text = label,
                                                       .style = kit::t(22, {.color = content, .height = 1.0, .w = 700}),
                                                       .maxLines = 1,
                                                       .softWrap = false}}}};
        });
    };
    return barControl(key, face, onTap, nullptr, false);
}

double ProgressBar::fractionAt(double x, double width) { return width > 0 ? std::clamp(x / width, 0.0, 1.0) : 0.0; }

ui::ViewPtr ProgressBar::build(ui::BuildContext&) const {
    const ProgressBar v = *this;
    auto face = [v](ui::BuildContext&, bool h) -> ui::ViewPtr {
        return ui::LayoutBuilder{.builder = [v, h](ui::BuildContext&, const ui::BoxConstraints& c) -> ui::ViewPtr {
            const double width = std::isfinite(c.maxWidth) ? c.maxWidth : 0;
            const double value = std::clamp(v.value, 0.0, 1.0);
            const double knob = h ? 36 : 28;
            std::vector<ui::BoxShadow> shadows =
                h ? outline(1) : std::vector<ui::BoxShadow>{ui::BoxShadow{.color = QColor(0, 0, 0, 128), .offset = {0, 4}, .blur = 14}};
            auto scrubAt = [v, width](double x) {
                if (v.onScrub) v.onScrub(ProgressBar::fractionAt(x, width));
            };
            auto end = [v] {
                if (v.onScrubEnd) v.onScrubEnd();
            };
            return ui::GestureDetector{
                .behavior = ui::HitTestBehavior::opaque,
                .onTapAt = [scrubAt, end](QPointF at) {
                    scrubAt(at.x());
                    end();
                },
                .onHorizontalDragStart = [scrubAt](const ui::DragDetails& d) { scrubAt(d.localPosition.x()); },
                .onHorizontalDragUpdate = [scrubAt](const ui::DragDetails& d) { scrubAt(d.localPosition.x()); },
                .onHorizontalDragEnd = [end](const ui::DragDetails&) { end(); },
                .child = ui::SizedBox{
                    .width = width,
                    .height = ProgressBar::kHeight,
                    .child = ui::Stack{.children = {
                        ui::Positioned::fill(ui::CustomPaint{.painter = std::make_shared<BarPainter>(value)}),
                        ui::Positioned{.key = ui::Key(QStringLiteral("player-knob")),
                                       .left = width * value - knob / 2,
                                       .top = (ProgressBar::kHeight - knob) / 2,
                                       .width = knob,
                                       .height = knob,
                                       .child = ui::DecoratedBox{.decoration = {.color = QColor(Qt::white),
                                                                                .shape = ui::BoxShape::circle,
                                                                                .shadows = std::move(shadows)}}}}}}};
        }};
    };
    Focusable f = barControl(key, face, {}, focusNode, false);
    f.onKey = [v](ui::FocusNode&, const ui::KeyEvent& e) {
        if (e.isUp()) return ui::KeyResult::ignored;
        if (e.key != ui::LogicalKey::arrowLeft && e.key != ui::LogicalKey::arrowRight) return ui::KeyResult::ignored;
        if (v.onNudge) v.onNudge(e.key == ui::LogicalKey::arrowLeft ? -10 : 10);
        return ui::KeyResult::handled;
    };
    return f;
}

ui::ViewPtr TrackItem::build(ui::BuildContext&) const {
    auto face = [label = label, checked = checked](ui::BuildContext&, bool h) {
        return kit::animatedFace(h, [label, checked, h](double a) -> ui::ViewPtr {
            ui::BoxDecoration deco{.color = C::w(0), .radius = ui::BorderRadius::all(20)};
            if (a > 0) {
                deco.color = kit::mix(C::w(0), Qt::white, a);
                deco.shadows.push_back(kit::liftShadow(a));
            }
            return ui::Container{
                .decoration = deco,
                .height = 84,
                .padding = ui::Insets::symmetric(28, 0),
                .child = ui::Row{.children = {V2Radio{.selected = checked, .focused = h}, ui::SizedBox{.width = 22},
                                              ui::Expanded{.child = ui::Text{.text = label,
                                                                             .style = kit::t(26, {.color = kit::mix(Qt::white, C::bg, a), .height = 1.0, .w = 700}),
                                                                             .maxLines = 1,
                                                                             .overflow = ui::TextOverflow::ellipsis,
                                                                             .softWrap = false}}}}};
        });
    };
    return Focusable{.key = key, .builder = face, .onTap = onTap, .autofocus = autofocus};
}

ui::ViewPtr WideButton::build(ui::BuildContext&) const {
    auto face = [label = label, icon = icon](ui::BuildContext&, bool h) {
        return kit::animatedFace(h, [label, icon](double a) -> ui::ViewPtr {
            const QColor content = kit::mix(Qt::white, C::bg, a);
            ui::BoxDecoration deco{.color = kit::mix(C::w(0.12), Qt::white, a), .radius = ui::BorderRadius::all(40)};
            if (a > 0) deco.shadows.push_back(kit::liftShadow(a));
            return ui::Container{
                .decoration = deco,
                .height = 80,
                .padding = ui::Insets::symmetric(32, 0),
                .child = ui::Row{.children = {KrvIcon{.name = icon, .size = 30, .color = content}, ui::SizedBox{.width = 18},
                                              ui::Flexible{.child = ui::Text{.text = label,
                                                                             .style = kit::t(26, {.color = content, .height = 1.0, .w = 700}),
                                                                             .maxLines = 1,
                                                                             .overflow = ui::TextOverflow::ellipsis,
                                                                             .softWrap = false}}}}};
        });
    };
    return barControl(key, face, onTap, nullptr, autofocus);
}

}  // namespace player_screen::detail
