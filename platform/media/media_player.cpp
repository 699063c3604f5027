#include "platform/media/media_player.h"

#include "platform/async/async.h"
#include "platform/media/mpv_api.h"
#include "platform/media/mpv_backend.h"
#include "platform/media/screen_awake.h"

MediaPlayer::MediaPlayer(PlayerConfig configuration, std::shared_ptr<PlayerBackend> backend)
    : _configuration(std::move(configuration)), _backend(std::move(backend)) {
    if (!_backend) _backend = MpvBackend::create(_configuration);
}

MediaPlayer::~MediaPlayer() = default;

void MediaPlayer::initEngine() {
    mpv_api::load();
    // From here on the video views' keep-awake switch reaches the desktop's screensaver.
    screen_awake::install();
}

QCoro::Task<void> MediaPlayer::open(MediaSource source, bool play) { return _backend->open(std::move(source), play); }
QCoro::Task<void> MediaPlayer::stop() { return _backend->stop(); }
QCoro::Task<void> MediaPlayer::play() { return _backend->play(); }
QCoro::Task<void> MediaPlayer::pause() { return _backend->pause(); }
QCoro::Task<void> MediaPlayer::playOrPause() { return _backend->playOrPause(); }
QCoro::Task<void> MediaPlayer::seek(std::chrono::microseconds position) { return _backend->seek(position); }
QCoro::Task<void> MediaPlayer::setVideoTrack(TrackInfo track) { return _backend->setVideoTrack(std::move(track)); }
QCoro::Task<void> MediaPlayer::setAudioTrack(TrackInfo track) { return _backend->setAudioTrack(std::move(track)); }
QCoro::Task<void> MediaPlayer::setSubtitleTrack(TrackInfo track) { return _backend->setSubtitleTrack(std::move(track)); }

void* MediaPlayer::handle() {
    void* h = _backend->handle();
    if (!h) throw PlayerError(QStringLiteral("handle: the player has no engine handle"));
    return h;
}

MpvBackend* MediaPlayer::mpv() const { return dynamic_cast<MpvBackend*>(_backend.get()); }

namespace {
QCoro::Task<void> runDispose(std::shared_ptr<PlayerBackend> backend, media::Completion done) {
    try {
        co_await backend->dispose();
        done.complete();
    } catch (...) {
        done.fail(std::current_exception());
    }
}
}  // namespace

QCoro::Task<void> MediaPlayer::dispose() {
    media::Completion done = _disposal;
    if (!_disposeStarted) {
        _disposeStarted = true;
        // Runs to its end even when nobody waits; its failure reaches every waiter.
        async::start(runDispose(_backend, done), QStringLiteral("player dispose"));
    }
    co_await done;
}
