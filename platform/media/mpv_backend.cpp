#include "platform/media/mpv_backend.h"

#include "platform/fs/fs.h"
#include "platform/media/media_log.h"
#include "platform/media/mpv_api.h"
#include "platform/media/mpv_node.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <openssl/x509.h>
#include <thread>

using namespace std::chrono;

struct MpvBackend::Wake {
    std::weak_ptr<MpvBackend> owner;
    std::atomic<bool> queued{false};
};

namespace {

// libmpv's wake-up callback: runs on any of libmpv's threads. It only posts one drain to
// the UI thread (the flag coalesces wake-ups until that drain starts).
void onWakeup(void* data);

const char* const kObserved[][2] = {
    {"pause", "flag"},
    {"time-pos", "double"},
    {"duration", "double"},
    {"playlist-playing-pos", "int"},
    {"volume", "double"},
    {"speed", "double"},
    {"core-idle", "flag"},
    {"paused-for-cache", "flag"},
    {"demuxer-cache-time", "double"},
    {"cache-buffering-state", "int"},
    {"audio-params", "node"},
    {"audio-bitrate", "double"},
    {"audio-device", "string"},
    {"audio-device-list", "node"},
    {"video-params", "node"},
    {"track-list", "node"},
    {"eof-reached", "flag"},
    {"idle-active", "flag"},
    {"sub-text", "string"},
    {"secondary-sub-text", "string"},
};

mpv_format formatOf(const char* kind) {
    const QLatin1String k(kind);
    if (k == QLatin1String("flag")) return MPV_FORMAT_FLAG;
    if (k == QLatin1String("double")) return MPV_FORMAT_DOUBLE;
    if (k == QLatin1String("int")) return MPV_FORMAT_INT64;
    if (k == QLatin1String("string")) return MPV_FORMAT_STRING;
    return MPV_FORMAT_NODE;
}

QString errorText(int code) {
    if (mpv_api::loaded()) return QString::fromUtf8(mpv_api::load().error_string(code));
    return QStringLiteral("error %1").arg(code);
}

std::optional<int> intOf(const QVariant& v) {
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!v.isValid() || !ok) return std::nullopt;
    return static_cast<int>(n);
}

std::optional<QString> textOf(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    const QString s = v.toString();
    if (s.isEmpty()) return std::nullopt;
    return s;
}

// Builds the track lists from libmpv's "track-list" node.
TrackList parseTracks(const QVariant& node) {
    TrackList list;
    for (const QVariant& entry : node.toList()) {
        const QVariantMap m = entry.toMap();
        const QString type = m.value(QStringLiteral("type")).toString();
        if (!m.contains(QStringLiteral("id"))) continue;
        TrackInfo t;
        t.id = QString::number(m.value(QStringLiteral("id")).toLongLong());
        t.title = textOf(m.value(QStringLiteral("title")));
        t.language = textOf(m.value(QStringLiteral("lang")));
        t.codec = textOf(m.value(QStringLiteral("codec")));
        if (type == QLatin1String("video")) {
            t.height = intOf(m.value(QStringLiteral("demux-h")));
            auto bitrate = intOf(m.value(QStringLiteral("hls-bitrate")));
            if (!bitrate) bitrate = intOf(m.value(QStringLiteral("demux-bitrate")));
            t.bitrate = bitrate;
            list.video.push_back(t);
        } else if (type == QLatin1String("audio")) {
            t.channels = intOf(m.value(QStringLiteral("demux-channel-count")));
            list.audio.push_back(t);
        } else if (type == QLatin1String("sub")) {
            list.subtitle.push_back(t);
        }
    }
    return list;
}

TrackInfo pick(const QString& id, const std::vector<TrackInfo>& tracks) {
    if (id == QLatin1String("auto")) return TrackInfo::autoTrack();
    if (id == QLatin1String("no")) return TrackInfo::noTrack();
    for (const TrackInfo& t : tracks)
        if (t.id == id) return t;
    TrackInfo t;
    t.id = id;
    return t;
}

milliseconds msOf(const QVariant& seconds) {
    bool ok = false;
    const double s = seconds.toDouble(&ok);
    if (!seconds.isValid() || !ok || !std::isfinite(s) || s < 0) return milliseconds(0);
    return milliseconds(std::llround(s * 1000.0));
}

