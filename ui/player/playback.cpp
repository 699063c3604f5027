/*
 * Makes players, describes the tuning they need, applies it and reports slow playback. A new
 * player comes from the replaceable function held by factory(), or from the default constructor
 * when none is set. Its tuning then takes two ways: tunedController puts the driver and decoder
 * choice into the video output, while applyMpv writes the remaining options one by one to an mpv
 * back end. slowCheck picks a reader by back end, and both readers turn failed or unusable figures
 * into an empty answer or a zero.
 */
#include "ui/player/playback.h"

#include "platform/media/mpv_backend.h"
#include "ui/player/native_player.h"

#include <QMap>
#include <cmath>

namespace playback {
namespace {

detail::PlayerFactory& factory() {
    static detail::PlayerFactory f;
    return f;
}

// Goes through double so that fractional and textual numbers work too: 12.9 and "12.9" both give
// 12. Invalid, null, unparseable and non-finite values give 0.
int integerOf(const QVariant& v) {
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!v.isValid() || v.isNull() || !ok || !std::isfinite(d)) return 0;
    return static_cast<int>(std::trunc(d));
}

// A missing, unparseable or non-finite value becomes 0, which mpvSlowCheck treats as an unknown
// frame rate.
double realOf(const std::map<QString, QString>& values, const char* key) {
    auto it = values.find(QLatin1String(key));
    if (it == values.end()) return 0;
    bool ok = false;
    const double d = it->second.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

int intOf(const std::map<QString, QString>& values, const char* key) {
    auto it = values.find(QLatin1String(key));
    if (it == values.end()) return 0;
    bool ok = false;
    const int n = it->second.trimmed().toInt(&ok);
    return ok ? n : 0;
}

QCoro::Task<std::optional<QString>> nativeSlowCheck(std::shared_ptr<AndroidMediaPlayer> native) {
    std::optional<QVariantMap> m;
    try {
        m = co_await native->metrics();
    } catch (...) {
        co_return std::nullopt;
    }
    if (!m) co_return std::nullopt;
    const int rendered = integerOf(m->value(QStringLiteral("rendered")));
    const int dropped = integerOf(m->value(QStringLiteral("dropped")));
    const int total = rendered + dropped;
    // Reports only when more than one frame in twenty was dropped: 5 of 100 gives 100 <= 100 and
    // stays silent, 6 of 100 gives 120 and is reported. The first test also covers a player that
    // has no frames yet.
    if (total <= 0 || dropped * 20 <= total) co_return std::nullopt;
    co_return QStringLiteral("slow media3 drops=%1/%2 %3x%4")
        .arg(dropped)
        .arg(total)
        .arg(m->value(QStringLiteral("width")).toString(), m->value(QStringLiteral("height")).toString());
}

QCoro::Task<std::optional<QString>> mpvSlowCheck(std::shared_ptr<MediaPlayer> player) {
    MpvBackend* mpv = player->mpv();
    std::map<QString, QString> values;
    const char* const names[] = {"hwdec-current", "frame-drop-count", "decoder-frame-drop-count", "container-fps",
                                 "estimated-vf-fps", "video-format",  "video-params/w",           "video-params/h"};
    for (const char* name : names) {
        const QString key = QString::fromLatin1(name);
        // The try block sits inside the loop so that one unreadable property does not cost the
        // others.
        try {
            values[key] = co_await mpv->getMpvProperty(key);
        } catch (...) {
            // a failing read leaves the property out
        }
    }
    auto hw = values.find(QStringLiteral("hwdec-current"));
    // Without a decoder name there is nothing to report on, so the remaining figures are not
    // evaluated.
    if (hw == values.end() || hw->second.isEmpty()) co_return std::nullopt;
    double fps = realOf(values, "container-fps");
    // The estimated rate stands in when the container gives none, since realOf returns 0 for both
    // a missing and a bad value.
    if (!(fps > 0)) fps = realOf(values, "estimated-vf-fps");
    playback_tuning::SlowFigures f;
    f.hwdec = hw->second;
    f.fps = fps;
    f.outputDrops = intOf(values, "frame-drop-count");
    f.decoderDrops = intOf(values, "decoder-frame-drop-count");
    f.width = intOf(values, "video-params/w");
    f.height = intOf(values, "video-params/h");
    auto format = values.find(QStringLiteral("video-format"));
    f.format = format == values.end() ? QString() : format->second;
    co_return playback_tuning::slowReport(f);
}

}  // namespace

void detail::setPlayerFactory(PlayerFactory f) { factory() = std::move(f); }

std::shared_ptr<MediaPlayer> newPlayer() {
    // An empty std::function tests false, so a null factory falls through to the default player.
    if (auto& f = factory()) return f();
    return std::make_shared<MediaPlayer>();
}

std::shared_ptr<MediaPlayer> newLivePlayer(VideoMode) { return newPlayer(); }

PlaybackTuning tuningFor(VideoMode mode, bool live) { return PlaybackTuning::of(false, live, mode); }

QCoro::Task<void> applyMpv(std::shared_ptr<MediaPlayer> player, PlaybackTuning tuning) {
    MpvBackend* mpv = player->mpv();
    if (!mpv) co_return;
    // The player and the tuning are taken by value, so both live in the coroutine while it is
    // suspended between options.
    for (const auto& [name, value] : tuning.options) {
        try {
            co_await mpv->setMpvProperty(name, value);
        } catch (...) {
            // a failing option is skipped
        }
    }
}

std::shared_ptr<VideoOutput> tunedController(const std::shared_ptr<MediaPlayer>& player, const PlaybackTuning& tuning) {
    VideoOutputConfig config;
    config.vo = tuning.vo;
    config.hwdec = tuning.hwdec;
    config.scale = 1.0;
    config.hardwareAcceleration = true;
    return VideoOutput::create(player, config);
}

QCoro::Task<std::optional<QString>> slowCheck(std::shared_ptr<MediaPlayer> player) {
    if (auto native = std::dynamic_pointer_cast<AndroidMediaPlayer>(player->backend())) co_return co_await nativeSlowCheck(native);
    if (player->mpv()) co_return co_await mpvSlowCheck(player);
    co_return std::nullopt;
}

}  // namespace playback
