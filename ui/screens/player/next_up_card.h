#pragma once
// The next-episode card: near the end of an episode, a countdown of the seconds left, the
// next episode's name and two buttons, Watch now and No, thanks. The player screen decides
// when the card exists and what its buttons do; the card keeps its focus. It takes the focus
// back to the button last focused each time it turns active, and cannot be focused while
// inactive (the player's controls are shown).
#include "platform/ui/focus_node.h"
#include "platform/ui/key_event.h"
#include "platform/ui/state.h"
#include "platform/ui/view.h"

#include <QString>
#include <functional>
#include <memory>

struct NextUpCard {
    ui::Key key;
    int seconds = 0;
    QString label;
    bool active = false;
    std::function<void()> onWatch;
    std::function<void()> onDecline;
    std::function<void()> onOther;  // up or down: the player shows its controls
    std::unique_ptr<ui::StateBase> createState() const;
};

namespace next_up_card::detail {

class NextUpCardState final : public ui::State<NextUpCard> {
public:
    void onCreate() override;
    void onUpdate(const NextUpCard& old) override;
    void dispose() override;
    ui::ViewPtr build(ui::BuildContext& context) override;

    ui::KeyResult _onKey(ui::FocusNode& node, const ui::KeyEvent& event);
    void _go(bool right);
    void _grab();

    int index = 0;  // 0 Watch now, 1 No, thanks
    ui::FocusNode watchFocus{QStringLiteral("next-watch")};
    ui::FocusNode noFocus{QStringLiteral("next-no")};
};

}  // namespace next_up_card::detail