// The system's bundle of trusted certificates as OpenSSL finds it (SSL_CERT_FILE, else its
// built-in path), "" where there is none: libmpv's TLS layer may have no store of its own.
QString systemCaFile() {
    const char* variable = X509_get_default_cert_file_env();
    QString path = variable ? qEnvironmentVariable(variable) : QString();
    if (path.isEmpty()) path = QString::fromLocal8Bit(X509_get_default_cert_file());
    return QFileInfo(path).isFile() ? path : QString();
}

// The per-user folder of libmpv's disk cache ("" when there is no application folder).
QString cacheDir() {
    const QString base = fs::appSupportDir();
    if (base.isEmpty()) return QString();
    const QString dir = base + QStringLiteral("/mpv-cache");
    fs::makeDirs(dir);
    return dir;
}

}  // namespace

namespace {
void onWakeup(void* data) {
    auto* wake = static_cast<MpvBackend::Wake*>(data);
    if (wake->queued.exchange(true)) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    std::weak_ptr<MpvBackend> owner = wake->owner;
    QMetaObject::invokeMethod(app, [owner] {
        if (auto self = owner.lock()) self->drain();
    }, Qt::QueuedConnection);
}
}  // namespace

media::AsyncLock& MpvBackend::engineLock() {
    // Made at first use and kept for the process's life.
    static media::AsyncLock* lock = new media::AsyncLock();
    return *lock;
}

std::shared_ptr<MpvBackend> MpvBackend::create(PlayerConfig config) {
    auto backend = std::make_shared<MpvBackend>(Private{}, std::move(config));
    backend->start();
    return backend;
}

MpvBackend::MpvBackend(Private, PlayerConfig config) : _config(std::move(config)), _wake(std::make_shared<Wake>()) {}

void MpvBackend::note(const QString& text) { media_log::write(QStringLiteral("info"), QStringLiteral("media"), text); }

void MpvBackend::setCreationOption(const char* name, const QString& value) {
    const auto& api = mpv_api::load();
    const int r = api.set_option_string(_mpv, name, value.toUtf8().constData());
    if (r >= 0) return;
    _skipped << QString::fromLatin1(name);
    // Noted once per process: every player of this libmpv build skips the same options.
    static QStringList noted;
    if (noted.contains(QLatin1String(name))) return;
    noted << QString::fromLatin1(name);
    media_log::write(QStringLiteral("warn"), QStringLiteral("media"),
                     QStringLiteral("option %1 skipped: %2").arg(QString::fromLatin1(name), errorText(r)));
}

