// The player screen's frame: creation and disposal, the lifecycle, the resume question,
// opening (or adopting the warm player), saving progress and the flow to the next episode.
#include "ui/screens/player/player_screen.h"

#include "core/panel/app_log.h"
#include "platform/async/async.h"
#include "platform/ui/route.h"
#include "platform/ui/ui.h"
#include "ui/kit/after_frame.h"
#include "ui/kit/date_text.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/v2_bar.h"
#include "ui/kit/video_screens.h"
#include "ui/screens/player/player_controls.h"
#include "ui/shell/session_scope.h"

using namespace std::chrono_literals;

namespace player_screen::detail {
namespace {

// Waits for a history or mark write and logs its failure; nothing else happens.
QCoro::Task<void> loggedWrite(QCoro::Task<bool> write, std::shared_ptr<AppSession> session) {
    // Stays empty on success. A write that returns false and one that throws both end as text
    // here, so no exception leaves this task, which nobody waits for.
    QString failure;
    try {
        if (!co_await std::move(write)) failure = QStringLiteral("the store refused the write");
    } catch (...) {
        failure = async::describeCurrentException();
    }
    if (!failure.isEmpty())
        session->log.add(QStringLiteral("player_error"), QStringLiteral("history_save: ") + failure, std::nullopt,
                         QStringLiteral("player"));
}

// Starts the write without waiting for it. The task holds the session, so a failure can still be
// logged after the page is gone.
void write(QCoro::Task<bool>&& task, const std::shared_ptr<AppSession>& session) {
    async::start(loggedWrite(std::move(task), session), QStringLiteral("player"));
}

}  // namespace

milliseconds clampTarget(milliseconds target, milliseconds duration) {
    // A programme under 2 s long has no room before its last 2 s: the target is its start.
    const milliseconds upper = std::max(duration - 2s, milliseconds(0));
    // With a length of 60:00, a target of 59:59 becomes 59:58 and a negative one becomes 0. An
    // unknown length of 0 gives an upper bound of 0, never below the lower bound, which std::clamp
    // requires.
    return std::clamp(target, milliseconds(0), upper);
}

PlayRequest PlayerScreenState::_withUrl(const PlayRequest& request, const QString& url) {
    PlayRequest copy = request;
    copy.url = url;
    return copy;
}

// ---- lazy fields

const PlayRequest& PlayerScreenState::req() {
    // Starts as the request of the view. Afterwards _req is the current item: _goNext replaces it
    // with the next episode and _failOn with a changed address.
    if (!_req) _req = view().request;
    return *_req;
}

// Makes the player on the first call and returns the same one afterwards. onCreate calls it before
// anything else needs the player, which is why other methods use _p directly.
std::shared_ptr<MediaPlayer> PlayerScreenState::p() {
    if (_p) return _p;
    const VideoMode mode = appSession ? appSession->prefs->videoMode() : VideoMode::auto_;
    if (!_warmTaken) {
        _warmTaken = true;
        _warm = VodWarm::take(req().url, mode);
    }
    _tune = playback::tuningFor(mode, false);
    if (_warm) {
        _p = _warm->player;
        // An already answered result, so the wait for tuning in _open passes at once.
        _tuned = std::make_shared<app_session::detail::Shared<bool>>();
        _tuned->set(true);  // the warm player was tuned when it was made
    } else {
        _p = playback::newLivePlayer(mode);
        // Tuning starts here and runs on its own. _open waits for it before opening a source, so
        // the first stream already plays with these settings.
        _tuned = app_session::detail::share(
            [](std::shared_ptr<MediaPlayer> player, PlaybackTuning tune) -> QCoro::Task<bool> {
                co_await playback::applyMpv(player, tune);
                co_return true;
            }(_p, *_tune),
            false, QStringLiteral("player"));
    }
    return _p;
}

// _vc has three states: unset means not asked for yet, a held null means a player without mpv and
// so without an output, and anything else is the output. A warm player keeps the controller it
// came with.
std::shared_ptr<VideoOutput> PlayerScreenState::vc() {
    if (!_vc) {
        auto player = p();
        if (!player->mpv()) _vc = std::shared_ptr<VideoOutput>();
        else if (_warm && _warm->controller) _vc = _warm->controller;
        else _vc = playback::tunedController(player, *_tune);
    }
    return *_vc;
}

VideoFit PlayerScreenState::fit() {
    if (!_fit) _fit = appSession ? appSession->prefs->videoFit() : VideoFit::original;
    return *_fit;
}

// ---- creation and disposal

void PlayerScreenState::onCreate() {
    // Counts this screen as showing video. dispose takes the one off again, so the two must stay
    // paired.
    kit::videoScreens().setValue(kit::videoScreens().value() + 1);
    // Must come before p(), which reads the video mode from the session's preferences. p() in turn
    // must come before subscribe(), which uses _p.
    appSession = SessionScope::shared(context());
    _lifecycle = ui::Lifecycle::instance().addObserver([this](ui::AppLifecycleState s) { onLifecycle(s); });
    screenFocus.setSkipTraversal(true);
    p();
    subscribe();
    // Runs from the beginning, but _saveNow writes nothing until the item has started and is at
    // least 5 s in.
    saveTimer.startPeriodic(10s, [this] { _save(); });
    // Waits for the first frame because _start may put the resume dialog above this page.
    afterFrameWhileMounted([this] { async::start(_start(), QStringLiteral("player")); });
}

void PlayerScreenState::onDependenciesChanged() { appSession = SessionScope::shared(context()); }

// Subscribed once: reopens and following episodes use the same player, so these listeners serve
// all of them and must look at ready, failing and the error state to know what an event means.
void PlayerScreenState::subscribe() {
    PlayerEvents& e = _p->stream();
    const bool mpv = _p->mpv() != nullptr;
    subscriptions.push_back(e.tracks.listen([this](const TrackList&) {
        if (mounted()) setState();
    }));
    subscriptions.push_back(e.track.listen([this](const TrackSelection&) {
        if (mounted()) setState();
    }));
    subscriptions.push_back(e.position.listen([this, mpv](milliseconds v) {
        // For mpv the first position above 0 is the sign that the stream runs. Since _markReady
        // sets ready, the next line takes the same position as the first good one.
        if (mpv && v > 0ms && !ready && !failing && !errorShown()) _markReady();
        // While a seek is pending, positions are not taken as good, so a reopen does not start
        // from a place the user is just leaving.
        if (ready && v > 0ms && !seekTarget) lastGood = v;
        if (mounted()) position.setValue(v);
    }));
    subscriptions.push_back(e.duration.listen([this](milliseconds v) {
        if (mounted()) setState([&] { duration = v; });
    }));
    subscriptions.push_back(e.playing.listen([this](bool v) {
        if (!mounted()) return;
        setState([&] { playing = v; });
        if (v) _armOsd();
    }));
    subscriptions.push_back(e.buffering.listen([this](bool b) {
        // While a failure is being looked into, the end of buffering is ignored; stopping the
        // player would otherwise take the spinner away before the error layer is up.
        if (!mounted() || (!b && failing && !errorShown())) return;
        setState([&] { buffering = b; });
        if (b) {
            reopenReset.cancel();
        } else {
            stallTimer.cancel();
            // Thirty seconds without a new wait give back the automatic reopens. A wait after 20 s
            // cancels the timer, and the count stays as it was.
            if (ready && reopens > 0 && !reopenReset.active()) reopenReset.start(30s, [this] { reopens = 0; });
        }
        // Before the start the open time-out covers waiting, so stalls are timed only once ready.
        // A repeated buffering report does not restart the 20 s.
        if (b && ready && !stallTimer.active()) stallTimer.start(20s, [this] { _onStall(); });
    }));
    subscriptions.push_back(e.error.listen([this, mpv](const QString& text) {
        lastError = text;
        if (!mounted()) return;
        if (mpv) {
            // With mpv an error before the start is not final: the stream has 4 s to start anyway.
            // After the start the text is only kept in lastError, and a real break shows up as a
            // stall.
            if (!ready && !errorGrace.active())
                errorGrace.start(4s, [this] {
                    if (mounted() && !ready && !errorShown()) _fail(QStringLiteral("error"));
                });
        } else if (!failing && !errorShown()) {
            // Other engines get no grace: their error fails the item at once, whether it had
            // started or not.
            _fail(QStringLiteral("error"));
        }
    }));
    subscriptions.push_back(e.completed.listen([this](bool v) {
        // An end that comes before ready is passed over here and taken up by _markReady.
        if (v && ready) _finished();
    }));
}

void PlayerScreenState::dispose() {
    // Makes the number held by each waiting coroutine old, so none of them goes on with this page.
    ++openSeq;
    kit::videoScreens().setValue(kit::videoScreens().value() - 1);
    if (!saved && appSession) {
        auto session = appSession;
        // The listeners are told after the frame because the page is being taken down right now.
        // The callback holds the session itself, as this state will be gone.
        if (_saveNow(*session)) kit::afterFrame([session] { session->notifyListeners(); });
    }
    saved = true;
    ui::Lifecycle::instance().removeObserver(_lifecycle);
    for (auto& s : subscriptions) s.cancel();
    subscriptions.clear();
    // Their callbacks hold a bare this, so no timer may outlive the state.
    for (Timer* t : {&osdTimer, &saveTimer, &seekDebounce, &openTimeout, &stallTimer, &reopenReset, &errorGrace, &slowCheckTimer})
        t->cancel();
    barFocus.dispose();
    screenFocus.dispose();
    playFocus.dispose();
    retryFocus.dispose();
    // The player and the output are copied into the task because disposal goes on after this state
    // is destroyed. The output is released only when the player has finished.
    auto player = _p;
    auto output = _vc.value_or(nullptr);
    async::launch(
        [player, output]() -> QCoro::Task<void> {
            co_await player->dispose();
            if (output) output->dispose();
        },
        QStringLiteral("player"));
}

void PlayerScreenState::onLifecycle(ui::AppLifecycleState state) {
    using S = ui::AppLifecycleState;
    if (state == S::paused || state == S::hidden) {
        // Keeps _canReopen from allowing a reopen and makes _open load without playing while the
        // app is not in front.
        background = true;
        // Only ever set here, never cleared: paused and hidden may both arrive, and by the second
        // one the player may already have stopped playing.
        if (playing) resumeOsd = true;
        stallTimer.cancel();
        _save();
        async::start(_p->pause(), QStringLiteral("player"));
    } else if (state == S::resumed) {
        background = false;
        // Going to the background cancelled the stall timer. If the wait is still on, no new
        // buffering event will come to start it, so it begins again here with a full 20 s.
        if (buffering && ready && !errorShown() && !stallTimer.active()) stallTimer.start(20s, [this] { _onStall(); });
        // Playback is not started again here. The controls come up, without the timer that would
        // hide them, and the focus goes to playFocus.
        if (resumeOsd) {
            resumeOsd = false;
            if (mounted() && !errorShown()) {
                osdTimer.cancel();
                setState([&] { osdVisible = true; });
                afterFrameWhileMounted([this] {
                    // Checked after the frame, so that the focus is not pulled away from a track
                    // sheet or from a page standing above this one.
                    if (errorShown() || tracksOpen || !isTopPage()) return;
                    playFocus.requestFocus();
                });
            }
        }
    }
}

bool PlayerScreenState::isTopPage() {
    ui::Route* route = ui::RouteScope::of(context());
    return route && route->isCurrent();
}

void PlayerScreenState::logPlayer(const QString& text) {
    if (appSession) appSession->log.add(QStringLiteral("player_error"), text, std::nullopt, QStringLiteral("player"));
}

// ---- the resume question

std::optional<WatchEntry> PlayerScreenState::_resumePoint(AppPrefs& prefs) const {
    // This method is const and cannot fill the lazy request: req() must have been called before,
    // as _start does.
    const PlayRequest& r = *_req;
    if (r.kind == QLatin1String("episode")) {
        if (std::optional<EpisodeMark> mark = prefs.episodeMark(r.seriesId, r.id)) {
            // For an episode its mark decides. If the mark cannot be resumed there is no question,
            // even when the history holds a position; the history is used only when there is no
            // mark.
            if (!mark->resumable()) return std::nullopt;
            return WatchEntry{.kind = r.kind, .id = r.id, .seriesId = r.seriesId, .title = r.title,
                              .subtitle = {}, .img = {}, .posMs = mark->posMs, .durMs = mark->durMs, .ts = 0};
        }
    }
    return prefs.findHistory(r.kind, r.id);
}

QCoro::Task<void> PlayerScreenState::_start() {
    auto self = keepAlive();
    qint64 startMs = req().posMs;
    if (req().ask && appSession && !req().id.isEmpty()) {
        const std::optional<WatchEntry> point = _resumePoint(*appSession->prefs);
        // A stop at 10 s or earlier, or at 0.9 of the length or more, is not worth a question.
        // Then the position given by the request stands.
        if (point && point->durMs > 0 && point->posMs > 10'000 && point->progress() < 0.9) {
            askingResume = true;
            auto asked = _askResume(*point);
            const std::optional<bool> answer = co_await asked;
            askingResume = false;
            if (!mounted()) co_return;
            if (!answer) {
                // Closed without an answer: nothing is opened or saved.
                leaving = true;
                saved = true;
                closePage();
                co_return;
            }
            startMs = *answer ? point->posMs : 0;
        }
    }
    auto opened = _open(startMs);
    co_await opened;
}

QCoro::Task<std::optional<bool>> PlayerScreenState::_askResume(WatchEntry point) {
    auto self = keepAlive();
    // A copy, because the dialog's content is built later and must not depend on _req staying the
    // same.
    const PlayRequest r = req();
    QStringList lines;
    for (const QString& s : {r.title, r.subtitle})
        if (!s.isEmpty()) lines << s;
    auto content = [r, point, line = lines.join(QStringLiteral(" · "))](ui::BuildContext&, const kit::DialogClose& close) -> ui::ViewPtr {
        const QString pos = DateText::duration(milliseconds(point.posMs));
        const QString dur = DateText::duration(milliseconds(point.durMs));
        ui::ViewPtr poster = ui::ClipRRect{
            .radius = ui::BorderRadius::all(16),
            .child = ui::SizedBox{.width = 220, .height = 330,
                                  .child = ui::NetworkImage{.url = r.img, .cacheWidth = 400, .fit = ui::BoxFit::cover,
                                                            .placeholder = ui::Container{
                                                                .decoration = ui::BoxDecoration{.color = C::panel},
                                                                .padding = ui::Insets::all(16),
                                                                .alignment = ui::Alignment::center(),
                                                                .child = ui::Text{.text = r.title, .style = kit::t(48, {.height = 1.1, .w = 800}),
                                                                                  .align = ui::TextAlign::center, .maxLines = 4,
                                                                                  .overflow = ui::TextOverflow::ellipsis}}}}};
        ui::ViewPtr column = ui::Column{
            .mainAxisSize = ui::MainAxisSize::min,
            .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
            .children = {ui::Text{.text = kit::tr(QStringLiteral("resume_title")), .style = kit::t(44, {.height = 1.1, .w = 800})},
                         ui::SizedBox{.height = 14},
                         ui::Text{.text = line, .style = kit::t(24, {.color = C::secondary, .height = 1.3}), .maxLines = 2,
                                  .overflow = ui::TextOverflow::ellipsis},
                         ui::SizedBox{.height = 28},
                         V2Bar{.value = point.progress(), .height = 8, .trackColor = C::w(0.2)},
                         ui::SizedBox{.height = 14},
                         ui::Text{.text = kit::tr(QStringLiteral("stopped_at"), {{QStringLiteral("t"), pos}, {QStringLiteral("d"), dur}}),
                                  .style = kit::t(22, {.color = C::muted})},
                         ui::SizedBox{.height = 36},
                         WideButton{.key = ui::Key(QStringLiteral("resume-continue")),
                                    .label = kit::tr(QStringLiteral("resume_at"), {{QStringLiteral("t"), pos}}),
                                    .icon = QStringLiteral("play"),
                                    .onTap = [close] { close(true); },
                                    .autofocus = true},
                         ui::SizedBox{.height = 16},
                         WideButton{.key = ui::Key(QStringLiteral("resume-over")),
                                    .label = kit::tr(QStringLiteral("start_over")),
                                    .icon = QStringLiteral("restart"),
                                    .onTap = [close] { close(false); }}}};
        return ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::center,
                       .children = {poster, ui::SizedBox{.width = 48}, ui::Expanded{.child = column}}};
    };
    auto shown = kit::showV2Dialog(context(), content, 980, true);
    const ui::RouteResult result = co_await shown;
    // The two buttons close with true (continue) or false (start over). Any other way of closing
    // brings no bool and becomes nullopt, on which _start closes the page.
    if (!result || !result->canConvert<bool>()) co_return std::nullopt;
    co_return result->toBool();
}

