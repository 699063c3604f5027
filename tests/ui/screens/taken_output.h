#pragma once
// Players whose one render context (libmpv makes one a player) is taken before the page asks
// for its own, so the page's video output cannot be made. While it lives, the player factory
// makes such players; the outputs that took the contexts go with it.
#include "platform/async/async.h"
#include "platform/media/media_player.h"
#include "platform/media/mpv_backend.h"
#include "platform/media/video_output.h"
#include "ui/player/playback.h"

#include <memory>
#include <vector>

struct TakenOutputs {
    TakenOutputs() {
        playback::detail::setPlayerFactory([this] {
            auto player = std::make_shared<MediaPlayer>();
            async::start(player->mpv()->setMpvProperty(QStringLiteral("ao"), QStringLiteral("null")));
            outputs.push_back(VideoOutput::create(player));
            return player;
        });
    }
    ~TakenOutputs() {
        playback::detail::setPlayerFactory(nullptr);
        for (auto& output : outputs) output->dispose();
    }
    TakenOutputs(const TakenOutputs&) = delete;
    TakenOutputs& operator=(const TakenOutputs&) = delete;
    std::vector<std::shared_ptr<VideoOutput>> outputs;
};