void MpvBackend::start() {
    _wake->owner = std::static_pointer_cast<MpvBackend>(shared_from_this());
    const mpv_api::Api* api = nullptr;
    try {
        api = &mpv_api::load();
    } catch (const PlayerError& e) {
        _initError = e.text();
        return;
    }
    mpv_api::ensureNumericLocale();
    _mpv = api->create();
    if (!_mpv) {
        _initError = QStringLiteral("libmpv could not create a player");
        return;
    }
    const QString size = QString::number(_config.cacheSize);
    // Segments of any extension, or none: IPTV servers name them freely. Newer libav builds
    // also check a segment's extension against a list of their own and against the format
    // found in it, which "extension_picky=0" turns off; builds without the option ignore it.
    // Local files stay out of reach because the protocol list has no "file".
    const QString lavf = QStringLiteral("seg_max_retry=5,strict=experimental,allowed_extensions=ALL,"
                                        "extension_picky=0,protocol_whitelist=[") +
                         _config.protocols.join(QLatin1Char(',')) + QStringLiteral("]");
    const std::pair<const char*, QString> options[] = {
        {"vid", QStringLiteral("no")},
        // A failing address is never handed to an external downloader program.
        {"ytdl", QStringLiteral("no")},
        {"idle", QStringLiteral("yes")},
        {"pause", QStringLiteral("yes")},
        {"keep-open", QStringLiteral("yes")},
        // At the end of a file the engine stays there without pausing. A file opened at or
        // past its end finds no picture, and the engine seeks back to the last one: paused
        // there, it then leaves "eof-reached" false or sets it unannounced, so the end was
        // told only by chance; running, it plays to the end again and stays at it.
        {"keep-open-pause", QStringLiteral("no")},
        {"audio-display", QStringLiteral("no")},
        {"network-timeout", QStringLiteral("5")},
        {"scale", QStringLiteral("bilinear")},
        {"dscale", QStringLiteral("bilinear")},
        {"dither", QStringLiteral("no")},
        {"cache", QStringLiteral("yes")},
        {"cache-on-disk", QStringLiteral("yes")},
        {"hr-seek", QStringLiteral("yes")},
        {"hr-seek-framedrop", QStringLiteral("no")},
        {"correct-downscaling", QStringLiteral("no")},
        {"linear-downscaling", QStringLiteral("no")},
        {"sigmoid-upscaling", QStringLiteral("no")},
        {"hdr-compute-peak", QStringLiteral("no")},
        {"subs-fallback", QStringLiteral("yes")},
        {"subs-with-matching-audio", QStringLiteral("yes")},
        {"osc", QStringLiteral("no")},
        {"osd-level", QStringLiteral("0")},
        {"demuxer-max-bytes", size},
        {"demuxer-max-back-bytes", size},
        {"vo", _config.vo},
        {"demuxer-lavf-o", lavf},
        {"sub-ass", QStringLiteral("no")},
        {"sub-visibility", QStringLiteral("no")},
        {"secondary-sub-visibility", QStringLiteral("no")},
        // libmpv checks no certificate unless told to: a https stream of anyone on the path
        // would play, and the credentials in its address would go to them.
        {"tls-verify", QStringLiteral("yes")},
        // A playlist never gets to turn on what its entries may do (its default, said here).
        {"load-unsafe-playlists", QStringLiteral("no")},
        // An open that replaces a stream waits for the old stream's end. The engine's
        // default first lets its demuxers close for up to 0.1 s, which a live stream never
        // does by itself (its reads just go on): the wait came on top of every channel change.
        {"demuxer-termination-timeout", QStringLiteral("0")},
        // With no audio device that opens, the engine tried every audio driver again at each
        // stream's start, before its first picture; a null output, kept from one stream to
        // the next, plays the same nothing.
        {"audio-fallback-to-null", QStringLiteral("yes")},
        // The engine decodes with one thread more than there are cores, up to 16. Past 8 a
        // decoder gains next to nothing (4 s of a 4K HEVC stream took 1.65 s with 8 threads,
        // 1.63 s with 16), and each thread keeps buffers of its own: 12 MB of the live page's
        // preview on 16 cores. Up to 7 cores the count is the engine's own.
        {"vd-lavc-threads", QString::number(std::min(QThread::idealThreadCount() + 1, 8))},
    };
    for (const auto& [name, value] : options) setCreationOption(name, value);
    if (const QString ca = _config.tlsCaFile.isEmpty() ? systemCaFile() : _config.tlsCaFile; !ca.isEmpty())
        setCreationOption("tls-ca-file", ca);
    // The disk cache needs a folder of its own on libmpv 0.35, or every open logs an error.
    if (const QString dir = cacheDir(); !dir.isEmpty()) setCreationOption("cache-dir", dir);

    api->request_log_messages(_mpv, _config.logLevel.toUtf8().constData());
    std::uint64_t id = 0;
    for (const auto& entry : kObserved) api->observe_property(_mpv, ++id, entry[0], formatOf(entry[1]));
    api->set_wakeup_callback(_mpv, onWakeup, _wake.get());
    const int r = api->initialize(_mpv);
    if (r < 0) {
        _initError = QStringLiteral("libmpv could not start a player: ") + errorText(r);
        api->set_wakeup_callback(_mpv, nullptr, nullptr);
        mpv_handle* h = std::exchange(_mpv, nullptr);
        api->terminate_destroy(h);
        return;
    }
    recompute();
}