// ---- opening

QCoro::Task<void> PlayerScreenState::_open(qint64 startMs) {
    auto self = keepAlive();
    position.setValue(0ms);
    // From here on every coroutine of an earlier open finds its number old and stops at its next
    // check.
    const int seq = ++openSeq;
    openStartMs = startMs;
    // Clears what belongs to a single open. reopens, reopening and lastGood are left alone on
    // purpose: they have to carry over from a stalled open to the one that replaces it.
    failing = limitHit = limitAsked = false;
    lastError.clear();
    setState([&] {
        errorTitle.reset();
        errorHint.reset();
        ready = false;
        buffering = true;
        duration = 0ms;
        nextRequest = req().next ? req().next() : std::nullopt;
    });
    // Timers left from the previous open would otherwise fire into this one, for example a stall
    // timer started just before a reopen.
    openTimeout.cancel();
    stallTimer.cancel();
    seekDebounce.cancel();
    seekTarget.reset();
    errorGrace.cancel();
    slowCheckTimer.cancel();
    // Started before the waits below, so the 30 s cover tuning, the wait for a warm player and the
    // open itself. _markReady cancels it.
    openTimeout.start(30s, [this] {
        if (!ready && mounted()) _fail(QStringLiteral("timeout"));
    });

    auto tuned = _tuned;
    auto tunedWait = tuned->wait();
    co_await tunedWait;
    if (!mounted() || openSeq != seq) co_return;

    bool adopted = false;
    // The warm player can be adopted only by the first open that gets here. The exchange empties
    // _warm, so a retry or the next episode opens its source normally.
    if (auto warm = std::exchange(_warm, nullptr)) {
        auto adopting = _adoptWarm(warm, startMs);
        adopted = co_await adopting;
    }
    if (!adopted) {
        if (!mounted() || openSeq != seq) co_return;
        co_await Clock::delay(0ms);  // one turn, so that a close in the same turn wins
        if (!mounted() || openSeq != seq) co_return;
        MediaSource source{req().url, {}, {}};
        // A start of 0 is left unset, and the source plays from its beginning.
        if (startMs >= 1) source.start = milliseconds(startMs);
        auto player = _p;
        try {
            // The second argument is whether to play at once: an item opened in the background
            // waits paused.
            auto opening = player->open(source, !background);
            co_await opening;
        } catch (const PlayerError& e) {
            // Reported like an engine error: the grace below decides.
            if (mounted() && openSeq == seq) {
                lastError = e.text();
                if (!ready && !errorGrace.active())
                    errorGrace.start(4s, [this] {
                        if (mounted() && !ready && !errorShown()) _fail(QStringLiteral("error"));
                    });
            }
        }
    }
    if (mounted() && openSeq == seq) _showOsd();
}

