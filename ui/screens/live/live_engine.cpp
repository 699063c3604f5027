// The live page's playback engine: the candidate plan of a channel, opening and watching each
// candidate, moving on, reconnect runs within their budget, the refusal probe, failure, the
// network wait and resuming. Every continuation checks the open generation it captured.
#include "core/catalog/route_hosts.h"
#include "core/catalog/stream_status.h"
#include "core/panel/app_log.h"
#include "core/panel/device.h"
#include "platform/async/async.h"
#include "ui/kit/strings.h"
#include "ui/player/playback.h"
#include "ui/player/status_probe.h"
#include "ui/screens/live/live_screen.h"

#include <QTimer>

using namespace live::detail;

// The engine's continuations and the steps they share. Each holds the page weakly and, once
// it resumes, checks the open generation it captured.
struct LiveScreenState::Steps {
    // The tuning applied once per page; every open waits for it. The open asked for meanwhile
    // (the newest only) runs when it completes.
    static QCoro::Task<void> applyTuning(std::weak_ptr<LiveScreenState> w, std::shared_ptr<MediaPlayer> player, PlaybackTuning tuning) {
        auto applied = playback::applyMpv(std::move(player), std::move(tuning));
        co_await applied;
        auto self = w.lock();
        if (!self) co_return;
        // The flag is set before the stored open runs, so from here on _openCandidate schedules
        // its opens directly instead of storing them. The exchange empties the slot first, so a
        // stored open runs once.
        self->_tunedDone = true;
        if (auto open = std::exchange(self->_pendingOpen, nullptr)) open();
    }

    // Opens the candidate when the open is still alive: always from the event loop, never inside
    // _openCandidate itself.
    static void openIfAlive(const std::weak_ptr<LiveScreenState>& w, int seq, const LiveCandidate& candidate) {
        auto self = w.lock();
        // The open may have been queued behind the tuning or in the event loop, and by now a newer
        // open, a stop or leaving the page may have replaced it. Such an open must not reach the
        // player.
        if (!self || !self->openAlive(seq)) return;
        MediaSource source{.url = candidate.url, .extras = {{QStringLiteral("hls"), candidate.hls}}, .start = std::nullopt};
        ++self->opens;
        self->issuedSeq = seq;
        const std::optional<std::chrono::milliseconds>& last = self->_p->stream().position.last();
        // With no last position, or one already at zero, there may be no reset to wait for, so
        // positions count for this open at once. Otherwise positionSeq keeps its old value until
        // the position listener sees a zero, and late positions of the previous stream are not
        // taken for a start.
        if (!last || last->count() == 0) self->positionSeq = seq;
        async::start(self->_p->open(std::move(source), true), QStringLiteral("live: open"));
    }

    // Stricter than openAlive: an open that has started, failed or is failing must not be moved on
    // either. moveOn asks this after each wait, since any of these can change meanwhile.
    static bool aliveForMoveOn(const LiveScreenState& s, int seq) {
        return s.mounted() && s.openSeq.holds(seq) && !s.started && !s.away && !s.background && !s.failed && !s.failing;
    }

    // Rewrites the whole list in place, not just the current entry, so that later steps through
    // the plan use the new route as well.
    static void rewriteCandidates(LiveScreenState& s) {
        for (LiveCandidate& c : s.candidates) c.url = route_hosts::routeUrl(c.url);
    }

