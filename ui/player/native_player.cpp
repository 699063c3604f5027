/*
 * Drives a native player by sending commands over the channel and turning the events that come
 * back into a snapshot and streams. create() makes the object and launches the request for its
 * native id; commands wait for that id, so they can be issued at once. Events come the other way:
 * one handler shared by the players finds the target by id and calls onNativeEvent(). _dispose()
 * sets _disposed and moves _seq on, which makes commands still waiting for the id drop out.
 */
#include "ui/player/native_player.h"

#include "platform/async/async.h"

#include <map>

using namespace std::chrono;

namespace {

const android_channel::MethodChannel& channel() {
    static const android_channel::MethodChannel c(native_player::kChannel);
    return c;
}

// The host's events, routed by native player id.
std::map<int, std::weak_ptr<AndroidMediaPlayer>>& listeners() {
    // Weak pointers, so that being registered does not keep a player alive.
    static std::map<int, std::weak_ptr<AndroidMediaPlayer>> m;
    return m;
}

// The channel holds a single application handler, so it is installed once for all players. The
// flag is never reset: a handler removed later is not put back by the next player.
void installEventHandler() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    channel().setMethodCallHandler([](QString method, QVariant arguments) -> QCoro::Task<QVariant> {
        if (method == QLatin1String("event")) {
            const QVariantMap m = arguments.toMap();
            auto it = listeners().find(m.value(QStringLiteral("id")).toInt());
            // An event for an unknown id is ignored. lock() holds the player throughout
            // onNativeEvent(), so a listener that drops the last other reference cannot destroy it
            // midway.
            if (it != listeners().end())
                if (auto player = it->second.lock())
                    player->onNativeEvent(m.value(QStringLiteral("event")).toString(), m.value(QStringLiteral("value")));
        }
        // Unknown methods and unrouted events are answered with null as well, not with a failure.
        co_return QVariant();
    });
}

TrackInfo trackFrom(const QVariant& v) {
    const QVariantMap m = v.toMap();
    TrackInfo t;
    t.id = m.value(QStringLiteral("id")).toString();
    auto text = [&](const char* key) -> std::optional<QString> {
        const QVariant x = m.value(QLatin1String(key));
        if (!x.isValid() || x.isNull()) return std::nullopt;
        return x.toString();
    };
    // A missing key, a null and text that is no number all give none rather than 0: "6" gives 6,
    // "stereo" gives none.
    auto number = [&](const char* key) -> std::optional<int> {
        const QVariant x = m.value(QLatin1String(key));
        bool ok = false;
        const int n = x.toInt(&ok);
        if (!x.isValid() || x.isNull() || !ok) return std::nullopt;
        return n;
    };
    t.title = text("title");
    t.language = text("language");
    t.codec = text("codec");
    t.channels = number("channels");
    t.height = number("height");
    t.bitrate = number("bitrate");
    return t;
}

// The automatic and "none" choices always lead the list, and the host's own entries for them are
// skipped so that they do not appear twice. Three host tracks, one of them automatic, give four
// entries; a missing list gives two.
std::vector<TrackInfo> tracksFrom(const QVariant& v) {
    std::vector<TrackInfo> list{TrackInfo::autoTrack(), TrackInfo::noTrack()};
    for (const QVariant& e : v.toList()) {
        TrackInfo t = trackFrom(e);
        if (!t.isAuto() && !t.isNo()) list.push_back(std::move(t));
    }
    return list;
}

}  // namespace

// Two steps, because start() calls shared_from_this(), which throws until a shared_ptr owns the
// object.
std::shared_ptr<AndroidMediaPlayer> AndroidMediaPlayer::create() {
    auto player = std::make_shared<AndroidMediaPlayer>(Private{});
    player->start();
    return player;
}

AndroidMediaPlayer::AndroidMediaPlayer(Private) {}

AndroidMediaPlayer::~AndroidMediaPlayer() {
    // Covers a player dropped without _dispose(); erasing an id that is already gone does nothing.
    if (_createdId) listeners().erase(*_createdId);
}

void AndroidMediaPlayer::start() {
    installEventHandler();
    // Held weakly so that a slow or unanswered creation does not keep the player alive.
    std::weak_ptr<AndroidMediaPlayer> weak = std::static_pointer_cast<AndroidMediaPlayer>(shared_from_this());
    async::launch([weak]() -> QCoro::Task<void> {
        QVariant answer;
        std::exception_ptr failure;
        try {
            answer = co_await channel().invokeMethod(QStringLiteral("create"), QVariantMap{});
        } catch (...) {
            failure = std::current_exception();
        }
        auto self = weak.lock();
        if (!self) co_return;
        bool ok = false;
        const int id = answer.toInt(&ok);
        // A call that threw and an answer that is no integer, null included, end the same way: the
        // commands waiting in created() get the failure.
        if (failure || !ok) {
            self->_createdDone.fail(failure ? failure
                                            : std::make_exception_ptr(PlayerError(QStringLiteral("no native player id"))));
            co_return;
        }
        // Stored even when the player was disposed meanwhile, since _dispose() waits for this id
        // to tell the host which player to release.
        self->_createdId = id;
        if (!self->_disposed) {
            // The route is registered before nativeId announces the id, so events can already
            // arrive when a view reacts to it. A disposed player gets neither.
            listeners()[id] = weak;
            self->_eventSubscription = media::Subscription([id] { listeners().erase(id); });
            self->nativeId.set(id);
        }
        self->_createdDone.complete();
    }, QStringLiteral("native player"));
}