// Takes over a player that already has this stream open. A result of false, also after an
// exception, means that nothing was adopted and _open has to open the source itself.
QCoro::Task<bool> PlayerScreenState::_adoptWarm(std::shared_ptr<WarmVod> warm, qint64 startMs) {
    auto self = keepAlive();
    try {
        // Falls back to a normal open if the warm one is not ready within 8 s.
        auto readyWait = app_session::detail::within(warm->ready.wait(), 8s, false, nullptr);
        const bool ok = co_await readyWait;
        if (!ok || !mounted()) co_return false;
        // Without its picture the warm player is opened again, and that open says so.
        if (_vc && *_vc && !(*_vc)->failure().isEmpty()) co_return false;
        auto player = _p;
        // The resume answer may differ from where the warm player was opened: warmed at 20:00,
        // "start over" gives 0 and needs a seek. Without a known length no seek is tried, and the
        // normal open takes the start position instead.
        if (startMs != warm->startMs) {
            if (player->state().duration < 1ms) co_return false;
            auto seeking = player->seek(std::chrono::milliseconds(startMs));
            co_await seeking;
        }
        if (!mounted()) co_return false;
        // Read from the player because its duration event may have been sent before this page
        // listened.
        const PlayerSnapshot s = player->state();
        setState([&] {
            duration = s.duration;
            // A warm player is ready once its open was taken, not once its stream answered:
            // until it has started, the open is still under way whatever the engine says
            // (no cache wait yet), and the spinner stays.
            if (s.position > 0ms || s.completed) buffering = s.buffering;
        });
        if (!background) {
            auto playingTask = player->play();
            co_await playingTask;
        }
        // The warm player told its first position (and, opened at or past the end, its end)
        // before this page listened, and says nothing more if it stands at the end: what it
        // already has counts as the start.
        const PlayerSnapshot now = player->state();
        if (mounted() && !ready && !failing && !errorShown() && (now.position > 0ms || now.completed)) {
            position.setValue(now.position);
            _markReady();
        }
        co_return true;
    } catch (...) {
        co_return false;
    }
}