    // Decides what follows a candidate that did not start: fail when offline or out of time, else
    // ask once for another route and retry the same candidate, else go on to the next one, else
    // fail.
    static QCoro::Task<void> moveOn(std::weak_ptr<LiveScreenState> w, int seq) {
        auto asked = PlatformInfo::online();
        const std::optional<bool> online = co_await asked;
        auto self = w.lock();
        if (!self || !aliveForMoveOn(*self, seq)) co_return;
        LiveScreenState& s = *self;
        // Only a definite "offline" fails here; an unknown state (nullopt) goes on trying.
        if ((online && !*online) || s.capReached) {
            s._fail(QStringLiteral("open"));
            co_return;
        }
        if (!s.refusalAsked && s.candidateIndex < int(s.candidates.size())) {
            // Set before the probe starts, so one round of tries sends one probe however many
            // candidates fail. The probe runs beside the moves and ends the round itself if the
            // server refuses.
            s.refusalAsked = true;
            s._askRefusal(s.tryRound, s.candidates[std::size_t(s.candidateIndex)].url);
        }
        if (!s.routeChange.spent() && s.candidateIndex < int(s.candidates.size())) {
            s.routeChange.spend(seq);
            const QString url = s.candidates[std::size_t(s.candidateIndex)].url;
            std::shared_ptr<AppSession> session = s._session;
            // The strong reference is dropped before the wait so that a pending answer does not
            // keep a closed page alive. After this s must not be used; the session survives
            // through its own pointer, and the page is locked again below.
            self.reset();
            auto asking = RouteOnce::ask(session->streamRoute(url));
            const std::optional<QString> route = co_await asking;
            self = w.lock();
            if (!self || !self->mounted()) co_return;
            LiveScreenState& t = *self;
            // The answer is recorded before the check on the open, so it is accounted for even
            // when that open is already over.
            const bool own = t.routeChange.answered(seq);
            if (!aliveForMoveOn(t, seq)) {
                // The open ended while the question was out. Without a route the spent question is
                // given back for a later open; with one, the addresses are updated but nothing is
                // opened from here.
                if (own && !route) t.routeChange.refund();
                if (own && route) rewriteCandidates(t);
                co_return;
            }
            // candidateIndex stays as it is: the same candidate gets another try under its
            // rewritten address before the plan advances.
            if (route) {
                rewriteCandidates(t);
                t.reconnects = 0;
                t._openCandidate();
                co_return;
            }
        }
        LiveScreenState& t = *self;
        // With three candidates the index goes 0, 1, 2; at 2 the test 3 < 3 fails and the channel
        // fails. Clearing reconnects gives the new candidate its own retry in place.
        if (t.candidateIndex + 1 < int(t.candidates.size()) && !t.capReached) {
            ++t.candidateIndex;
            t.reconnects = 0;
            t._openCandidate();
            co_return;
        }
        t._fail(QStringLiteral("open"));
    }

    // Second half of _fail: turns failing into failed once the network state is known, so the page
    // can show whether it was offline. A channel opened in the meantime changes the sequence, and
    // this result is dropped.
    static QCoro::Task<void> failAfterProbe(std::weak_ptr<LiveScreenState> w, int seq, QString reason) {
        auto asked = PlatformInfo::online();
        const std::optional<bool> online = co_await asked;
        auto self = w.lock();
        if (!self || !self->mounted() || !self->openSeq.holds(seq) || self->failed) co_return;
        LiveScreenState& s = *self;
        s.log(app_log::playErrorLog(s.lastError, online, reason));
        s.setState([&] {
            s.failed = true;
            s.failOnline = online;
            // The variant goes back to the head of the plan, because the last candidate tried may
            // belong to another one.
            if (!s.candidateVariants.empty()) s.currentVariant = s.candidateVariants.front();
        });
        if (online && !*online) s._waitForNetwork();
    }

    // Unlike moveOn, an unknown network state counts as not yet online here. Together with
    // _waitForNetwork this forms a loop that ends when the channel resumes or the page leaves the
    // failed state.
    static QCoro::Task<void> probeNetwork(std::weak_ptr<LiveScreenState> w, int seq) {
        auto asked = PlatformInfo::online();
        const std::optional<bool> online = co_await asked;
        auto self = w.lock();
        if (!self || !self->mounted() || !self->openSeq.holds(seq) || !self->failed || self->away || self->background) co_return;
        if (online && *online) self->_resumeChannel();
        else self->_waitForNetwork();
    }