MpvBackend::~MpvBackend() {
    if (!_mpv) return;
    // Not disposed: release what is left without waiting.
    for (auto& [key, fn] : std::exchange(_beforeDestroy, {})) fn();
    const auto& api = mpv_api::load();
    api.set_wakeup_callback(_mpv, nullptr, nullptr);
    mpv_handle* h = std::exchange(_mpv, nullptr);
    auto wake = _wake;
    auto destroy = api.terminate_destroy;
    std::thread([h, wake, destroy] { destroy(h); }).detach();
}

void MpvBackend::ensureUsable(const char* operation) const {
    if (_disposed) throw PlayerError(QStringLiteral("%1: player disposed").arg(QString::fromLatin1(operation)));
    if (!_mpv)
        throw PlayerError(QStringLiteral("%1: %2").arg(QString::fromLatin1(operation),
                                                       _initError.isEmpty() ? QStringLiteral("no player") : _initError));
}

void* MpvBackend::handle() {
    if (_disposed || !_mpv) return nullptr;
    return _mpv;
}

int MpvBackend::addBeforeDestroy(std::function<void()> fn) {
    const int id = ++_beforeDestroySeq;
    _beforeDestroy.emplace(id, std::move(fn));
    return id;
}

void MpvBackend::removeBeforeDestroy(int id) { _beforeDestroy.erase(id); }

// ---- requests and replies ----

QCoro::Task<MpvBackend::Reply> MpvBackend::command(const QStringList& args) {
    std::vector<QByteArray> bytes;
    bytes.reserve(args.size());
    for (const QString& a : args) bytes.push_back(a.toUtf8());
    std::vector<const char*> argv;
    for (const QByteArray& b : bytes) argv.push_back(b.constData());
    argv.push_back(nullptr);
    const std::uint64_t id = nextReplyId();
    async::Promise<Reply> reply;
    _pending.emplace(id, reply);
    const int r = mpv_api::load().command_async(_mpv, id, argv.data());
    if (r < 0) {
        _pending.erase(id);
        co_return Reply{r, {}, {}};
    }
    co_return co_await reply;
}

QCoro::Task<MpvBackend::Reply> MpvBackend::commandNode(const QVariantMap& args) {
    mpv_node_build::Builder builder;
    mpv_node node = builder.build(args);
    const std::uint64_t id = nextReplyId();
    async::Promise<Reply> reply;
    _pending.emplace(id, reply);
    const int r = mpv_api::load().command_node_async(_mpv, id, &node);
    if (r < 0) {
        _pending.erase(id);
        co_return Reply{r, {}, {}};
    }
    co_return co_await reply;
}

QCoro::Task<MpvBackend::Reply> MpvBackend::setProperty(const QString& name, const QString& value) {
    const QByteArray n = name.toUtf8();
    const QByteArray v = value.toUtf8();
    const char* data = v.constData();
    const std::uint64_t id = nextReplyId();
    async::Promise<Reply> reply;
    _pending.emplace(id, reply);
    const int r = mpv_api::load().set_property_async(_mpv, id, n.constData(), MPV_FORMAT_STRING, &data);
    if (r < 0) {
        _pending.erase(id);
        co_return Reply{r, {}, {}};
    }
    co_return co_await reply;
}

void MpvBackend::setPropertyNoWait(const QString& name, const QString& value) {
    if (_disposed || !_mpv) return;
    const QByteArray n = name.toUtf8();
    const QByteArray v = value.toUtf8();
    const char* data = v.constData();
    // Reply id 0: the answer is only logged when it is a failure.
    mpv_api::load().set_property_async(_mpv, 0, n.constData(), MPV_FORMAT_STRING, &data);
}

void MpvBackend::failPending(const QString& text) {
    auto pending = std::exchange(_pending, {});
    const auto error = std::make_exception_ptr(PlayerError(text));
    for (auto& [id, promise] : pending) promise.fail(error);
}

QCoro::Task<void> MpvBackend::setMpvProperty(QString name, QString value) {
    auto self = shared_from_this();
    ensureUsable("setMpvProperty");
    const Reply r = co_await setProperty(name, value);
    if (r.error < 0) throw PlayerError(QString::fromLatin1("setMpvProperty %1: %2").arg(name, errorText(r.error)));
}

