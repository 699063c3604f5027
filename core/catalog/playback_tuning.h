#pragma once
// Media engine settings by device class, live or film, and video mode; and the one-line
// diagnosis of slow playback.
#include "core/catalog/video_fit.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

struct PlaybackTuning {
    std::optional<QString> vo;     // video output driver; none keeps the default
    std::optional<QString> hwdec;  // hardware decoding; none keeps the default
    std::vector<std::pair<QString, QString>> options;  // engine option -> value, applied in order

    // compat: nothing. Otherwise live streams get a short probe and an 8 MiB back buffer; on
    // Android also the gpu output, mediacodec decoding and the light scaler settings.
    static PlaybackTuning of(bool android, bool live, VideoMode mode);

    bool operator==(const PlaybackTuning&) const = default;
};

namespace playback_tuning {

// The figures of a slow-playback check, named so that none can be passed in another's place.
struct SlowFigures {
    QString format;        // video format ("" when unknown)
    int decoderDrops = 0;  // frames the decoder dropped
    int outputDrops = 0;   // frames the output dropped
    int height = 0;
    QString hwdec;         // hardware decoder in use; "no" = software decoding, "" = unknown
    int width = 0;
    double fps = 0;
};

// "slow hwdec=… drops=N/E[ format][ WxH]" or none. E is the frames of 30 s; software decoding
// is always reported, hardware decoding only when more than 5 % of the frames dropped.
std::optional<QString> slowReport(const SlowFigures& figures);

}  // namespace playback_tuning