    static QCoro::Task<void> slowCheckLine(std::weak_ptr<LiveScreenState> w, int seq) {
        std::shared_ptr<MediaPlayer> player;
        // The page is locked only for this statement, so the check holds the player but not the
        // page while it runs.
        if (auto self = w.lock()) player = self->_p;
        if (!player) co_return;
        auto checking = playback::slowCheck(player);
        const std::optional<QString> line = co_await checking;
        auto self = w.lock();
        if (!self || !self->mounted() || !self->openSeq.holds(seq) || !line || line->isEmpty()) co_return;
        self->log(*line);
    }

    static QCoro::Task<void> refusalProbe(std::weak_ptr<LiveScreenState> w, int round, QString url) {
        auto probing = status_probe::statusOf(std::move(url));
        const StreamStatus answer = co_await probing;
        auto self = w.lock();
        if (!self || !self->mounted()) co_return;
        LiveScreenState& s = *self;
        // The answer is matched by round, not by open, because the page may have moved to another
        // candidate while the probe ran and the refusal still concerns the same channel. Any
        // status other than 409 changes nothing.
        if (round != s.tryRound || s.started || s.away || s.background || answer.status != 409) co_return;
        const QString notice = stream_status::serverNotice(answer.body);
        s.refusal = notice.isEmpty() ? kit::tr(QStringLiteral("game_not_started")) : notice;
        // After a failure only the text needs redrawing. If a failure is still in progress, _fail
        // returns at once and failAfterProbe's redraw picks up the refusal set above.
        if (s.failed) s.setState();
        else s._fail(QStringLiteral("not_started"));
    }
};

bool LiveScreenState::openAlive(int seq) const { return mounted() && openSeq.holds(seq) && !away && !background; }

void LiveScreenState::subscribePlayer() {
    PlayerEvents& ev = _p->stream();
    // The listeners capture the page weakly, as the page holds their subscriptions and a strong
    // capture would make it keep itself alive.
    std::weak_ptr<LiveScreenState> w = weak();
    subscriptions.push_back(ev.tracks.listen([w](const TrackList&) {
        if (auto s = w.lock(); s && s->mounted()) s->setState();
    }));
    subscriptions.push_back(ev.track.listen([w](const TrackSelection&) {
        if (auto s = w.lock(); s && s->mounted()) s->setState();
    }));
    subscriptions.push_back(ev.position.listen([w](std::chrono::milliseconds p) {
        auto s = w.lock();
        if (!s) return;
        if (p.count() == 0) {
            // The player's reset for the open just issued: later positions are the new stream's.
            if (s->openSeq.holds(s->issuedSeq)) s->positionSeq = s->issuedSeq;
            return;
        }
        // Until the reset of the newest open has been seen, positions may still come from the
        // stream before it and must not mark the new one as started. The first nonzero position
        // after that counts as the start.
        if (!s->openSeq.holds(s->positionSeq)) return;
        if (!s->started && !s->failed && !s->failing && !s->away && !s->background && s->current) s->_onStarted();
    }));
    subscriptions.push_back(ev.error.listen([w](const QString& text) {
        auto s = w.lock();
        if (!s) return;
        s->lastError = text;
        // An error does not end the try at once: if the stream starts within the grace period, the
        // error is ignored. Further errors in that time update lastError but do not extend the
        // wait.
        if (!s->started && !s->away && !s->errorGrace.active()) {
            s->errorGrace.start(kErrorGrace, [w] {
                auto t = w.lock();
                if (t && t->mounted() && !t->started && !t->away) t->_nextCandidate();
            });
        }
    }));
    subscriptions.push_back(ev.completed.listen([w](bool done) {
        auto s = w.lock();
        if (!s || !done) return;
        // A live stream has no natural end, so completion after a start is treated as a drop.
        // Before a start it is ignored and the watchdog decides.
        if (s->started && s->current && !s->away && !s->background) s->_recover(QStringLiteral("eof"));
    }));
    subscriptions.push_back(ev.buffering.listen([w](bool b) {
        if (auto s = w.lock()) s->_onBuffering(b);
    }));
}

