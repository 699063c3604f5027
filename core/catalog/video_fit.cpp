#include "core/catalog/video_fit.h"

QString name(VideoMode mode) {
    switch (mode) {
    case VideoMode::auto_: return QStringLiteral("auto");
    case VideoMode::compat: return QStringLiteral("compat");
    }
    return QStringLiteral("auto");
}

QString name(VideoFit fit) {
    switch (fit) {
    case VideoFit::original: return QStringLiteral("original");
    case VideoFit::zoom: return QStringLiteral("zoom");
    case VideoFit::stretch: return QStringLiteral("stretch");
    }
    return QStringLiteral("original");
}

namespace video_fit {

std::optional<VideoMode> videoModeFromName(const QString& text) {
    for (auto m : {VideoMode::auto_, VideoMode::compat})
        if (name(m) == text) return m;
    return std::nullopt;
}

std::optional<VideoFit> videoFitFromName(const QString& text) {
    for (auto f : {VideoFit::original, VideoFit::zoom, VideoFit::stretch})
        if (name(f) == text) return f;
    return std::nullopt;
}

VideoFit nextFit(VideoFit fit) {
    switch (fit) {
    case VideoFit::original: return VideoFit::zoom;
    case VideoFit::zoom: return VideoFit::stretch;
    case VideoFit::stretch: return VideoFit::original;
    }
    return VideoFit::original;
}

}  // namespace video_fit
