#pragma once
// Small value types of the playback settings: the video mode (whether the program's tuning
// applies) and the video fit (how the picture fills the screen). Stored by their names.
#include <QString>
#include <optional>

// auto: the program's tuning applies; compat: the media engine's own defaults.
enum class VideoMode { auto_, compat };

// original: the whole picture, ratio kept; zoom: the area filled, ratio kept, edges cut off;
// stretch: the area filled, ratio not kept.
enum class VideoFit { original, zoom, stretch };

QString name(VideoMode mode);
QString name(VideoFit fit);

namespace video_fit {

// The value of a stored name; none for any other text (callers apply their default).
std::optional<VideoMode> videoModeFromName(const QString& text);
std::optional<VideoFit> videoFitFromName(const QString& text);

// The fit after this one, wrapping from the last to the first.
VideoFit nextFit(VideoFit fit);

}  // namespace video_fit