// Starts a channel from scratch: chooses the order of its variants, builds the candidate plan from
// them, resets all state of the previous channel and opens the first candidate.
void LiveScreenState::_play(const LiveGroup& group, std::optional<LiveVariant> v) {
    previewTimer.cancel();
    zapTimer.cancel();
    zapTarget.reset();
    if (!_session || !_session->client) return;
    AppSession& s = *_session;
    std::shared_ptr<const LiveBuild> build = s.liveBuild();
    const LiveSet set = build->setOf(group);
    std::vector<LiveVariant> order;
    // The known variants are ordered by the asked one and the remembered choice. Without any, the
    // asked variant stands alone, and failing that the group's first stream, so that order.front()
    // below has an element.
    if (!set.variants.empty()) {
        const QString remembered = s.prefs->qualityChoices().value(LiveGroups::rememberKey(group.baseName));
        order = LiveGroups::playOrder(set.variants, v, remembered);
    } else if (v) {
        order = {*v};
    } else {
        order = {LiveVariant(group.first(), QString(), 0)};
    }
    const QString firstId = group.first().streamId;
    s.prefs->addRecentLive(firstId);
    if (!_recentIds().contains(firstId) && !sessionRecents.contains(firstId)) sessionRecents.push_back(firstId);

    const XtreamClient& client = *s.client;
    std::vector<QString> ids;
    for (const LiveVariant& lv : order) ids.push_back(lv.stream.streamId);
    const std::vector<PlanStep> plan = LiveUrl::plan(s.prefs->liveForm(), ids, client.login.server, client.login.password,
                                                     client.base, client.login.username);
    setState([&] {
        current = group;
        currentVariant = order.front();
        failed = failing = reconnecting = refusalAsked = false;
        reconnects = 0;
        lastError.clear();
        barIndex = -1;
        routeChange.reset();
        refusal.clear();
        // A new round makes a refusal probe still running for the previous channel stale.
        ++tryRound;
        candidates.clear();
        candidateVariants.clear();
        for (const PlanStep& step : plan) {
            candidates.push_back(step.c);
            // Keeps candidateVariants parallel to candidates, so one index serves both. The clamp
            // keeps the step inside order: with two variants, 5 becomes 1 and -1 becomes 0.
            candidateVariants.push_back(order[std::size_t(std::clamp(step.variant, 0, int(order.size()) - 1))]);
        }
        candidateIndex = 0;
    });
    _relist();  // the recents may have gained the channel, and the preview follows it
    _armCap();
    playStartedAt = Clock::current().now();
    _wantEpg(group);
    _openCandidate();
}

void LiveScreenState::_openCandidate() {
    if (candidates.empty() || away || background) return;
    hadPicture = false;
    started = false;
    openTimers.stop();
    std::weak_ptr<LiveScreenState> w = weak();
    // The watchdog starts before the tuning is done, so time spent waiting for the tuning counts
    // against this candidate too.
    openWatchdog.start(kOpenWatchdog, [w] {
        if (auto s = w.lock()) s->_nextCandidate();
    });
    const LiveCandidate candidate = candidates[std::size_t(std::clamp(candidateIndex, 0, int(candidates.size()) - 1))];
    // Taking a new sequence number invalidates the continuations of earlier opens. The candidate
    // is copied above because the list can be rewritten or replaced before the queued open runs.
    const int seq = openSeq.open();
    auto open = [w, seq, candidate] { QTimer::singleShot(0, [w, seq, candidate] { Steps::openIfAlive(w, seq, candidate); }); };
    if (_tunedDone) {
        open();
    } else {
        _pendingOpen = open;
        if (!_tuneStarted) {
            _tuneStarted = true;
            async::start(Steps::applyTuning(w, _p, _tune()), QStringLiteral("live: tuning"));
        }
    }
    if (mounted()) setState();
}