// ---- progress

void PlayerScreenState::_save(bool done, bool notify) {
    if (!appSession) return;
    auto session = appSession;
    const bool wrote = _saveNow(*session, done);
    // Listeners hear of it only if something was written. The periodic save passes no notify and
    // relies on the default.
    if (wrote && notify) session->notifyListeners();
}

bool PlayerScreenState::_saveNow(AppSession& session, bool done) {
    // An item that has not started, or whose length is unknown, must not replace what is stored.
    if (!ready || duration < 1s) return false;
    const PlayRequest& r = req();
    if (r.id.isEmpty()) return false;
    // A finished item is stored with its position at its full length, wherever playback really
    // stopped.
    const milliseconds pos = done ? duration : position.value();
    // A short look of under 5 s keeps the earlier resume point instead of overwriting it.
    if (!done && pos < 5s) return false;
    auto shared = session.shared_from_this();
    const qint64 posMs = pos.count(), durMs = duration.count();
    write(session.prefs->saveHistory(WatchEntry{.kind = r.kind, .id = r.id, .seriesId = r.seriesId, .title = r.title,
                                                .subtitle = r.subtitle, .img = r.img, .posMs = posMs, .durMs = durMs, .ts = 0}),
          shared);
    if (r.kind == QLatin1String("episode")) {
        // Episodes are stored twice: in the history and as a mark, which _resumePoint asks first.
        write(session.prefs->saveEpisodeMark(r.seriesId, r.id, done, durMs, posMs), shared);
        // From 0.9 on the next episode is put into the history as well: in a 40-minute episode
        // that begins at 36:00.
        if (nextRequest && durMs > 0 && double(posMs) / double(durMs) >= 0.9) _writeUpNext(session, *nextRequest);
    }
    // True means that the writes were started, not that they succeeded; failures go to the log.
    return true;
}

