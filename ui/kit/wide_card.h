#pragma once
// WideCard: a focusable 16:9 card (400 x 225 art) for episodes, channels and continue-watching
// entries, with its title and an optional subtitle. The art holds the image filling it, or a
// channel logo contained in its middle, an optional watched bar over a bottom shade and an
// optional badge at its top left. Focused by keys it scrolls its row so that it starts 72
// after the row's leading edge.
#include "platform/ui/focus_node.h"
#include "platform/ui/view.h"
#include "ui/kit/v2_badge.h"

#include <functional>
#include <optional>

struct WideCard {
    ui::Key key;
    QString image;
    QString title;
    QString subtitle;  // "" = none
    std::optional<double> progress;
    bool logo = false;
    std::optional<V2Badge> badge;
    double width = 400;  // every card is drawn 400 wide
    std::function<void()> onTap;
    std::function<void()> onFocus;
    bool autofocus = false;
    ui::FocusNode* focusNode = nullptr;
    bool revealIfHidden = false;

    ui::ViewPtr build(ui::BuildContext& context) const;
};

namespace wide_card {
inline constexpr double kWidth = 400, kArtHeight = 225;
}  // namespace wide_card