void LiveScreenState::_onStarted() {
    started = true;
    if (!buffering) hadPicture = true;
    openWatchdog.cancel();
    slowCheckTimer.cancel();
    if (!mounted()) return;
    // The plan may have moved past the variant first chosen, so the shown one is set to what
    // actually plays.
    if (candidateIndex < int(candidateVariants.size())) currentVariant = candidateVariants[std::size_t(candidateIndex)];
    const int seq = openSeq.current();
    std::weak_ptr<LiveScreenState> w = weak();
    slowCheckTimer.start(kSlowCheck, [w, seq] {
        auto s = w.lock();
        if (s && s->mounted() && s->openSeq.holds(seq) && !s->away) async::start(Steps::slowCheckLine(w, seq), QStringLiteral("live: slow check"));
    });
    // When still buffering, the stable timer is left to _onBuffering, which arms it once buffering
    // ends.
    if (!buffering) _armStable();
    _armStallPoll();
    setState();
}

void LiveScreenState::_nextCandidate() {
    openWatchdog.cancel();
    slowCheckTimer.cancel();
    if (!mounted() || started || failed || failing || away || background) return;
    // A route question for this open is still out, and moveOn will continue when it is answered; a
    // second move now would compete with it.
    if (routeChange.waitsFor(openSeq.current())) return;
    // On the last candidate failure is immediate only if the route question is spent. Otherwise
    // moveOn still has to run, as a new route can revive that candidate.
    if (capReached || (candidateIndex + 1 >= int(candidates.size()) && routeChange.spent())) {
        _fail(QStringLiteral("open"));
        return;
    }
    async::start(Steps::moveOn(weak(), openSeq.current()), QStringLiteral("live: move on"));
}

void LiveScreenState::_onBuffering(bool b) {
    if (!mounted()) return;
    setState([&] {
        buffering = b;
        if (!b && started) hadPicture = true;
    });
    std::weak_ptr<LiveScreenState> w = weak();
    if (b) {
        stableTimer.cancel();
        // A timer already running is left alone, so repeated buffering events do not postpone the
        // stall.
        if (started && !away && !background && !stallTimer.active()) {
            stallTimer.start(kStall, [w] {
                auto s = w.lock();
                if (s && s->mounted() && s->buffering && !s->away) s->_recover(QStringLiteral("stall"));
            });
        }
    } else {
        stallTimer.cancel();
        if (started) _armStable();
    }
}

// Handles a drop after a successful start. The first drop of a candidate reopens it; a further one
// before play has been stable moves on through _nextCandidate.
void LiveScreenState::_recover(const QString& why) {
    if (!mounted() || failed || failing || away || background || !started) return;
    const qint64 minutes = playStartedAt.msecsTo(Clock::current().now()) / 60000;
    const bool hls = candidateIndex >= 0 && candidateIndex < int(candidates.size()) && candidates[std::size_t(candidateIndex)].hls;
    log(QStringLiteral("live_reconnect why=%1 min=%2 n=%3 fmt=%4")
            .arg(why)
            .arg(minutes)
            .arg(reconnects + 1)
            .arg(hls ? QStringLiteral("hls") : QStringLiteral("ts")));
    stableTimer.cancel();
    if (!reconnecting) {
        reconnecting = true;
        // The time budget is armed at the first drop of a run only. Later drops share it, so a
        // stream that keeps starting and dropping cannot extend it.
        _armCap();
    }
    hadPicture = false;
    // Must be cleared before the steps below, since _nextCandidate returns at once for a started
    // stream.
    started = false;
    if (capReached) {
        _fail(QStringLiteral("stall"));
        return;
    }
    // First drop: n is 0, reconnects becomes 1 and the same candidate opens again. Second drop: n
    // is 1, so the route question is skipped and the plan advances.
    const int n = reconnects;
    reconnects = n + 1;
    if (n == 0) {
        _openCandidate();
    } else {
        routeChange.skip();
        _nextCandidate();
    }
}

