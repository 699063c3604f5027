#pragma once
// The native Android player back end: drives a player of an Android host application over
// the method channel "korvane/live"; its picture is a native view of the type
// "korvane/live-video". The desktop never constructs one (the channel has no handler here);
// it is carried so the back end can be completed for an Android host.
#include "platform/media/async_lock.h"
#include "platform/media/event_stream.h"
#include "platform/media/player_backend.h"
#include "ui/player/android_channel.h"

#include <QVariantMap>
#include <memory>
#include <optional>
#include <set>

namespace native_player {
inline const QString kChannel = QStringLiteral("korvane/live");
inline const QString kViewType = QStringLiteral("korvane/live-video");

// A value with change notices (the native player id) that can be disposed.
template <typename T>
class ValueNotifier {
public:
    explicit ValueNotifier(T initial = {}) : _value(std::move(initial)) {}
    const T& value() const { return _value; }
    void set(T v) {
        if (_disposed || v == _value) return;
        _value = std::move(v);
        _changes.add(_value);
    }
    [[nodiscard]] media::Subscription listen(std::function<void(const T&)> fn) { return _changes.listen(std::move(fn)); }
    void dispose() {
        _disposed = true;
        _changes.close();
    }
    bool disposed() const { return _disposed; }

private:
    T _value;
    bool _disposed = false;
    media::EventStream<T> _changes;
};

}  // namespace native_player

class AndroidMediaPlayer final : public PlayerBackend {
    struct Private {};

public:
    // Creates the native player over the channel; its id arrives later (or never: then every
    // command reports "native_<method>_error" on the error stream).
    static std::shared_ptr<AndroidMediaPlayer> create();
    explicit AndroidMediaPlayer(Private);
    ~AndroidMediaPlayer() override;

    QCoro::Task<void> open(MediaSource source, bool play) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    // "pause" when the snapshot says playing, else "play".
    QCoro::Task<void> playOrPause() override;
    // "seek" with the position in whole milliseconds (truncated).
    QCoro::Task<void> seek(std::chrono::microseconds position) override;
    QCoro::Task<void> setVideoTrack(TrackInfo track) override;
    QCoro::Task<void> setAudioTrack(TrackInfo track) override;
    QCoro::Task<void> setSubtitleTrack(TrackInfo track) override;
    PlayerSnapshot state() const override { return _snap; }
    PlayerEvents& stream() override { return _events; }
    // There is no engine handle: the native player draws through its own surface.
    void* handle() override;
    QCoro::Task<void> dispose() override { return _dispose(); }

    // The native player's frame counts and stall figures, or none; fails when the call fails.
    QCoro::Task<std::optional<QVariantMap>> metrics();

    // A native warm-up of a film, and its cancellation; every failure is ignored.
    static QCoro::Task<void> preload(QString url, qint64 startMs);
    static QCoro::Task<void> cancelPreload();

    // Subtitle track ids the native player marks as forced.
    std::set<QString> forcedSubtitleIds;
    // The native player id; none until the native player exists.
    native_player::ValueNotifier<std::optional<int>> nativeId;

    media::EventStream<bool>& firstFrame() { return _firstFrame; }
    media::EventStream<bool>& noPicture() { return _noPicture; }
    media::EventStream<QString>& healing() { return _healing; }
    media::EventStream<bool>& unsupportedVideo() { return _unsupportedVideo; }

    int seq() const { return _seq; }
    bool disposed() const { return _disposed; }

    // Sends a command to the native player: never fails; a failure becomes
    // "native_<method>_error" on the error stream unless the player was disposed meanwhile or
    // the command was superseded.
    QCoro::Task<void> _command(QString method, QVariantMap arguments = {});
    QCoro::Task<void> _dispose();

    // The host's events for this player (the channel's application handler routes them).
    void onNativeEvent(const QString& event, const QVariant& value);

private:
    QCoro::Task<int> created();
    void start();

    media::EventStream<bool> _firstFrame;
    media::EventStream<bool> _noPicture;
    media::EventStream<QString> _healing;
    media::EventStream<bool> _unsupportedVideo;
    // The native id, set once.
    media::Completion _createdDone;
    std::optional<int> _createdId;
    media::Subscription _eventSubscription;
    int _seq = 0;
    bool _disposed = false;

    PlayerSnapshot _snap;
    PlayerEvents _events;
};
