#pragma once
// Handing the stream that plays to another player application on the device: a dialog offers
// VLC, MX Player, the device's own choice or nothing, and the choice is asked to open the
// stream through the device channel "korvane/device" (method "openExternal"). A desktop host
// has no handler on that channel, so every choice there ends in the "could not open" toast.
#include "core/catalog/external_player.h"
#include "platform/ui/view.h"

#include <qcoro/qcorotask.h>

namespace external_player {

// The dialog, the hand-off and its toast. Nothing happens after the dialog when it was closed
// without a choice or the calling page is gone.
QCoro::Task<void> pickExternalPlayer(ui::BuildContext& context, QString title, QString url);
// The channel call alone: "opened" and "store" as answered, anything else (an error of the
// call included) failed.
QCoro::Task<ExternalResult> openInExternalPlayer(ExternalPlayer player, QString title, QString url);

}  // namespace external_player