QCoro::Task<int> AndroidMediaPlayer::created() {
    co_await _createdDone;
    // start() sets _createdId before completing _createdDone, so the id is there once the wait
    // succeeds.
    co_return *_createdId;
}

void* AndroidMediaPlayer::handle() { throw NotImplementedError(QStringLiteral("handle")); }

QCoro::Task<void> AndroidMediaPlayer::_command(QString method, QVariantMap arguments) {
    // Keeps the player alive across the awaits, as members are used after them.
    auto self = shared_from_this();
    const int s = _seq;
    try {
        const int id = co_await created();
        // For example, play() called with _seq 0 waits for the id; _dispose() then makes _seq 1,
        // and the command ends here without reaching the host.
        if (_disposed || _seq != s) co_return;  // dropped silently
        QVariantMap call{{QStringLiteral("id"), id}, {QStringLiteral("seq"), s}};
        // insert() overwrites, so an argument named "id" or "seq" would replace the values set
        // above; commands must not use these names.
        for (auto it = arguments.begin(); it != arguments.end(); ++it) call.insert(it.key(), it.value());
        co_await channel().invokeMethod(method, call);
    } catch (...) {
        // A failed creation lands here too, since created() is awaited inside the try. A failing
        // seek is reported as "native_seek_error".
        if (!_disposed && _seq == s) _events.error.add(QStringLiteral("native_") + method + QStringLiteral("_error"));
    }
}

QCoro::Task<void> AndroidMediaPlayer::open(MediaSource source, bool play) {
    QVariantMap args{{QStringLiteral("url"), source.url}, {QStringLiteral("play"), play}};
    // "hls" and "startMs" are sent only when the source has them, so the host can tell an unset
    // value from false or 0.
    if (source.extras.contains(QStringLiteral("hls"))) args.insert(QStringLiteral("hls"), source.extras.value(QStringLiteral("hls")).toBool());
    // The cast picks an integer type that isStandardValue() accepts.
    if (source.start) args.insert(QStringLiteral("startMs"), static_cast<qlonglong>(source.start->count()));
    return _command(QStringLiteral("open"), args);
}

QCoro::Task<void> AndroidMediaPlayer::stop() { return _command(QStringLiteral("stop")); }
QCoro::Task<void> AndroidMediaPlayer::play() { return _command(QStringLiteral("play")); }
QCoro::Task<void> AndroidMediaPlayer::pause() { return _command(QStringLiteral("pause")); }
// The snapshot changes only when the host reports "playing", so two calls made before that report
// send the same command twice.
QCoro::Task<void> AndroidMediaPlayer::playOrPause() { return _snap.playing ? pause() : play(); }

QCoro::Task<void> AndroidMediaPlayer::seek(std::chrono::microseconds position) {
    // 1,234,567 microseconds are sent as 1234.
    const qlonglong ms = position.count() / 1000;  // whole milliseconds, truncated
    return _command(QStringLiteral("seek"), QVariantMap{{QStringLiteral("position"), ms}});
}

// The three track setters send the id alone; the track's other fields stay on this side.
QCoro::Task<void> AndroidMediaPlayer::setVideoTrack(TrackInfo track) {
    return _command(QStringLiteral("videoTrack"), QVariantMap{{QStringLiteral("track"), track.id}});
}
QCoro::Task<void> AndroidMediaPlayer::setAudioTrack(TrackInfo track) {
    return _command(QStringLiteral("audioTrack"), QVariantMap{{QStringLiteral("track"), track.id}});
}
QCoro::Task<void> AndroidMediaPlayer::setSubtitleTrack(TrackInfo track) {
    return _command(QStringLiteral("subtitleTrack"), QVariantMap{{QStringLiteral("track"), track.id}});
}

// Unlike _command(), this lets failures through to the caller. None means that the player was
// disposed during the wait for the id, or that the answer was not a map.
QCoro::Task<std::optional<QVariantMap>> AndroidMediaPlayer::metrics() {
    auto self = shared_from_this();
    const int s = _seq;
    const int id = co_await created();
    if (_disposed || _seq != s) co_return std::nullopt;
    const QString method = QStringLiteral("metrics");
    const QVariantMap args{{QStringLiteral("id"), id}};
    const QVariant answer = co_await channel().invokeMethod(method, args);
    if (answer.typeId() != QMetaType::QVariantMap) co_return std::nullopt;
    co_return answer.toMap();
}