QCoro::Task<QString> MpvBackend::getMpvProperty(QString name) {
    auto self = shared_from_this();
    ensureUsable("getMpvProperty");
    const QByteArray n = name.toUtf8();
    const std::uint64_t id = nextReplyId();
    async::Promise<Reply> reply;
    _pending.emplace(id, reply);
    const int start = mpv_api::load().get_property_async(_mpv, id, n.constData(), MPV_FORMAT_STRING);
    Reply r{start, {}, {}};
    if (start < 0) _pending.erase(id);
    else r = co_await reply;
    if (r.error == MPV_ERROR_PROPERTY_UNAVAILABLE || r.error == MPV_ERROR_PROPERTY_NOT_FOUND) co_return QString();
    if (r.error < 0) throw PlayerError(QString::fromLatin1("getMpvProperty %1: %2").arg(name, errorText(r.error)));
    co_return r.text;
}

// ---- operations under the engine lock ----

QCoro::Task<void> MpvBackend::open(MediaSource source, bool play) {
    auto self = shared_from_this();
    ensureUsable("open");
    auto guard = co_await engineLock().acquire();
    ensureUsable("open");
    if (!_videoFailure.isEmpty()) {
        // Sound without its picture is no playback: the open fails as a stream that cannot
        // be opened does, on the error stream.
        _events.error.add(_videoFailure);
        co_return;
    }
    // From here until the new file starts, the old stream's position, end and buffering
    // changes are held back, so a late update of it never counts as the new one's start.
    _gated = true;
    _entryStarted = false;
    _expectedEntry = -1;
    _snap.position = milliseconds(0);
    _snap.duration = milliseconds(0);
    _snap.completed = false;
    _snap.buffering = false;
    recompute();

    QVariantMap args{{QString::fromLatin1("name"), QString::fromLatin1("loadfile")},
                     {QString::fromLatin1("url"), source.url},
                     // Replace what plays: never append behind it.
                     {QString::fromLatin1("flags"), QString::fromLatin1("replace")}};
    // The pause is not a file option: the engine applies those when the file starts, after
    // this open returned, where it would take back a pause or play asked in between. The
    // engine never pauses at an end on its own (keep-open-pause is off), so the pause set
    // first is the one the file starts with.
    QVariantMap fileOptions;
    if (source.start && source.start->count() >= 1) {
        const double seconds = static_cast<double>(source.start->count()) / 1000.0;
        fileOptions.insert(QString::fromLatin1("start"), QString::number(seconds, 'f', 3));
    }
    args.insert(QString::fromLatin1("options"), fileOptions);
    // Both requests go out at once: the engine runs them in the order sent, and the load
    // need not wait for a round trip through a core that is still busy with the old stream.
    const QString pauseName = QString::fromLatin1("pause");
    const QString pauseValue = QString::fromLatin1(play ? "no" : "yes");
    auto pausing = setProperty(pauseName, pauseValue);
    auto loading = commandNode(args);
    const Reply paused = co_await pausing;
    const Reply r = co_await loading;
    if (paused.error < 0) throw PlayerError(QString::fromLatin1("open: ") + errorText(paused.error));
    if (r.error < 0) throw PlayerError(QString::fromLatin1("open: ") + errorText(r.error));
    const QVariant entry = r.value.toMap().value(QString::fromLatin1("playlist_entry_id"));
    if (entry.isValid() && !_entryStarted) _expectedEntry = entry.toLongLong();
}

QCoro::Task<void> MpvBackend::stop() {
    auto self = shared_from_this();
    ensureUsable("stop");
    auto guard = co_await engineLock().acquire();
    ensureUsable("stop");
    // The engine's idle state turns before it reports the stop, and the events still on their
    // way tell of playback: from here the file's playback has ended on purpose.
    _ended = true;
    _stuck = false;
    QStringList args;
    args << QString::fromLatin1("stop");
    const Reply r = co_await command(args);
    if (r.error < 0) throw PlayerError(QString::fromLatin1("stop: ") + errorText(r.error));
}

