#pragma once
// What every player back end offers: the operations of one player, its state snapshot and
// its event streams. The libmpv back end (MpvBackend) is the one used on the desktop.
#include "platform/media/event_stream.h"
#include "platform/media/media_types.h"

#include <QString>
#include <chrono>
#include <memory>
#include <qcoro/qcorotask.h>
#include <stdexcept>

// A failure of a player operation. The text is the player's own.
class PlayerError : public std::runtime_error {
public:
    explicit PlayerError(const QString& text) : std::runtime_error(text.toStdString()), _text(text) {}
    const QString& text() const { return _text; }
    virtual QString typeName() const { return QStringLiteral("PlayerError"); }

private:
    QString _text;
};

// An operation the back end does not have; the text names the operation.
class NotImplementedError : public PlayerError {
public:
    explicit NotImplementedError(const QString& operation)
        : PlayerError(QStringLiteral("not implemented: ") + operation), _operation(operation) {}
    const QString& operation() const { return _operation; }
    QString typeName() const override { return QStringLiteral("NotImplementedError"); }

private:
    QString _operation;
};

// The event streams of one player. The state streams deliver a value only when it differs
// from the previous one; the error stream delivers every error.
struct PlayerEvents {
    media::StateStream<bool> playing;
    media::StateStream<bool> completed;
    media::StateStream<std::chrono::milliseconds> position;
    media::StateStream<std::chrono::milliseconds> duration;
    media::StateStream<bool> buffering;
    media::StateStream<TrackSelection> track;
    media::StateStream<TrackList> tracks;
    media::EventStream<QString> error;
    // The current subtitle line ("" when none), drawn by the video view.
    media::StateStream<QString> subtitle;

    void close() {
        playing.close();
        completed.close();
        position.close();
        duration.close();
        buffering.close();
        track.close();
        tracks.close();
        error.close();
        subtitle.close();
    }
};

class PlayerBackend : public std::enable_shared_from_this<PlayerBackend> {
public:
    virtual ~PlayerBackend() = default;

    // Plays the source, replacing what plays now; with play false it opens paused.
    virtual QCoro::Task<void> open(MediaSource source, bool play);
    // Stops; the player stays usable and a later open plays again.
    virtual QCoro::Task<void> stop();
    virtual QCoro::Task<void> play();
    virtual QCoro::Task<void> pause();
    virtual QCoro::Task<void> playOrPause();
    // Seeks to an absolute position.
    virtual QCoro::Task<void> seek(std::chrono::microseconds position);
    virtual QCoro::Task<void> setVideoTrack(TrackInfo track);
    virtual QCoro::Task<void> setAudioTrack(TrackInfo track);
    virtual QCoro::Task<void> setSubtitleTrack(TrackInfo track);
    // The current state, read synchronously.
    virtual PlayerSnapshot state() const = 0;
    // The player's event streams.
    virtual PlayerEvents& stream() = 0;
    // The native engine handle a video output needs.
    virtual void* handle();
    virtual QCoro::Task<void> dispose();
};
