#include "ui/kit/v2_search.h"

#include "platform/async/async.h"
#include "platform/ui/ui.h"
#include "ui/kit/field_keyboard.h"
#include "ui/kit/focusable.h"
#include "ui/kit/krv_env.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/remote_mode.h"
#include "ui/kit/theme.h"

#include <cmath>

namespace {

const QColor kHighlightedFill = QColor::fromRgba(0xFF161B24);
constexpr std::chrono::milliseconds kFaceChange{120};
// Across the pill: space, the icon, space, the text, space.
constexpr double kLead = 24, kIconSize = 28, kIconGap = 14, kTrail = 24;

ui::TextStyle textStyle(double size) { return kit::t(size, {.height = 1.2}); }

class V2SearchState final : public ui::State<V2Search> {
public:
    void onCreate() override {
        _listener = _node.addListener([this] {
            const bool has = _node.hasFocus();
            if (has != _focused) setState([this, has] { _focused = has; });
        });
    }
    void dispose() override {
        _node.removeListener(_listener);
        _node.dispose();
    }

    ui::ViewPtr build(ui::BuildContext&) override {
        return ui::ListenableBuilder{.listenable = &kit::remoteMode(),
                                     .builder = [this](ui::BuildContext& c, const ui::ViewPtr&) { return face(KrvEnv::of(c).tv); }};
    }

private:
    void openKeyboard() {
        const V2Search& v = view();
        async::start(kit::openFieldKeyboard(context(), {.controller = v.controller,
                                                        .onSubmitted = v.onSubmitted,
                                                        .caption = v.hint,
                                                        .obscure = false,
                                                        .numeric = false,
                                                        .action = ui::TextInputAction::done,
                                                        .onChanged = v.onChanged}),
                     QStringLiteral("search_keyboard"));
    }

    ui::ViewPtr face(bool onTv) {
        const V2Search& v = view();
        const bool h = _focused && (kit::remoteMode().value() || onTv);
        const ui::TextStyle style = textStyle(v.fontSize);
        ui::ViewPtr input = ui::EditableText{.controller = v.controller,
                                             .focusNode = onTv ? nullptr : &_node,
                                             .style = style,
                                             .cursorColor = C::accent,
                                             .readOnly = onTv,
                                             .autofocus = !onTv && v.autofocus,
                                             .action = ui::TextInputAction::search,
                                             .onChanged = v.onChanged,
                                             .onSubmitted = v.onSubmitted};
        if (onTv) input = ui::IgnorePointer{.child = ui::ExcludeFocus{.child = input}};
        // The hint stands under the text while the text is empty.
        ui::ViewPtr hint = ui::ListenableBuilder{
            .listenable = v.controller,
            .builder = [controller = v.controller, text = v.hint, size = v.fontSize](ui::BuildContext&, const ui::ViewPtr&) -> ui::ViewPtr {
                if (!controller->text().isEmpty() || !controller->preedit().isEmpty()) return ui::SizedBox{};
                return ui::Text{.text = text, .style = kit::t(size, {.color = C::muted, .height = 1.2}), .maxLines = 1,
                                .overflow = ui::TextOverflow::ellipsis};
            }};
        ui::ViewPtr pill = ui::AnimatedDecoratedBox{
            .decoration = {.color = h ? kHighlightedFill : C::panel,
                           .border = {3, h ? QColor(Qt::white) : QColor(Qt::transparent)},
                           .radius = ui::BorderRadius::all(v.height / 2)},
            .duration = kFaceChange,
            .child = ui::SizedBox{
                .height = v.height,
                .child = ui::Row{.children = {ui::SizedBox{.width = kLead},
                                              KrvIcon{.name = QStringLiteral("search"), .size = kIconSize, .color = h ? QColor(Qt::white) : C::muted},
                                              ui::SizedBox{.width = kIconGap},
                                              ui::Expanded{.child = ui::Padding{
                                                               .padding = {0, 0, kTrail, 0},
                                                               .child = ui::Stack{.alignment = ui::Alignment::centerLeft(), .children = {hint, input}}}}}}}};
        if (!onTv) return pill;
        return Focusable{.builder = [pill](ui::BuildContext&, bool) { return pill; },
                         .onTap = [this] { openKeyboard(); },
                         .focusNode = &_node,
                         .autofocus = v.autofocus,
                         .revealAlignment = 0.5,
                         .scrollOnFocus = false,
                         .revealIfHidden = true,
                         .revealMargin = 72};
    }

    ui::FocusNode _node{QStringLiteral("search")};
    ui::ListenerId _listener = 0;
    bool _focused = false;
};

}  // namespace

double V2Search::hintWidth() const {
    return kLead + kIconSize + kIconGap + std::ceil(ui::measureText(hint, textStyle(fontSize)).size.width()) + kTrail;
}

std::unique_ptr<ui::StateBase> V2Search::createState() const { return std::make_unique<V2SearchState>(); }
