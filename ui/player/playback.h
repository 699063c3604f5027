#pragma once
// The player factory and tuning: every player of the system is made here, tuned for the
// video mode before its first open, and given its video output.
#include "core/catalog/playback_tuning.h"
#include "core/catalog/video_fit.h"
#include "platform/media/media_player.h"
#include "platform/media/video_output.h"

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace playback {

// The one factory of players: the default configuration and the libmpv back end.
std::shared_ptr<MediaPlayer> newPlayer();
// The player of the live screen, the player screen and the warm film player. The mode selects
// nothing on this platform.
std::shared_ptr<MediaPlayer> newLivePlayer(VideoMode mode);
// The tuning of a new player: the desktop's values for the mode, live or not.
PlaybackTuning tuningFor(VideoMode mode, bool live);
// Writes the tuning's options, in order, on a libmpv player (a failing one is skipped);
// nothing for another back end. Completes after the last one.
QCoro::Task<void> applyMpv(std::shared_ptr<MediaPlayer> player, PlaybackTuning tuning);
// The player's video output with the tuning's driver and decoding (unset: the render
// output and automatic hardware decoding), scale 1, hardware acceleration on.
std::shared_ptr<VideoOutput> tunedController(const std::shared_ptr<MediaPlayer>& player, const PlaybackTuning& tuning);
// The slow-playback line of the player, or none. Never fails.
QCoro::Task<std::optional<QString>> slowCheck(std::shared_ptr<MediaPlayer> player);

namespace detail {
// Tests replace how newPlayer makes a player (nullptr restores the libmpv one).
using PlayerFactory = std::function<std::shared_ptr<MediaPlayer>()>;
void setPlayerFactory(PlayerFactory factory);
}  // namespace detail

}  // namespace playback