void PlayerScreenState::_writeUpNext(AppSession& session, const PlayRequest& next) {
    if (next.id.isEmpty()) return;
    AppPrefs& prefs = *session.prefs;
    const std::optional<EpisodeMark> mark = prefs.episodeMark(next.seriesId, next.id);
    const std::optional<WatchEntry> hist = prefs.findHistory(next.kind, next.id);
    qint64 posMs = 0, durMs = 0;
    // Progress the next episode already has is kept: first from its mark, then from its history
    // entry. With neither, or with an entry at 0.9 or more, it is stored at 0 and starts from the
    // beginning.
    if (mark && mark->resumable()) {
        posMs = mark->posMs;
        durMs = mark->durMs;
    } else if (hist && hist->posMs >= 1 && hist->progress() < 0.9) {
        write(prefs.saveHistory(*hist), session.shared_from_this());
        return;
    }
    write(prefs.saveHistory(WatchEntry{.kind = next.kind, .id = next.id, .seriesId = next.seriesId, .title = next.title,
                                       .subtitle = next.subtitle, .img = next.img, .posMs = posMs, .durMs = durMs, .ts = 0}),
          session.shared_from_this());
}

// ---- the end of an item

void PlayerScreenState::_finished() {
    // When the next episode was declined, the end closes the page. Otherwise _goNext moves on, or
    // closes the page if there is nothing to follow.
    if (nextDeclined) {
        _save(true, true);
        saved = true;  // saved as done: leaving must not store the position over it
        _leave();
    } else {
        _goNext(true);
    }
}

