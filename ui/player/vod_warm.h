#pragma once
// The warm film player: at most one hidden, paused player in the process, opened ahead of the
// player screen for the film (or episode) the user rests on, and handed over when the player
// screen asks for the same address and video mode. An untaken one is disposed after 90 s.
#include "core/catalog/video_fit.h"
#include "platform/clock/clock.h"
#include "platform/media/async_lock.h"
#include "platform/media/media_player.h"
#include "platform/media/video_output.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// A one-shot bool that any number of coroutines may await.
class WarmReady {
public:
    void complete(bool value) {
        if (_state->value) return;
        _state->value = value;
        _state->done.complete();
    }
    bool done() const { return _state->value.has_value(); }
    std::optional<bool> value() const { return _state->value; }
    QCoro::Task<bool> wait() const {
        auto state = _state;
        co_await state->done;
        co_return *state->value;
    }

private:
    struct State {
        std::optional<bool> value;
        media::Completion done;
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
};

struct WarmVod {
    std::shared_ptr<MediaPlayer> player;
    std::shared_ptr<VideoOutput> controller;  // made with the same tuning; the player screen shows it
    QString url;
    qint64 startMs = 0;  // 0 = from the start
    VideoMode mode = VideoMode::auto_;
    WarmReady ready;     // true once open and paused; false when disposed first
    Timer capTimer;      // the 90 s lifetime
    bool disposed = false;

    // Disposes the player (once; failures ignored).
    QCoro::Task<void> _dispose();
};

class VodWarm {
public:
    static inline std::shared_ptr<WarmVod> current;
    static inline int generation = 0;
    static constexpr std::chrono::milliseconds cap{90'000};

    // Opens url paused at startMs in a new warm player, replacing the one held. Never fails:
    // a failure goes to onError as "preload failed <type>: <text>".
    static QCoro::Task<void> preload(QString url, qint64 startMs, VideoMode mode, std::function<void(QString)> onError);
    // The warm player of url and mode, which the caller then owns; else none (a held one of
    // another address or mode is dropped).
    static std::shared_ptr<WarmVod> take(const QString& url, VideoMode mode);
    // Discards what is held and stops any preload under way.
    static QCoro::Task<void> drop();
    static QCoro::Task<void> _discard();
};
