#pragma once
// The picture of the native Android player: a native view of the type "korvane/live-video"
// for the player's native id. Rebuilt when the id changes; a change of player or of the full
// screen flag makes a new native view, a change of fit keeps it and tells it the new fit.
#include "platform/ui/ui.h"
#include "ui/player/native_player.h"

#include <memory>

namespace native_player {
// The fit's name as the native view knows it: "contain", "cover" or "fill".
QString fitName(ui::BoxFit fit);
}  // namespace native_player

struct AndroidMediaView {
    ui::Key key;
    std::shared_ptr<AndroidMediaPlayer> player;
    ui::BoxFit fit = ui::BoxFit::contain;  // contain, cover or fill
    bool full = false;
    std::unique_ptr<ui::StateBase> createState() const;
};

namespace native_player::detail {
// The native surface of one native player id; takes neither focus nor pointer input.
struct Surface {
    ui::Key key;
    int id = 0;
    ui::BoxFit fit = ui::BoxFit::contain;
    std::unique_ptr<ui::StateBase> createState() const;
};
}  // namespace native_player::detail
