/*
 * Keeps one opened, paused player ready and hands it over on request. preload() discards the held
 * player, publishes a new WarmVod in current and opens it; take() removes it from current if
 * address and mode match. The generation counter stops a preload that was overtaken before it made
 * its player, and the disposed flag stops one overtaken later. Whoever waits on ready is released
 * by either a finished open or a disposal.
 */
#include "ui/player/vod_warm.h"

#include "platform/async/async.h"
#include "platform/media/player_backend.h"
#include "ui/player/android_channel.h"
#include "ui/player/playback.h"

#include <cxxabi.h>
#include <cstdlib>
#include <exception>
#include <typeinfo>

using namespace std::chrono_literals;

namespace {

QString demangled(const char* name) {
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // Falls back to the raw name when demangling fails. The text is copied into out before the
    // buffer, which the caller owns, is freed; freeing null is harmless.
    QString out = QString::fromLatin1(status == 0 && d ? d : name);
    std::free(d);
    return out;
}

// "<type name>: <text>" of a failure.
std::pair<QString, QString> describe(std::exception_ptr error) {
    try {
        // Rethrowing lets the handlers sort the failure by type; the first match wins, so the
        // general ones come last.
        std::rethrow_exception(error);
    } catch (const PlayerError& e) {
        return {e.typeName(), e.text()};
    } catch (const android_channel::ChannelError& e) {
        return {QStringLiteral("ChannelError"), QString::fromUtf8(e.what())};
    } catch (const std::exception& e) {
        return {demangled(typeid(e).name()), QString::fromUtf8(e.what())};
    } catch (...) {
        return {QStringLiteral("Error"), QStringLiteral("unknown failure")};
    }
}

QCoro::Task<void> disposeQuietly(std::shared_ptr<MediaPlayer> player) {
    try {
        co_await player->dispose();
    } catch (...) {
    }
}

}  // namespace

QCoro::Task<void> WarmVod::_dispose() {
    if (disposed) co_return;
    // Set before the first suspension, so a second call returns at once and a running preload sees
    // it. Completing ready with false then releases waiters, and changes nothing if the open had
    // already completed it.
    disposed = true;
    capTimer.cancel();
    ready.complete(false);
    auto p = player;
    auto c = controller;
    try {
        co_await p->dispose();
    } catch (...) {
        // failures of disposing a player are ignored
    }
    if (c) c->dispose();
}

QCoro::Task<void> VodWarm::_discard() {
    // current is emptied before anything is awaited, so take() cannot hand out a player being
    // disposed. The local held keeps the WarmVod alive while its _dispose runs.
    auto held = std::exchange(current, nullptr);
    if (held) co_await held->_dispose();
}

QCoro::Task<void> VodWarm::drop() {
    // Makes a preload still waiting in its own _discard give up when it resumes.
    ++generation;
    co_await _discard();
}

std::shared_ptr<WarmVod> VodWarm::take(const QString& url, VideoMode mode) {
    if (current && !current->disposed && current->url == url && current->mode == mode) {
        // The generation stays as it is, so an open under way goes on for the new owner. The 90 s
        // limit ends here, as the taker now decides the lifetime.
        auto warm = std::exchange(current, nullptr);
        warm->capTimer.cancel();
        return warm;  // may still be opening: the taker waits for ready
    }
    if (current) async::start(drop(), QStringLiteral("warm player"));
    return nullptr;
}

QCoro::Task<void> VodWarm::preload(QString url, qint64 startMs, VideoMode mode, std::function<void(QString)> onError) {
    // If one preload gets 5 and another gets 6 while the first is discarding, the first resumes,
    // finds 6 and returns without making a player.
    const int gen = ++generation;
    co_await _discard();
    if (generation != gen) co_return;  // a newer preload or a drop came meanwhile

    std::shared_ptr<MediaPlayer> player;
    std::shared_ptr<WarmVod> warm;
    std::exception_ptr failure;
    try {
        player = playback::newLivePlayer(mode);
        const PlaybackTuning tuning = playback::tuningFor(mode, false);
        auto controller = playback::tunedController(player, tuning);
        warm = std::make_shared<WarmVod>();
        warm->player = player;
        warm->controller = controller;
        warm->url = url;
        warm->startMs = startMs;
        warm->mode = mode;
        // Published before the open, so take() can hand over a player that is still opening.
        current = warm;
        // The timer is a member of the WarmVod, so a strong capture would keep the object alive
        // through itself.
        std::weak_ptr<WarmVod> weak = warm;
        warm->capTimer.start(cap, [weak] {
            auto w = weak.lock();
            if (w && current == w) async::start(_discard(), QStringLiteral("warm player"));
        });
        co_await playback::applyMpv(player, tuning);
        co_await Clock::delay(0ms);  // one asynchronous turn
        // A drop, a newer preload or the time limit may have disposed the player while the options
        // were written; opening it now would be wrong.
        if (warm->disposed) co_return;
        MediaSource source;
        source.url = url;
        if (startMs >= 1) source.start = std::chrono::milliseconds(startMs);
        co_await player->open(source, false);
        if (!warm->disposed) warm->ready.complete(true);
    } catch (...) {
        // Kept for later because co_await is not allowed inside a catch handler, and the clean-up
        // below must await.
        failure = std::current_exception();
    }
    if (!failure) co_return;

    const auto [type, text] = describe(failure);
    try {
        if (onError) onError(QStringLiteral("preload failed ") + type + QStringLiteral(": ") + text.left(120));
    } catch (...) {
        // an error thrown by onError is ignored
    }
    // Without a WarmVod the failure came before publishing, so only a bare player may need
    // disposal. Otherwise current is cleared only if it still holds this one, and _dispose
    // completes ready with false for a taker that waits.
    if (!warm) {
        if (player) co_await disposeQuietly(player);
    } else {
        if (current == warm) current = nullptr;
        co_await warm->_dispose();
    }
}
