#include "core/catalog/playback_tuning.h"

#include <cmath>

PlaybackTuning PlaybackTuning::of(bool android, bool live, VideoMode mode) {
    PlaybackTuning t;
    if (mode == VideoMode::compat) return t;
    std::vector<std::pair<QString, QString>> liveOptions;
    if (live) {
        liveOptions.emplace_back(QStringLiteral("demuxer-lavf-analyzeduration"), QStringLiteral("1.5"));
        liveOptions.emplace_back(QStringLiteral("demuxer-max-back-bytes"), QStringLiteral("8388608"));
    }
    if (!android) {
        t.options = std::move(liveOptions);
        return t;
    }
    t.vo = QStringLiteral("gpu");
    t.hwdec = QStringLiteral("mediacodec,mediacodec-copy");
    auto add = [&t](const char* k, const QString& v) { t.options.emplace_back(QLatin1String(k), v); };
    for (const char* k : {"scale", "dscale", "cscale"}) add(k, QStringLiteral("bilinear"));
    for (const char* k : {"dither-depth", "correct-downscaling", "linear-downscaling", "sigmoid-upscaling", "deband",
                          "hdr-compute-peak", "cache-on-disk"})
        add(k, QStringLiteral("no"));
    add("ao", QStringLiteral("audiotrack,opensles"));
    if (!live) add("network-timeout", QStringLiteral("15"));
    add("stream-lavf-o", live ? QStringLiteral("reconnect=1,reconnect_streamed=1,reconnect_delay_max=2")
                              : QStringLiteral("reconnect=1,reconnect_delay_max=4"));
    add("vd-lavc-skiploopfilter", QStringLiteral("nonref"));
    for (auto& o : liveOptions) t.options.push_back(std::move(o));
    return t;
}

namespace playback_tuning {

std::optional<QString> slowReport(const SlowFigures& f) {
    if (f.hwdec.isEmpty()) return std::nullopt;
    const double frames = std::isfinite(f.fps) ? f.fps * 30.0 : 0.0;
    const qint64 expected = std::llround(frames);  // halves away from zero
    const qint64 drops = qint64(f.decoderDrops) + qint64(f.outputDrops);
    if (f.hwdec != QLatin1String("no") && (expected < 1 || expected >= drops * 20)) return std::nullopt;
    QString line = QStringLiteral("slow hwdec=") + f.hwdec + QStringLiteral(" drops=") + QString::number(drops) + u'/' +
                   QString::number(expected);
    if (!f.format.isEmpty()) line += u' ' + f.format;
    if (f.width > 0 && f.height > 0) line += u' ' + QString::number(f.width) + u'x' + QString::number(f.height);
    return line;
}

}  // namespace playback_tuning
