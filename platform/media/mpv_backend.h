#pragma once
// The libmpv back end: one libmpv player instance. Its operations run one after the other
// under one lock shared by every libmpv player of the process; property reads and writes
// and the synchronous getters do not take it. libmpv's events are drained on the UI thread
// when its wake-up callback fires.
#include "platform/async/async.h"
#include "platform/media/async_lock.h"
#include "platform/media/player_backend.h"

#include <QSize>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

struct mpv_handle;
struct mpv_event;

class MpvBackend final : public PlayerBackend {
    struct Private {};

public:
    struct Wake;  // what libmpv's wake-up callback reaches

    // Creates and initialises a libmpv instance with the configuration's creation options.
    // Loads libmpv when nothing loaded it yet. Never throws: a failure to create the
    // instance makes every operation fail with its text.
    static std::shared_ptr<MpvBackend> create(PlayerConfig config = {});
    MpvBackend(Private, PlayerConfig config);
    ~MpvBackend() override;

    QCoro::Task<void> open(MediaSource source, bool play) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> playOrPause() override;
    QCoro::Task<void> seek(std::chrono::microseconds position) override;
    QCoro::Task<void> setVideoTrack(TrackInfo track) override;
    QCoro::Task<void> setAudioTrack(TrackInfo track) override;
    QCoro::Task<void> setSubtitleTrack(TrackInfo track) override;
    PlayerSnapshot state() const override { return _snap; }
    PlayerEvents& stream() override { return _events; }
    void* handle() override;
    // Idempotent: later calls wait for the first one's end. Video outputs are freed first;
    // the libmpv instance is destroyed on a thread of its own.
    QCoro::Task<void> dispose() override;

    // Writes a property (or a run-time option) as text. Fails once disposed.
    QCoro::Task<void> setMpvProperty(QString name, QString value);
    // Reads a property as text; "" when the engine has no value for it. Fails once disposed.
    QCoro::Task<QString> getMpvProperty(QString name);

    // The process-wide lock of every libmpv player's operations.
    static media::AsyncLock& engineLock();

    const PlayerConfig& config() const { return _config; }
    bool disposed() const { return _disposed; }
    // Why the instance could not be created ("" when it was).
    const QString& initError() const { return _initError; }
    // Creation options the loaded libmpv did not know (skipped).
    const QStringList& skippedOptions() const { return _skipped; }
    // The last value of every observed property (diagnostics).
    const QVariantMap& observed() const { return _observed; }
    // The video's display size (0 x 0 when no video).
    media::StateStream<QSize>& videoSize() { return _videoSize; }

    // For the video output: work run before the instance is destroyed (render contexts are
    // freed there); the id removes it again.
    int addBeforeDestroy(std::function<void()> fn);
    void removeBeforeDestroy(int id);
    // Writes a property without waiting for the answer (a failure is logged).
    void setPropertyNoWait(const QString& name, const QString& value);
    // For the video output: its picture cannot be drawn. From now on each open plays nothing
    // and delivers the text on the error stream, as a stream that fails to open does.
    void setVideoFailure(const QString& text) { _videoFailure = text; }

    // Drains libmpv's events (the wake-up callback posts this to the UI thread).
    void drain();

private:
    struct Reply {
        int error = 0;
        QString text;
        QVariant value;
    };
    void start();
    void setCreationOption(const char* name, const QString& value);
    void handleEvent(const mpv_event& ev);
    void onProperty(const QString& name, const QVariant& value);
    void recompute();
    void ensureUsable(const char* operation) const;
    QCoro::Task<Reply> command(const QStringList& args);
    QCoro::Task<Reply> commandNode(const QVariantMap& args);
    QCoro::Task<Reply> setProperty(const QString& name, const QString& value);
    QCoro::Task<void> setTrack(const char* property, const char* type, TrackInfo track);
    QCoro::Task<void> readEnd();
    std::uint64_t nextReplyId() { return ++_replySeq; }
    void failPending(const QString& text);
    void note(const QString& text);
    void noteStuck();

    PlayerConfig _config;
    mpv_handle* _mpv = nullptr;
    std::shared_ptr<Wake> _wake;
    QString _initError;
    QString _videoFailure;
    QStringList _skipped;
    bool _disposeAsked = false;  // dispose was called (it runs when the lock is free)
    bool _disposed = false;      // dispose ran
    media::Completion _disposal;

    PlayerSnapshot _snap;
    PlayerEvents _events;
    media::StateStream<QSize> _videoSize;
    QVariantMap _observed;

    // Each open holds the old stream's position, end and buffering changes back until the
    // new file starts.
    bool _gated = false;
    std::int64_t _expectedEntry = -1;  // playlist entry of the last open, -1 unknown
    bool _entryStarted = false;
    bool _played = false;       // playback ran since the file started
    bool _stuck = false;        // and then stopped by itself while not paused (noteStuck)
    bool _idleChanged = false;  // "core-idle" changed among the events at hand
    bool _ended = false;        // the file ended or was stopped
    std::int64_t _currentEntry = -1;
    // The track ids asked for ("auto" at first).
    QString _wantVideo = QStringLiteral("auto");
    QString _wantAudio = QStringLiteral("auto");
    QString _wantSub = QStringLiteral("auto");

    std::uint64_t _replySeq = 0;
    std::map<std::uint64_t, async::Promise<Reply>> _pending;
    int _beforeDestroySeq = 0;
    std::map<int, std::function<void()>> _beforeDestroy;
};
