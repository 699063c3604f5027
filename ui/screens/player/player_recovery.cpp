// The player screen's failure side: when an open counts as started, engine errors, the open
// time-out, stalls with their automatic reopen, the stream route change, the screen-limit
// probe and the error layer with Try again and Back.
#include "core/panel/app_log.h"
#include "core/panel/device.h"
#include "platform/async/async.h"
#include "platform/ui/ui.h"
#include "ui/kit/error_texts.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/v2_button.h"
#include "ui/player/status_probe.h"
#include "ui/screens/player/player_screen.h"

using namespace std::chrono_literals;

namespace player_screen::detail {

// Called when an open has really started: from the position listener, or from _adoptWarm for a
// warm player. Setting ready turns later trouble into a stall instead of a failed open, and lets
// _saveNow store progress.
void PlayerScreenState::_markReady() {
    ready = true;
    // The engine reports buffering only when it changes: one that never buffered says nothing.
    setState([&] { buffering = _p->state().buffering; });
    reopening = false;
    openTimeout.cancel();
    slowCheckTimer.cancel();
    const int seq = openSeq.current();
    // An open at or past the end reports the end with its first position, in either order on a
    // busy program: an end that came before the start is taken up once that batch is read.
    if (_p->state().completed) async::start(_endedBeforeStart(seq), QStringLiteral("player"));
    // Looks once, 30 s after the start. The captured seq drops the answer when another open has
    // begun meanwhile.
    slowCheckTimer.start(30s, [this, seq] {
        async::launch(
            [this, seq, self = keepAlive(), player = _p]() -> QCoro::Task<void> {
                auto checking = playback::slowCheck(player);
                const std::optional<QString> line = co_await checking;
                if (line && mounted() && openSeq.holds(seq) && !errorShown()) logPlayer(*line);
            },
            QStringLiteral("player"));
    });
}

// The completed listener ignores an end that arrives while ready is false, so nothing else would
// act on it. The number and the flags are checked again after the wait, because a new open, a
// failure or leaving may have come in that turn.
QCoro::Task<void> PlayerScreenState::_endedBeforeStart(int seq) {
    auto self = keepAlive();
    co_await Clock::delay(0ms);  // the rest of the batch (the duration) lands first
    if (!mounted() || !openSeq.holds(seq) || !ready || leaving || errorShown() || failing) co_return;
    if (_p->state().completed) _finished();
}

// Allows two automatic reopens in a row (reopens 0 and 1 pass, 2 does not). The count returns to 0
// after 30 s without buffering or by _retry. Without a lastGood there is no place to resume from.
bool PlayerScreenState::_canReopen() const { return reopens < 2 && lastGood > 0ms && !background; }

// Runs when the 20 s stall timer ends. The wait may have ended or turned into a failure by then,
// so the state is checked first.
void PlayerScreenState::_onStall() {
    if (!mounted() || !buffering || errorShown() || failing) return;
    if (!_canReopen()) {
        _fail(QStringLiteral("stall"));
        return;
    }
    async::start(_stallCheck(openSeq.current()), QStringLiteral("player"));
}

QCoro::Task<void> PlayerScreenState::_stallCheck(int seq) {
    auto self = keepAlive();
    auto asking = PlatformInfo::online();
    const std::optional<bool> online = co_await asking;
    // Buffering that ended during the question means the stream recovered by itself, and reopening
    // would only interrupt it.
    if (!mounted() || !openSeq.holds(seq) || errorShown() || failing || !buffering) co_return;
    // Only a definite "offline" fails here. An unknown answer (nullopt) does not equal false and
    // leads to a reopen.
    if (online == false) _fail(QStringLiteral("stall"));
    else _reopen();
}

void PlayerScreenState::_reopen() {
    // With a length of 60:00, a last good position of 59:40 leaves 20 s and is reopened, while
    // 59:50 leaves 10 s and counts as the end. A duration of 0 is not known yet, so it is reopened
    // too.
    if (duration == 0ms || duration - lastGood >= 15s) {
        ++reopens;
        // Tells _fail that the coming open is an automatic one. _open leaves this flag and the
        // count alone, so both outlive the reset it does.
        reopening = true;
        logPlayer(QStringLiteral("stall: reopen %1").arg(reopens));
        if (mounted())
            _toast(kit::tr(QStringLiteral("net_retry"), {{QStringLiteral("n"), reopens}}), kit::tr(QStringLiteral("vod_stall")));
        async::start(_open(lastGood.count()), QStringLiteral("player"));
    } else {
        _finished();  // so close to the end the item counts as watched
    }
}

// The one way into a failure. The failing flag stays set until the next _open, so an error, a
// time-out and a stall arriving together give one result.
void PlayerScreenState::_fail(QString reason) {
    if (failing || errorShown() || !mounted()) return;
    // Traced: the first stall makes reopens 1; if that open does not start, this branch makes it
    // 2; if that one does not start either, _canReopen refuses and the error layer follows.
    if (reopening && !ready && _canReopen()) {
        _reopen();  // a reopen that fails to start spends the next attempt
        return;
    }
    reopening = false;
    failing = true;
    openTimers.stop();
    async::start(_p->stop(), QStringLiteral("player"));
    const int seq = openSeq.current();
    // Asked at most once per open, since _open clears limitAsked, and only for an open that never
    // started.
    if (!ready && !limitAsked && req().kind != QLatin1String("catchup")) {
        limitAsked = true;
        // The lambda captures nothing and takes its values as parameters: a coroutine keeps its
        // parameters in its own frame, while captures would die with the temporary lambda.
        limitProbe = app_session::detail::share(
            [](std::shared_ptr<ui::StateBase> self, int seq, QString url) -> QCoro::Task<bool> {
                auto probing = static_cast<PlayerScreenState*>(self.get())->_askLimit(seq, url);
                co_await probing;
                co_return true;
            }(keepAlive(), seq, req().url),
            false, QStringLiteral("player"));
    }
    async::start(_failOn(reason, seq), QStringLiteral("player"));
}

// Decides what a failure becomes: a new open at another address, or the error layer. After each
// wait the open number is checked, so an answer for an older open changes nothing.
QCoro::Task<void> PlayerScreenState::_failOn(QString reason, int seq) {
    auto self = keepAlive();
    auto asking = PlatformInfo::online();
    const std::optional<bool> online = co_await asking;
    if (!mounted() || !openSeq.holds(seq) || errorShown()) co_return;
    if (limitProbe) {
        auto probe = limitProbe;
        // Waits at most 2 s for the probe. If it answers later, _askLimit changes the texts of the
        // error layer already shown.
        auto waiting = app_session::detail::within(probe->wait(), 2s, false, nullptr);
        co_await waiting;
    }
    if (!mounted() || !openSeq.holds(seq) || errorShown()) co_return;

    // Another address is asked for only when the stream never started, the device is not known to
    // be offline and the screen limit is not the cause.
    if (!ready && online != false && !routeChange.spent() && !limitHit) {
        routeChange.spend(seq);
        setState([&] { buffering = true; });
        std::optional<QString> changed;
        if (appSession) {
            auto session = appSession;
            auto asked = RouteOnce::ask(session->streamRoute(req().url));
            changed = co_await asked;
        }
        routeChange.answered(seq);
        if (!mounted() || !openSeq.holds(seq) || errorShown()) co_return;
        // limitHit is read again because a slow probe may have finished while the route was being
        // asked for.
        if (changed && !limitHit) {
            // Kept in _req, so later reopens and _retry use the new address as well.
            _req = _withUrl(req(), *changed);
            async::start(_open(lastGood > 0ms ? lastGood.count() : openStartMs), QStringLiteral("player"));
            co_return;
        }
    }

    logPlayer(app_log::playErrorLog(lastError, online, limitHit ? QStringLiteral("screens_limit") : reason));
    setState([&] {
        errorTitle = limitHit ? kit::tr(QStringLiteral("screens_limit")) : kit::playErrorTitle(false, online);
        errorHint = limitHit ? std::nullopt : kit::playErrorHint(online);
        buffering = false;
        osdVisible = true;
    });
    // The Retry button exists only once the error layer has been built, so the focus has to wait
    // for that frame.
    afterFrameWhileMounted([this] { retryFocus.requestFocus(); });
}

// Only status 403 counts as the screen limit. If the error layer is not up yet, setting limitHit
// is enough, because _failOn reads it when choosing the texts.
QCoro::Task<void> PlayerScreenState::_askLimit(int seq, QString url) {
    auto self = keepAlive();
    auto probing = status_probe::statusOf(std::move(url));
    const StreamStatus status = co_await probing;
    if (!mounted() || !openSeq.holds(seq) || status.status != 403) co_return;
    limitHit = true;
    if (errorShown())
        setState([&] {
            errorTitle = kit::tr(QStringLiteral("screens_limit"));
            errorHint.reset();
        });
}

void PlayerScreenState::_retry() {
    reopens = 0;
    // _open sets position to 0, so after an open that never started the last good position is
    // used. Example: a stall at 12:00 followed by two failed reopens leaves position 0 and
    // lastGood 12:00, and the retry starts at 12:00.
    const milliseconds at = position.value() > 0ms ? position.value() : lastGood;
    async::start(_open(at.count()), QStringLiteral("player"));
}

ui::ViewPtr PlayerScreenState::_errorView() {
    ui::Views lines{ui::Text{.key = ui::Key(QStringLiteral("player-error-title")),
                             .text = errorTitle.value_or(QString()),
                             .style = kit::t(40, {.height = 1.2, .w = 800}),
                             .align = ui::TextAlign::center},
                    ui::SizedBox{.height = 14},
                    ui::Text{.text = req().title, .style = kit::t(26, {.color = C::muted}), .align = ui::TextAlign::center}};
    if (errorHint) {
        lines.push_back(ui::SizedBox{.height = 18});
        lines.push_back(ui::ConstrainedBox{
            .constraints = {.maxWidth = 1100},
            .child = ui::Text{.key = ui::Key(QStringLiteral("player-error-hint")),
                              .text = *errorHint,
                              .style = kit::t(24, {.color = C::muted, .height = 1.4, .w = 600}),
                              .align = ui::TextAlign::center}});
    }
    lines.push_back(ui::SizedBox{.height = 40});
    lines.push_back(ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                            .gap = 20,
                            .children = {V2Button{.key = ui::Key(QStringLiteral("player-retry")),
                                                  .label = kit::tr(QStringLiteral("retry")),
                                                  .icon = QStringLiteral("refresh"),
                                                  .onTap = [this] { _retry(); },
                                                  .primary = true,
                                                  .focusNode = &retryFocus},
                                         V2Button{.key = ui::Key(QStringLiteral("player-error-back")),
                                                  .label = kit::tr(QStringLiteral("fl_back")),
                                                  .onTap = [this] { _leave(); }}}});
    // On black: the engine may still hold the last picture of the stream that failed.
    return ui::Container{.decoration = ui::BoxDecoration{.color = QColor(Qt::black)},
                         .alignment = ui::Alignment::center(),
                         .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min, .children = std::move(lines)}};
}

}  // namespace player_screen::detail
