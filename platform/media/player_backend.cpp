/*
 * Default bodies for the operations a back end may leave out. Each throws NotImplementedError, so
 * a derived class overrides just what it supports, and callers learn of a gap when they await the
 * task.
 */
#include "platform/media/player_backend.h"

// A back end that lacks an operation fails it with an error naming the operation.

QCoro::Task<void> PlayerBackend::open(MediaSource, bool) {
    throw NotImplementedError(QStringLiteral("open"));
    // Never reached, but it makes the function a coroutine: the exception is then stored in the
    // task and rethrown at co_await instead of escaping from the call itself.
    co_return;
}
QCoro::Task<void> PlayerBackend::stop() {
    throw NotImplementedError(QStringLiteral("stop"));
    co_return;
}
QCoro::Task<void> PlayerBackend::play() {
    throw NotImplementedError(QStringLiteral("play"));
    co_return;
}
QCoro::Task<void> PlayerBackend::pause() {
    throw NotImplementedError(QStringLiteral("pause"));
    co_return;
}
QCoro::Task<void> PlayerBackend::playOrPause() {
    throw NotImplementedError(QStringLiteral("playOrPause"));
    co_return;
}
QCoro::Task<void> PlayerBackend::seek(std::chrono::microseconds) {
    throw NotImplementedError(QStringLiteral("seek"));
    co_return;
}
QCoro::Task<void> PlayerBackend::setVideoTrack(TrackInfo) {
    throw NotImplementedError(QStringLiteral("setVideoTrack"));
    co_return;
}
QCoro::Task<void> PlayerBackend::setAudioTrack(TrackInfo) {
    throw NotImplementedError(QStringLiteral("setAudioTrack"));
    co_return;
}
QCoro::Task<void> PlayerBackend::setSubtitleTrack(TrackInfo) {
    throw NotImplementedError(QStringLiteral("setSubtitleTrack"));
    co_return;
}
// Not a coroutine, so this one throws straight at the caller.
void* PlayerBackend::handle() { throw NotImplementedError(QStringLiteral("handle")); }
QCoro::Task<void> PlayerBackend::dispose() {
    throw NotImplementedError(QStringLiteral("dispose"));
    co_return;
}
