/*
 * Turns focus on a play button into a delayed warm-up and its later release. focus() starts the
 * debounce timer, whose firing records lastKey and calls send; blur() starts the linger timer,
 * which ends in cancel() and drop. The default send and drop go to the Android player or to
 * VodWarm, depending on the gate.
 */
#include "ui/player/vod_preload.h"

#include "platform/async/async.h"
#include "ui/player/native_player.h"
#include "ui/player/vod_warm.h"

namespace vod_preload {

bool vodPreloadOn(VideoMode) { return true; }

Gate& vodPreloadGate() {
    static Gate gate = &vodPreloadOn;
    return gate;
}

}  // namespace vod_preload

VodPreload::VodPreload(std::function<bool()> enabledFn, std::function<VideoMode()> mode, std::function<void(QString)> onError)
    : enabled(std::move(enabledFn)), _mode(std::move(mode)), _onError(std::move(onError)) {
    // The lambda holds this, which is one reason the object must not be copied.
    send = [this](QString url, qint64 posMs) { _defaultSend(url, posMs); };
    drop = [] { _defaultDrop(); };
}

void VodPreload::focus(const QString& url, qint64 posMs) {
    lingerTimer.cancel();  // coming back keeps what was sent
    if (url.isEmpty() || !enabled || !enabled()) return;
    // The position is part of the key, so the same address at another start point is a new
    // warm-up.
    const QString key = QString::number(posMs) + QLatin1Char('@') + url;
    if (lastKey == key) return;  // the same warm-up is held or under way
    debounceTimer.start(delay, [this, key, url, posMs] {
        // Set only when the delay has run out, so lastKey means something was sent and needs a
        // drop.
        lastKey = key;
        send(url, posMs);
    });
}

void VodPreload::blur() {
    debounceTimer.cancel();  // nothing is sent for a shorter focus
    if (!lastKey) return;
    lingerTimer.start(linger, [this] { cancel(); });
}

void VodPreload::cancel() {
    debounceTimer.cancel();
    lingerTimer.cancel();
    if (lastKey) {
        lastKey.reset();
        drop();
    }
}

void VodPreload::_defaultSend(const QString& url, qint64 posMs) {
    if (_native()) {
        async::start(AndroidMediaPlayer::preload(url, posMs), QStringLiteral("preload"));
        return;
    }
    async::start(VodWarm::preload(url, posMs, _mode ? _mode() : VideoMode::auto_, _onError), QStringLiteral("preload"));
}

void VodPreload::_defaultDrop() {
    if (_native()) {
        async::start(AndroidMediaPlayer::cancelPreload(), QStringLiteral("preload"));
        return;
    }
    async::start(VodWarm::drop(), QStringLiteral("preload"));
}

bool VodPreload::_native() {
    const auto& gate = vod_preload::vodPreloadGate();
    // target() yields null when the gate holds anything but a plain function of this signature, so
    // only the untouched default selects the VodWarm path.
    auto* fn = gate.target<bool (*)(VideoMode)>();
    return !(fn && *fn == &vod_preload::vodPreloadOn);
}
