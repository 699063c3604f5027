#pragma once
// The full-screen player of one film, episode or catch-up programme. The page owns one player
// (the warm one a details screen prepared for the same address, else a new one), asks whether
// to resume, saves progress to the watch history, recovers from stalls and failed opens, and
// at the end of an episode opens the next one in place.
//
//   async::start(nav::openPlayer(context, request));
#include "app/app_session.h"
#include "core/catalog/video_fit.h"
#include "platform/clock/clock.h"
#include "platform/media/event_stream.h"
#include "platform/media/media_player.h"
#include "platform/media/video_output.h"
#include "platform/ui/focus_node.h"
#include "platform/ui/key_event.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/listenable.h"
#include "platform/ui/state.h"
#include "platform/ui/view.h"
#include "ui/player/open_fence.h"
#include "ui/player/play_request.h"
#include "ui/player/playback.h"
#include "ui/player/route_once.h"
#include "ui/player/timer_group.h"
#include "ui/player/vod_warm.h"

#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

struct PlayerScreen {
    ui::Key key;
    PlayRequest request;
    std::unique_ptr<ui::StateBase> createState() const;
};

namespace player_screen::detail {

using std::chrono::milliseconds;

// The screen's state. Tests reach it through the tester to read what the screen decided.
class PlayerScreenState final : public ui::State<PlayerScreen> {
    // The page's timers stop by concern: those of one open, the controls', and those of the
    // page, which outlive its opens (the periodic save, and the calm after a reopen that
    // forgives the reopens spent). Declared first: every timer below names its group.
    TimerGroup openTimers, controlTimers, pageTimers;

public:
    // ---- lifecycle
    void onCreate() override;
    void onDependenciesChanged() override;
    void dispose() override;
    ui::ViewPtr build(ui::BuildContext& context) override;

    // What the tests and benchmarks read and drive; everything else is the page's own.
    const PlayRequest& req();
    std::shared_ptr<MediaPlayer> p();
    std::shared_ptr<VideoOutput> vc();
    milliseconds _pos() const { return position.value(); }
    void _writeUpNext(AppSession& session, const PlayRequest& next);
    void _fail(QString reason);
    bool _canReopen() const;
    void _showOsd(ui::FocusNode* focus = nullptr);
    void _hideOsd();
    void _nudge(int seconds);

    bool _warmTaken = false;
    std::shared_ptr<MediaPlayer> _p;
    milliseconds duration{0};
    std::optional<milliseconds> seekTarget;
    bool playing = false;
    bool buffering = true;
    bool osdVisible = true;
    bool ready = false;
    bool askingResume = false;
    bool nextDeclined = false;
    bool tracksOpen = false;
    std::optional<QString> errorTitle;
    std::optional<QString> errorHint;
    bool failing = false;
    OpenFence openSeq;
    QString lastError;
    TimerGroup::Member stallTimer{openTimers}, errorGrace{openTimers};
    TimerGroup::Member osdTimer{controlTimers};
    int reopens = 0;
    milliseconds lastGood{0};
    qint64 openStartMs = 0;
    RouteOnce routeChange;  // the page's one route change
    bool limitHit = false;

private:
    void onLifecycle(ui::AppLifecycleState state);

    // ---- opening, resume and progress
    QCoro::Task<void> _start();
    std::optional<WatchEntry> _resumePoint(AppPrefs& prefs) const;
    QCoro::Task<std::optional<bool>> _askResume(WatchEntry point);
    QCoro::Task<void> _open(qint64 startMs);
    QCoro::Task<bool> _adoptWarm(std::shared_ptr<WarmVod> warm, qint64 startMs);
    void _save(bool done = false, bool notify = false);
    bool _saveNow(AppSession& session, bool done = false);
    void _finished();
    void _goNext(bool done);
    void _watchNext();
    void _declineNext();
    void _leave();
    std::optional<int> _nextLeft() const;
    static PlayRequest _withUrl(const PlayRequest& request, const QString& url);

    // ---- failure and recovery
    void _markReady();
    QCoro::Task<void> _endedBeforeStart(int seq);
    QCoro::Task<void> _failOn(QString reason, int seq);
    QCoro::Task<void> _askLimit(int seq, QString url);
    void _reopen();
    void _onStall();
    QCoro::Task<void> _stallCheck(int seq);
    ui::ViewPtr _errorView();
    void _retry();

    // ---- controls, seeking and track menus
    ui::ViewPtr _osdView(double pageWidth);
    void _armOsd();
    void _togglePlay();
    void _scrub(double fraction);
    void _scrubEnd();
    QCoro::Task<void> _seekTo(milliseconds target);
    QCoro::Task<void> _openTracks(bool subtitles, bool resolution = false);
    void _cycleFit();
    // A toast in the page's own layer (above the controls while these show).
    void _toast(const QString& title, const QString& text = {});
    ui::KeyResult _onKey(ui::FocusNode& node, const ui::KeyEvent& event);
    bool _onBack();
    milliseconds _shown() const { return seekTarget.value_or(position.value()); }
    VideoFit fit();

    // ---- fields
    std::optional<PlayRequest> _req;
    std::shared_ptr<AppSession> appSession;
    std::shared_ptr<WarmVod> _warm;
    std::optional<PlaybackTuning> _tune;
    std::optional<std::shared_ptr<VideoOutput>> _vc;
    std::shared_ptr<app_session::detail::Shared<bool>> _tuned;
    std::vector<media::Subscription> subscriptions;
    ui::FocusNode screenFocus{QStringLiteral("player")};
    ui::FocusNode playFocus{QStringLiteral("play")};
    ui::FocusNode retryFocus{QStringLiteral("retry")};
    ui::FocusNode barFocus{QStringLiteral("bar")};
    ui::GlobalKey toastLayer;  // the overlay of the page's toasts
    ui::ValueNotifier<milliseconds> position{milliseconds(0)};
    bool leaving = false;
    std::optional<PlayRequest> nextRequest;
    bool tracksLoading = false;
    bool background = false;
    std::optional<VideoFit> _fit;
    TimerGroup::Member openTimeout{openTimers}, slowCheckTimer{openTimers};
    TimerGroup::Member seekDebounce{controlTimers};
    TimerGroup::Member saveTimer{pageTimers}, reopenReset{pageTimers};
    bool reopening = false;
    bool limitAsked = false;
    std::shared_ptr<app_session::detail::Shared<bool>> limitProbe;
    bool resumeOsd = false;
    bool saved = false;

    bool errorShown() const { return errorTitle.has_value(); }
    bool isTopPage();
    // Closes the page, past the guard that turns a plain pop into the back handler.
    void closePage();
    void logPlayer(const QString& text);
    void subscribe();
    ui::ListenerId _lifecycle = 0;
};

// The time a step or scrub may reach: 0 .. duration - 2 s, and 0 when the duration is under 2 s.
milliseconds clampTarget(milliseconds target, milliseconds duration);

}  // namespace player_screen::detail