QCoro::Task<void> MpvBackend::play() {
    auto self = shared_from_this();
    ensureUsable("play");
    auto guard = co_await engineLock().acquire();
    ensureUsable("play");
    const QString name = QString::fromLatin1("pause");
    const QString value = QString::fromLatin1("no");
    const Reply r = co_await setProperty(name, value);
    if (r.error < 0) throw PlayerError(QString::fromLatin1("play: ") + errorText(r.error));
    // A play at an end reached while paused changes nothing the engine reports.
    auto reading = readEnd();
    co_await reading;
}

QCoro::Task<void> MpvBackend::readEnd() {
    auto self = shared_from_this();
    // The engine never announces an end reached while paused (a file opened paused at or past
    // its end): the end is read, and counts only for the file that still plays.
    if (_gated || _snap.completed || _disposed || !_mpv) co_return;
    const std::int64_t entry = _currentEntry;
    QString end;
    try {
        auto reading = getMpvProperty(QString::fromLatin1("eof-reached"));
        end = co_await reading;
    } catch (const PlayerError&) {
        co_return;  // disposed meanwhile
    }
    if (end == QLatin1String("yes") && !_gated && _currentEntry == entry && !_snap.completed)
        onProperty(QString::fromLatin1("eof-reached"), true);
}

QCoro::Task<void> MpvBackend::pause() {
    auto self = shared_from_this();
    ensureUsable("pause");
    auto guard = co_await engineLock().acquire();
    ensureUsable("pause");
    const QString name = QString::fromLatin1("pause");
    const QString value = QString::fromLatin1("yes");
    const Reply r = co_await setProperty(name, value);
    if (r.error < 0) throw PlayerError(QString::fromLatin1("pause: ") + errorText(r.error));
}

QCoro::Task<void> MpvBackend::playOrPause() {
    auto self = shared_from_this();
    ensureUsable("playOrPause");
    auto guard = co_await engineLock().acquire();
    ensureUsable("playOrPause");
    QStringList args;
    args << QString::fromLatin1("cycle") << QString::fromLatin1("pause");
    const Reply r = co_await command(args);
    if (r.error < 0) throw PlayerError(QString::fromLatin1("playOrPause: ") + errorText(r.error));
}

QCoro::Task<void> MpvBackend::seek(std::chrono::microseconds position) {
    auto self = shared_from_this();
    ensureUsable("seek");
    auto guard = co_await engineLock().acquire();
    ensureUsable("seek");
    const double seconds = static_cast<double>(position.count()) / 1e6;
    QStringList args;
    args << QString::fromLatin1("seek") << QString::number(seconds, 'f', 6) << QString::fromLatin1("absolute");
    const Reply r = co_await command(args);
    if (r.error < 0) throw PlayerError(QString::fromLatin1("seek: ") + errorText(r.error));
}

QCoro::Task<void> MpvBackend::setTrack(const char* property, const char* operation, TrackInfo track) {
    auto self = shared_from_this();
    ensureUsable(operation);
    auto guard = co_await engineLock().acquire();
    ensureUsable(operation);
    const QString prop = QString::fromLatin1(property);
    const Reply r = co_await setProperty(prop, track.id);
    if (r.error < 0) throw PlayerError(QString::fromLatin1("%1: %2").arg(QString::fromLatin1(operation), errorText(r.error)));
    if (prop == QLatin1String("vid")) _wantVideo = track.id;
    else if (prop == QLatin1String("aid")) _wantAudio = track.id;
    else _wantSub = track.id;
    recompute();
}

QCoro::Task<void> MpvBackend::setVideoTrack(TrackInfo track) { return setTrack("vid", "setVideoTrack", std::move(track)); }
QCoro::Task<void> MpvBackend::setAudioTrack(TrackInfo track) { return setTrack("aid", "setAudioTrack", std::move(track)); }
QCoro::Task<void> MpvBackend::setSubtitleTrack(TrackInfo track) { return setTrack("sid", "setSubtitleTrack", std::move(track)); }