void PlayerScreenState::_goNext(bool done) {
    const std::optional<PlayRequest> next = req().next ? req().next() : std::nullopt;
    if (appSession) {
        auto session = appSession;
        // Must run before _req is replaced below, because _saveNow reads the id from req() and the
        // position and length of the item still loaded.
        const bool wrote = _saveNow(*session, done);
        if (next) _writeUpNext(*session, *next);
        // One notice covers both writes, the finished item and the one that follows.
        if (wrote || next) session->notifyListeners();
    }
    if (!next) {
        // An item that ended before its end (a stall in its last seconds) stays saved as done.
        if (done) saved = true;
        _leave();
        return;
    }
    _req = *next;
    // Declining holds for one item only; the next one may offer its successor again.
    nextDeclined = false;
    async::start(_open(next->posMs), QStringLiteral("player"));
}

void PlayerScreenState::_watchNext() {
    screenFocus.requestFocus();
    // Passes done, so the current episode is stored as watched although its last part was skipped.
    _goNext(true);
}

void PlayerScreenState::_declineNext() {
    // Ends the countdown through _nextLeft and makes _finished close the page at the end. The
    // episode itself plays on.
    setState([&] { nextDeclined = true; });
    screenFocus.requestFocus();
}

std::optional<int> PlayerScreenState::_nextLeft() const {
    // No countdown while the item is starting or an error is shown.
    if (errorTitle || !ready) return std::nullopt;
    // While the user is seeking, choosing a track or answering the resume question, the countdown
    // is held back.
    const bool blocked = seekTarget.has_value() || tracksOpen || tracksLoading || askingResume;
    return next_up::nextUpSecondsLeft(blocked, nextDeclined, duration, nextRequest.has_value(), position.value());
}

void PlayerScreenState::_leave() {
    // Several paths end here, such as Back on the error layer and the end of the item. The flag
    // lets only the first one save and close.
    if (leaving) return;
    leaving = true;
    if (!saved) _save(false, true);
    // Set before the page closes, so that dispose does not store the progress a second time.
    saved = true;
    closePage();
}

void PlayerScreenState::closePage() {
    if (!mounted()) return;
    ui::Route* route = ui::RouteScope::of(context());
    ui::NavigatorState* nav = route ? route->navigator() : nullptr;
    if (!nav) return;
    // A pop takes off the topmost route, so it is right only when that is this page.
    if (route->isCurrent()) nav->pop();
    else nav->remove(route);  // something stands above the page
}

}  // namespace player_screen::detail

std::unique_ptr<ui::StateBase> PlayerScreen::createState() const {
    return std::make_unique<player_screen::detail::PlayerScreenState>();
}
