#include "ui/kit/focusable.h"

#include "platform/ui/builder.h"
#include "platform/ui/focus_view.h"
#include "platform/ui/gesture_detector.h"
#include "platform/ui/hover_region.h"
#include "platform/ui/shortcuts.h"
#include "ui/kit/krv_env.h"
#include "ui/kit/remote_mode.h"

namespace {

class FocusableState final : public ui::State<Focusable> {
public:
    ui::FocusNode& node() {
        if (view().focusNode) return *view().focusNode;
        if (!_ownNode) _ownNode = std::make_unique<ui::FocusNode>(QStringLiteral("focusable"));
        return *_ownNode;
    }

    void onCreate() override { _focused = node().hasFocus(); }
    void onUpdate(const Focusable& old) override {
        if (old.focusNode != view().focusNode) _focused = node().hasFocus();
    }

    ui::ViewPtr build(ui::BuildContext&) override {
        const Focusable& v = view();
        ui::FocusNode* n = &node();
        const bool hovered = _hovered, focused = _focused;
        ui::ViewPtr face = ui::ListenableBuilder{
            .listenable = &kit::remoteMode(),
            .builder = [builder = v.builder, hovered, focused](ui::BuildContext& c, const ui::ViewPtr&) -> ui::ViewPtr {
                if (!builder) return nullptr;
                const bool tv = KrvEnv::of(c).tv;
                return builder(c, focusable::highlighted(hovered, focused, kit::remoteMode().value(), tv));
            }};
        // A tap always focuses the control (even without an action), then runs the action. Focus
        // changes during pointer dispatch never scroll.
        face = ui::GestureDetector{.behavior = ui::HitTestBehavior::opaque,
                                   .onTap = [n, onTap = v.onTap] {
                                       n->requestFocus();
                                       if (onTap) onTap();
                                   },
                                   .child = face};
        auto hoverOn = [this, n](const ui::PointerEvent& e) {
            if (e.kind != ui::PointerKind::mouse || !n->canRequestFocus() || _hovered) return;
            setState([this] { _hovered = true; });
        };
        face = ui::MouseRegion{.onEnter = hoverOn,
                               .onExit =
                                   [this](const ui::PointerEvent&) {
                                       if (_hovered) setState([this] { _hovered = false; });
                                   },
                               .onHover = hoverOn,
                               .cursor = v.onTap ? std::optional(ui::CursorShape::click) : std::nullopt,
                               .child = face};
        face = ui::Focus{.node = n,
                         .autofocus = v.autofocus,
                         .onKey = v.onKey,
                         .onFocusChange = [this](bool has) { onFocusChange(has); },
                         .reveal = ui::RevealPolicy{.scrollOnFocus = v.scrollOnFocus,
                                                    .ifHidden = v.revealIfHidden,
                                                    .alignment = v.revealAlignment,
                                                    .margin = v.revealMargin,
                                                    .duration = focusable::kRevealDuration},
                         .child = face};
        if (v.onTap) {
            ui::ActionMap actions;
            actions.on<ui::ActivateIntent>([onTap = v.onTap](const ui::ActivateIntent&) { onTap(); });
            face = ui::Actions{.actions = std::move(actions), .child = face};
        }
        return face;
    }

    void dispose() override {
        if (_ownNode) _ownNode->dispose();
    }

private:
    // The scroll into view is the focus manager's: after the frame in which the node gained
    // focus by keys or code it applies the node's reveal policy; a tap's focus never scrolls.
    void onFocusChange(bool has) {
        setState([this, has] { _focused = has; });
        if (has && view().onFocus) view().onFocus();
    }

    std::unique_ptr<ui::FocusNode> _ownNode;
    bool _focused = false;
    bool _hovered = false;
};

}  // namespace

std::unique_ptr<ui::StateBase> Focusable::createState() const { return std::make_unique<FocusableState>(); }
