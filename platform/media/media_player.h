#pragma once
// The one type every picture and sound comes out of: a player of one stream at a time that
// can be reopened, stopped and disposed. It forwards each operation to its back end; on the
// desktop that is always the libmpv back end.
#include "platform/media/async_lock.h"
#include "platform/media/player_backend.h"

#include <memory>

class MpvBackend;

class MediaPlayer {
public:
    // Without a back end it creates a libmpv back end with the configuration.
    explicit MediaPlayer(PlayerConfig configuration = {}, std::shared_ptr<PlayerBackend> backend = nullptr);
    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // The one-time start of the media engine: finds and loads libmpv, and makes the video
    // views' keep-awake switch hold off the desktop's screensaver. Throws PlayerError when
    // libmpv cannot be loaded. Call after the Qt application exists, before any player.
    static void initEngine();

    QCoro::Task<void> open(MediaSource source, bool play = true);
    QCoro::Task<void> stop();
    QCoro::Task<void> play();
    QCoro::Task<void> pause();
    QCoro::Task<void> playOrPause();
    QCoro::Task<void> seek(std::chrono::microseconds position);
    QCoro::Task<void> setVideoTrack(TrackInfo track);
    QCoro::Task<void> setAudioTrack(TrackInfo track);
    QCoro::Task<void> setSubtitleTrack(TrackInfo track);

    PlayerSnapshot state() const { return _backend->state(); }
    PlayerEvents& stream() { return _backend->stream(); }
    // The native engine handle; throws when the back end has none.
    void* handle();

    // Disposes the back end once; every later call waits for the same result.
    QCoro::Task<void> dispose();
    bool disposeStarted() const { return _disposeStarted; }

    const PlayerConfig& configuration() const { return _configuration; }
    const std::shared_ptr<PlayerBackend>& backend() const { return _backend; }
    // The libmpv back end, or nullptr for another one.
    MpvBackend* mpv() const;

private:
    PlayerConfig _configuration;
    std::shared_ptr<PlayerBackend> _backend;
    bool _disposeStarted = false;
    media::Completion _disposal;
};
