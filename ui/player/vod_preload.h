#pragma once
// The warm-up trigger of a details screen: 1500 ms of focus on the play buttons sends the
// warm-up; it is kept 15 s after the focus leaves and dropped when the screen closes.
#include "core/catalog/video_fit.h"
#include "platform/clock/clock.h"

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace vod_preload {
// Whether a native player should preload for a video mode. Its default, vodPreloadOn, answers
// true for every mode and keeps the warm film player path; it is never replaced here.
bool vodPreloadOn(VideoMode mode);
using Gate = std::function<bool(VideoMode)>;
Gate& vodPreloadGate();
}  // namespace vod_preload

class VodPreload {
public:
    VodPreload(std::function<bool()> enabled, std::function<VideoMode()> mode, std::function<void(QString)> onError);
    VodPreload(const VodPreload&) = delete;
    VodPreload& operator=(const VodPreload&) = delete;

    void focus(const QString& url, qint64 posMs);
    void blur();
    void cancel();

    std::function<bool()> enabled;
    std::chrono::milliseconds delay{1500};
    std::chrono::milliseconds linger{15'000};
    std::function<void(QString, qint64)> send;
    std::function<void()> drop;
    Timer debounceTimer;
    Timer lingerTimer;
    std::optional<QString> lastKey;

    void _defaultSend(const QString& url, qint64 posMs);
    static void _defaultDrop();
    static bool _native();

private:
    std::function<VideoMode()> _mode;
    std::function<void(QString)> _onError;
};