// Expiry only sets a flag, which _nextCandidate, moveOn and _recover read at their next decision;
// a stream that is playing or opening is not interrupted by it.
void LiveScreenState::_armCap() {
    capReached = false;
    std::weak_ptr<LiveScreenState> w = weak();
    capTimer.start(kCap, [w] {
        if (auto s = w.lock()) s->capReached = true;
    });
}

void LiveScreenState::_armStable() {
    if (stableTimer.active()) return;
    const int seq = openSeq.current();
    std::weak_ptr<LiveScreenState> w = weak();
    stableTimer.start(kStable, [w, seq] {
        auto s = w.lock();
        if (!s || !s->mounted() || !s->openSeq.holds(seq) || !s->started || s->buffering || s->away || s->background) return;
        // Only here does steady play end a reconnect run, so the next drop gets a fresh budget and
        // a retry in place. The form that proved itself is then remembered for this server.
        s->reconnecting = false;
        s->reconnects = 0;
        if (s->_session->client && s->candidateIndex >= 0 && s->candidateIndex < int(s->candidates.size())) {
            LiveUrlMemory memory = s->_session->prefs->liveForm();
            if (memory.remember(s->_session->client->login.server, s->candidates[std::size_t(s->candidateIndex)].form))
                s->_session->prefs->saveLiveForm(memory);
        }
    });
}

void LiveScreenState::_armStallPoll() {
    stallPoll.cancel();  // the metrics poll needs the native Android back end, never made here
}

void LiveScreenState::_askRefusal(int round, QString url) {
    async::start(Steps::refusalProbe(weak(), round, std::move(url)), QStringLiteral("live: refusal probe"));
}

void LiveScreenState::_fail(const QString& reason) {
    if (failing || failed) return;
    failing = true;
    hadPicture = false;
    started = false;
    // The sequence is closed before it is read: continuations of the failed open no longer hold,
    // while failAfterProbe gets the value that stays valid until the next open.
    openSeq.close();
    const int seq = openSeq.current();
    async::start(_p->stop(), QStringLiteral("live: stop"));
    openTimers.stop();
    async::start(Steps::failAfterProbe(weak(), seq, reason), QStringLiteral("live: fail"));
}

void LiveScreenState::_waitForNetwork() {
    netWaitTimer.cancel();
    if (!mounted() || !failed || away || background) return;
    const int seq = openSeq.current();
    std::weak_ptr<LiveScreenState> w = weak();
    netWaitTimer.start(kNetWait, [w, seq] {
        auto s = w.lock();
        if (!s || !s->mounted() || !s->openSeq.holds(seq) || !s->failed || s->away || s->background) return;
        async::start(Steps::probeNetwork(w, seq), QStringLiteral("live: network wait"));
    });
}

void LiveScreenState::_resumeChannel() {
    if (!current || !mounted()) return;
    // Tested before the flags are cleared below. A failed channel starts over from the first
    // candidate, while one that was merely interrupted keeps its place in the plan.
    if (failed) _restartTries();
    setState([&] {
        failed = false;
        failing = reconnecting = false;
        reconnects = 0;
    });
    _reopen();
}

void LiveScreenState::_reopen() {
    _armCap();
    _openCandidate();
}

// Begins a new round on the existing plan: the candidates stay, with any rewritten addresses, and
// the raised tryRound discards a late answer from the previous round's probe.
void LiveScreenState::_restartTries() {
    refusal.clear();
    refusalAsked = false;
    ++tryRound;
    candidateIndex = 0;
    failing = reconnecting = false;
    reconnects = 0;
    _armCap();
}