// Static, so it has no id to wait for and no error stream to report to.
QCoro::Task<void> AndroidMediaPlayer::preload(QString url, qint64 startMs) {
    try {
        const QString method = QStringLiteral("preload");
        const QVariantMap args{{QStringLiteral("url"), url},
                               {QStringLiteral("startMs"), static_cast<qlonglong>(startMs)},
                               {QStringLiteral("headers"), QVariantMap{}}};
        co_await channel().invokeMethod(method, args);
    } catch (...) {
    }
}

QCoro::Task<void> AndroidMediaPlayer::cancelPreload() {
    try {
        const QString method = QStringLiteral("cancelPreload");
        co_await channel().invokeMethod(method);
    } catch (...) {
    }
}

QCoro::Task<void> AndroidMediaPlayer::_dispose() {
    auto self = shared_from_this();
    // These steps come before the first await: events stop, the route is removed and waiting
    // commands become stale at once, however long the host takes.
    _disposed = true;
    ++_seq;
    _eventSubscription.cancel();
    std::exception_ptr failure;
    try {
        // If creation is still running, this waits for it, so that a native player arriving late
        // is released too.
        const int id = co_await created();
        const QString method = QStringLiteral("dispose");
        const QVariantMap args{{QStringLiteral("id"), id}};
        co_await channel().invokeMethod(method, args);
    } catch (...) {
        failure = std::current_exception();
    }
    // Local resources go whether or not the native side answered.
    nativeId.dispose();
    _firstFrame.close();
    _noPicture.close();
    _healing.close();
    _unsupportedVideo.close();
    _events.close();
    // Rethrown only after the streams are closed, so the caller learns of the failure but the
    // local clean-up is complete.
    if (failure) std::rethrow_exception(failure);
}

// Where an event has a snapshot field, that is updated before the stream is told, so a listener
// that calls state() sees the new value. Unknown event names are ignored.
void AndroidMediaPlayer::onNativeEvent(const QString& event, const QVariant& value) {
    if (_disposed) return;
    if (event == QLatin1String("playing")) {
        _snap.playing = value.toBool();
        _events.playing.add(_snap.playing);
    } else if (event == QLatin1String("completed")) {
        _snap.completed = value.toBool();
        _events.completed.add(_snap.completed);
    } else if (event == QLatin1String("position")) {
        // The host counts in milliseconds: 1500 becomes 1.5 seconds.
        _snap.position = milliseconds(value.toLongLong());
        _events.position.add(_snap.position);
    } else if (event == QLatin1String("duration")) {
        _snap.duration = milliseconds(value.toLongLong());
        _events.duration.add(_snap.duration);
    } else if (event == QLatin1String("buffering")) {
        _snap.buffering = value.toBool();
        _events.buffering.add(_snap.buffering);
    } else if (event == QLatin1String("tracks")) {
        const QVariantMap m = value.toMap();
        // All three lists are replaced together; a kind the host leaves out is reduced to the
        // automatic and "none" entries.
        _snap.tracks.video = tracksFrom(m.value(QStringLiteral("video")));
        _snap.tracks.audio = tracksFrom(m.value(QStringLiteral("audio")));
        _snap.tracks.subtitle = tracksFrom(m.value(QStringLiteral("subtitle")));
        _events.tracks.add(_snap.tracks);
    } else if (event == QLatin1String("track")) {
        const QVariantMap m = value.toMap();
        _snap.track.video = trackFrom(m.value(QStringLiteral("video")));
        _snap.track.audio = trackFrom(m.value(QStringLiteral("audio")));
        _snap.track.subtitle = trackFrom(m.value(QStringLiteral("subtitle")));
        _events.track.add(_snap.track);
    } else if (event == QLatin1String("error")) {
        // Errors go to the stream only; the snapshot does not record them.
        _events.error.add(value.toString());
    } else if (event == QLatin1String("subtitle")) {
        _snap.subtitleText = value.toString();
        _events.subtitle.add(_snap.subtitleText);
    } else if (event == QLatin1String("forcedSubtitles")) {
        // The new set replaces the old one, and no stream announces it: readers see it when they
        // next look.
        forcedSubtitleIds.clear();
        for (const QVariant& id : value.toList()) forcedSubtitleIds.insert(id.toString());
    } else if (event == QLatin1String("firstFrame")) {
        // This and the next three events are passed on without entering the snapshot, so state()
        // cannot show them.
        _firstFrame.add(value.toBool());
    } else if (event == QLatin1String("noPicture")) {
        _noPicture.add(value.toBool());
    } else if (event == QLatin1String("healing")) {
        _healing.add(value.toString());
    } else if (event == QLatin1String("unsupportedVideo")) {
        _unsupportedVideo.add(value.toBool());
    }
}