QCoro::Task<void> MpvBackend::dispose() {
    auto self = shared_from_this();
    if (_disposeAsked) {
        co_await _disposal;
        co_return;
    }
    _disposeAsked = true;
    auto done = _disposal;
    // Operations asked before the dispose still run; those asked after it fail.
    auto guard = co_await engineLock().acquire();
    _disposed = true;
    // Nothing plays any more; the last snapshot stays readable otherwise.
    _snap.playing = false;
    _snap.buffering = false;
    // Render contexts go before the instance they render for.
    for (auto& [key, fn] : std::exchange(_beforeDestroy, {})) fn();
    failPending(QString::fromLatin1("player disposed"));
    _events.close();
    _videoSize.close();
    if (_mpv) {
        const auto& api = mpv_api::load();
        api.set_wakeup_callback(_mpv, nullptr, nullptr);
        mpv_handle* h = std::exchange(_mpv, nullptr);
        // Destroying waits for libmpv's threads: never on the UI thread.
        async::Promise<bool> destroyed;
        auto wake = _wake;
        auto destroy = api.terminate_destroy;
        std::thread([h, wake, destroy, destroyed] {
            destroy(h);
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [destroyed] { destroyed.set(true); }, Qt::QueuedConnection);
        }).detach();
        co_await destroyed;
    }
    done.complete();
}

// ---- events ----

void MpvBackend::drain() {
    _wake->queued.store(false);
    if (!_mpv) return;
    auto self = shared_from_this();  // a listener may drop the last owner meanwhile
    const auto& api = mpv_api::load();
    while (_mpv) {
        mpv_event* ev = api.wait_event(_mpv, 0);
        if (!ev || ev->event_id == MPV_EVENT_NONE) break;
        handleEvent(*ev);
    }
    if (!_mpv) return;
    // Read once the events at hand are all in: the engine tells one change in several
    // properties (a pause and its idle state, an end and its idle state), one event each.
    noteStuck();
    recompute();
}

void MpvBackend::handleEvent(const mpv_event& ev) {
    switch (ev.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* msg = static_cast<const mpv_event_log_message*>(ev.data);
        QString text = QString::fromUtf8(msg->text);
        while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
        media_log::write(QString::fromUtf8(msg->level), QString::fromUtf8(msg->prefix), text);
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* prop = static_cast<const mpv_event_property*>(ev.data);
        onProperty(QString::fromUtf8(prop->name), mpv_node_build::toVariant(prop->format, prop->data));
        break;
    }
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY:
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        if (ev.reply_userdata == 0) {
            if (ev.error < 0) note(QStringLiteral("property write failed: ") + errorText(ev.error));
            break;
        }
        auto it = _pending.find(ev.reply_userdata);
        if (it == _pending.end()) break;
        Reply reply{ev.error, {}, {}};
        if (ev.event_id == MPV_EVENT_GET_PROPERTY_REPLY && ev.error >= 0 && ev.data) {
            const auto* prop = static_cast<const mpv_event_property*>(ev.data);
            reply.text = mpv_node_build::toVariant(prop->format, prop->data).toString();
        } else if (ev.event_id == MPV_EVENT_COMMAND_REPLY && ev.error >= 0 && ev.data) {
            const auto* cmd = static_cast<const mpv_event_command*>(ev.data);
            reply.value = mpv_node_build::toVariant(MPV_FORMAT_NODE, const_cast<mpv_node*>(&cmd->result));
        }
        auto promise = it->second;
        _pending.erase(it);
        promise.set(std::move(reply));
        break;
    }
    case MPV_EVENT_START_FILE: {
        std::int64_t entry = -1;
        if (ev.data) entry = static_cast<const mpv_event_start_file*>(ev.data)->playlist_entry_id;
        if (_gated && (_expectedEntry < 0 || entry == _expectedEntry)) {
            _entryStarted = true;
            _currentEntry = entry;
            if (_expectedEntry < 0) _expectedEntry = entry;
            // What is left of the previous stream no longer applies.
            _observed.remove(QStringLiteral("time-pos"));
            _observed.remove(QStringLiteral("eof-reached"));
            _observed.remove(QStringLiteral("paused-for-cache"));
            _played = _stuck = _idleChanged = _ended = false;
        }
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        if (_gated && _entryStarted) {
            _gated = false;
            recompute();
        }
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(ev.data);
        if (!_gated) {
            _ended = true;
            _stuck = false;
        }
        if (!end || end->reason != MPV_END_FILE_REASON_ERROR) break;
        // Only a failure of the stream opened last counts; the previous stream's is stale.
        if (_expectedEntry >= 0 && end->playlist_entry_id != _expectedEntry) break;
        _events.error.add(errorText(end->error));
        break;
    }
    default:
        break;
    }
}

