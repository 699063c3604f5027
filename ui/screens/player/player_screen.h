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
public:
    // ---- lifecycle
    void onCreate() override;
    void onDependenciesChanged() override;
    void dispose() override;
    void onLifecycle(ui::AppLifecycleState state);
    ui::ViewPtr build(ui::BuildContext& context) override;

    // ---- opening, resume and progress
    QCoro::Task<void> _start();
    std::optional<WatchEntry> _resumePoint(AppPrefs& prefs) const;
    QCoro::Task<std::optional<bool>> _askResume(WatchEntry point);
    QCoro::Task<void> _open(qint64 startMs);
    QCoro::Task<bool> _adoptWarm(std::shared_ptr<WarmVod> warm, qint64 startMs);
    void _save(bool done = false, bool notify = false);
    bool _saveNow(AppSession& session, bool done = false);
    void _writeUpNext(AppSession& session, const PlayRequest& next);
    void _finished();
    void _goNext(bool done);
    void _watchNext();
    void _declineNext();
    void _leave();
    std::optional<int> _nextLeft() const;
    milliseconds _pos() const { return position.value(); }
    static PlayRequest _withUrl(const PlayRequest& request, const QString& url);

    // ---- failure and recovery
    void _markReady();
    QCoro::Task<void> _endedBeforeStart(int seq);
    void _fail(QString reason);
    QCoro::Task<void> _failOn(QString reason, int seq);
    QCoro::Task<void> _askLimit(int seq, QString url);
    void _reopen();
    bool _canReopen() const;
    void _onStall();
    QCoro::Task<void> _stallCheck(int seq);
    ui::ViewPtr _errorView();
    void _retry();

    // ---- controls, seeking and track menus
    ui::ViewPtr _osdView(double pageWidth);
    void _showOsd(ui::FocusNode* focus = nullptr);
    void _armOsd();
    void _hideOsd();
    void _togglePlay();
    void _nudge(int seconds);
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

    // ---- lazy fields
    const PlayRequest& req();
    std::shared_ptr<MediaPlayer> p();
    std::shared_ptr<VideoOutput> vc();
    VideoFit fit();

    // ---- fields
    std::optional<PlayRequest> _req;
    std::shared_ptr<AppSession> appSession;
    bool _warmTaken = false;
    std::shared_ptr<WarmVod> _warm;
    std::shared_ptr<MediaPlayer> _p;
    std::optional<PlaybackTuning> _tune;
    std::optional<std::shared_ptr<VideoOutput>> _vc;
    std::shared_ptr<app_session::detail::Shared<bool>> _tuned;
    std::vector<media::Subscription> subscriptions;
    ui::FocusNode screenFocus{QStringLiteral("player")};
    ui::FocusNode playFocus{QStringLiteral("play")};
    ui::FocusNode retryFocus{QStringLiteral("retry")};
    ui::FocusNode barFocus{QStringLiteral("bar")};
    ui::GlobalKey toastLayer;  // the overlay of the page's toasts
    milliseconds duration{0};
    ui::ValueNotifier<milliseconds> position{milliseconds(0)};
    std::optional<milliseconds> seekTarget;
    bool playing = false;
    bool buffering = true;
    bool osdVisible = true;
    bool ready = false;
    bool askingResume = false;
    bool leaving = false;
    std::optional<PlayRequest> nextRequest;
    bool nextDeclined = false;
    bool tracksOpen = false;
    bool tracksLoading = false;
    std::optional<QString> errorTitle;
    bool failing = false;
    bool background = false;
    std::optional<VideoFit> _fit;
    std::optional<QString> errorHint;
    OpenFence openSeq;
    QString lastError;
    // The timers of one open; the controls'; those of the page, which outlive its opens (the
    // periodic save, and the calm after a reopen that forgives the reopens spent).
    TimerGroup openTimers, controlTimers, pageTimers;
    TimerGroup::Member openTimeout{openTimers}, stallTimer{openTimers}, errorGrace{openTimers}, slowCheckTimer{openTimers};
    TimerGroup::Member osdTimer{controlTimers}, seekDebounce{controlTimers};
    TimerGroup::Member saveTimer{pageTimers}, reopenReset{pageTimers};
    int reopens = 0;
    milliseconds lastGood{0};
    bool reopening = false;
    qint64 openStartMs = 0;
    RouteOnce routeChange;  // the page's one route change
    bool limitHit = false;
    bool limitAsked = false;
    std::shared_ptr<app_session::detail::Shared<bool>> limitProbe;
    bool resumeOsd = false;
    bool saved = false;

private:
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
