#include "ui/kit/v2_field.h"

#include "platform/async/async.h"
#include "platform/ui/ui.h"
#include "ui/kit/field_keyboard.h"
#include "ui/kit/focusable.h"
#include "ui/kit/krv_env.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/remote_mode.h"
#include "ui/kit/theme.h"

namespace {

const QColor kErrorColor = QColor::fromRgba(0xFFFF8A92);
const QColor kFocusedFill = QColor::fromRgba(0xFF232834);
constexpr std::chrono::milliseconds kFaceChange{120};
constexpr double kRevealAt = 0.4;

class V2FieldState final : public ui::State<V2Field> {
public:
    void onCreate() override { listenTo(view().focusNode); }
    void onUpdate(const V2Field& old) override {
        if (old.focusNode != view().focusNode) listenTo(view().focusNode);
    }
    void dispose() override { listenTo(nullptr); }

    // When the platform's keyboard appears or grows under a focused field, the field is put
    // back in view after the frame, at once.
    void onDependenciesChanged() override {
        const double inset = ui::MediaScope::of(context()).viewInsets.bottom;
        const double old = std::exchange(_insetBottom, inset);
        if (inset <= old || !_focused || _revealQueued) return;
        _revealQueued = true;
        scheduler().afterFrame([this, alive = std::weak_ptr<ui::StateBase>(keepAlive())] {
            if (alive.expired()) return;
            _revealQueued = false;
            if (mounted() && _focused) reveal(false);
        });
        scheduler().requestFrame();
    }

    ui::ViewPtr build(ui::BuildContext&) override {
        return ui::ListenableBuilder{.listenable = &kit::remoteMode(),
                                     .builder = [this](ui::BuildContext& c, const ui::ViewPtr&) { return face(KrvEnv::of(c).tv); }};
    }

private:
    void listenTo(ui::FocusNode* node) {
        if (_node) _node->removeListener(_listener);
        _node = node;
        if (!_node) return;
        _focused = _node->hasFocus();
        _listener = _node->addListener([this] { onFocusNotice(); });
    }

    void onFocusNotice() {
        const bool has = _node->hasFocus();
        if (has != _focused) setState([this, has] { _focused = has; });
        if (has) revealSoon();
    }

    // After a move the focus manager brings the focused box into view once the next frame is
    // done, which would replace a scroll started now; the field's own reveal follows a frame
    // after it and has the last word.
    void revealSoon() {
        afterFrameWhileMounted([this] {
            afterFrameWhileMounted([this] {
                if (_focused) reveal(true);
            });
        });
    }

    // Every enclosing scroll view puts the field at 0.4 of its viewport, visible or not.
    void reveal(bool animate) {
        if (!mounted()) return;
        if (ui::RenderBox* box = context().renderBox())
            ui::scroll::ensureVisible(*box, kRevealAt, animate ? focusable::kRevealDuration : std::chrono::milliseconds(0));
    }

    void openKeyboard() {
        const V2Field& v = view();
        async::start(kit::openFieldKeyboard(context(), {.controller = v.controller,
                                                        .onSubmitted = v.onSubmitted,
                                                        .caption = v.label,
                                                        .obscure = v.obscure,
                                                        .numeric = false,
                                                        .action = v.action,
                                                        .onChanged = {}}),
                     QStringLiteral("field_keyboard"));
    }

    ui::ViewPtr face(bool onTv) {
        const V2Field& v = view();
        const bool focused = _focused;
        const QColor captionColor = v.error ? kErrorColor : focused ? QColor(Qt::white) : C::muted;
        ui::ViewPtr caption = ui::Text{.text = v.label.toUpper(),
                                       .style = kit::t(22, {.color = captionColor, .height = 1.0, .spacing = 0.12, .w = 700}),
                                       .maxLines = 1,
                                       .overflow = ui::TextOverflow::ellipsis};
        ui::ViewPtr input = ui::EditableText{.controller = v.controller,
                                             .focusNode = onTv ? nullptr : v.focusNode,
                                             .style = kit::t(26),
                                             .cursorColor = C::accent,
                                             .obscure = v.obscure,
                                             .readOnly = onTv,
                                             .autofocus = !onTv && v.autofocus,
                                             .action = v.action,
                                             .onSubmitted = v.onSubmitted};
        if (onTv) input = ui::IgnorePointer{.child = ui::ExcludeFocus{.child = input}};
        ui::BoxDecoration deco{.color = focused ? kFocusedFill : C::panel,
                               .border = {2, v.error ? kErrorColor : focused ? QColor(Qt::white) : C::w(0.08)},
                               .radius = ui::BorderRadius::all(14)};
        if (focused || v.error)
            deco.shadows.push_back(ui::BoxShadow{.color = focused ? QColor(Qt::white) : kErrorColor, .offset = {}, .blur = 0, .spread = 2});
        ui::ViewPtr box = ui::AnimatedDecoratedBox{
            .decoration = deco,
            .duration = kFaceChange,
            .child = ui::SizedBox{.height = 72,
                                  .child = ui::Row{.children = {ui::SizedBox{.width = 24},
                                                                KrvIcon{.name = v.icon, .size = 26, .color = C::muted},
                                                                ui::SizedBox{.width = 16},
                                                                ui::Expanded{.child = ui::Padding{.padding = {0, 0, 24, 0}, .child = input}}}}}};
        if (onTv)
            box = Focusable{.builder = [box](ui::BuildContext&, bool) { return box; },
                            .onTap = [this] { openKeyboard(); },
                            .focusNode = v.focusNode,
                            .autofocus = v.autofocus,
                            .revealAlignment = 0.5,
                            .scrollOnFocus = false,
                            .revealIfHidden = true,
                            .revealMargin = 72};
        return ui::Padding{.padding = {0, 24, 0, 0},
                           .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                               .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                               .children = {caption, ui::SizedBox{.height = 10}, box}}};
    }

    ui::FocusNode* _node = nullptr;
    ui::ListenerId _listener = 0;
    bool _focused = false;
    double _insetBottom = 0;
    bool _revealQueued = false;
};

}  // namespace

std::unique_ptr<ui::StateBase> V2Field::createState() const { return std::make_unique<V2FieldState>(); }