void MpvBackend::onProperty(const QString& name, const QVariant& value) {
    if (value.isValid()) _observed.insert(name, value);
    else _observed.remove(name);
    if (name == QLatin1String("core-idle")) _idleChanged = true;
    // A paused file moves only when it opens at a position or seeks: it may now stand at its end.
    if (name == QLatin1String("time-pos") && value.isValid() && !_gated && _observed.value(QStringLiteral("pause"), true).toBool())
        async::start(readEnd(), QStringLiteral("media"));
    if (name == QLatin1String("track-list")) {
        _snap.tracks = parseTracks(value);
    } else if (name == QLatin1String("video-params")) {
        const QVariantMap p = value.toMap();
        int w = p.value(QStringLiteral("dw")).toInt();
        int h = p.value(QStringLiteral("dh")).toInt();
        if (w <= 0 || h <= 0) {
            w = p.value(QStringLiteral("w")).toInt();
            h = p.value(QStringLiteral("h")).toInt();
        }
        _videoSize.add(w > 0 && h > 0 ? QSize(w, h) : QSize(0, 0));
    }
    recompute();
}

// The engine waits for the cache with "paused-for-cache" only once playback has restarted: a
// stream that stops coming while it restarts (after a seek, or after the timestamps of a live
// stream start over) leaves playback waiting without it. Playback that has run once since the
// file started and stops by itself while not paused, at no end and not stopped, is waiting all
// the same.
void MpvBackend::noteStuck() {
    const bool idleChanged = std::exchange(_idleChanged, false);
    if (_ended) return;
    const bool paused = _observed.value(QStringLiteral("pause"), true).toBool();
    const bool idle = _observed.value(QStringLiteral("core-idle"), true).toBool();
    // The idle state may also turn before the end is reported: a file with a length that
    // stands within half a second of it has come to its end, not to a wait.
    const milliseconds length = msOf(_observed.value(QStringLiteral("duration")));
    const bool atEnd = length > milliseconds(0) && msOf(_observed.value(QStringLiteral("time-pos"))) >= length - milliseconds(500);
    const bool ended = atEnd || _observed.value(QStringLiteral("eof-reached"), false).toBool() ||
                       _observed.value(QStringLiteral("idle-active"), true).toBool();
    if (!idle && !paused) _played = true;
    // Only a change of "core-idle" itself counts: right after a pause is taken back, the
    // engine's idle state is still the paused one until it reports otherwise.
    if (paused || !idle || ended) _stuck = false;
    else if (idleChanged && _played) _stuck = true;
}

void MpvBackend::recompute() {
    const bool paused = _observed.value(QStringLiteral("pause"), true).toBool();
    const bool idle = _observed.value(QStringLiteral("idle-active"), true).toBool();
    if (!_gated) {
        _snap.position = msOf(_observed.value(QStringLiteral("time-pos")));
        _snap.duration = msOf(_observed.value(QStringLiteral("duration")));
        _snap.completed = _observed.value(QStringLiteral("eof-reached"), false).toBool();
        _snap.buffering = _observed.value(QStringLiteral("paused-for-cache"), false).toBool() || _stuck;
    }
    // A file standing at its end is not paused by the engine, and does not play either.
    _snap.playing = !paused && !idle && !_snap.completed;
    _snap.track.video = pick(_wantVideo, _snap.tracks.video);
    _snap.track.audio = pick(_wantAudio, _snap.tracks.audio);
    _snap.track.subtitle = pick(_wantSub, _snap.tracks.subtitle);
    _snap.subtitleText = _observed.value(QStringLiteral("sub-text")).toString();

    if (_events.playing.closed()) return;
    _events.playing.add(_snap.playing);
    _events.completed.add(_snap.completed);
    _events.position.add(_snap.position);
    _events.duration.add(_snap.duration);
    _events.buffering.add(_snap.buffering);
    _events.tracks.add(_snap.tracks);
    _events.track.add(_snap.track);
    _events.subtitle.add(_snap.subtitleText);
}
