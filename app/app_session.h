#pragma once
// The one session object of the program: it identifies the device, asks the panel for the
// device's answer, decides which screen shows (its Phase), opens the chosen list, runs the
// panel's timers and carries what the screens need. A change notifier: screens rebuild when
// it notifies; it never calls a screen.
//
// The class is split by concern over several files: app_session.cpp (core, start and the
// device answer), session_open.cpp (opening a list under its cap), session_routes.cpp (route
// requests), session_accounts.cpp (entry and account operations), session_timers.cpp (timers,
// messages, featured titles, lifecycle, log upload), session_updates.cpp (update offer) and
// session_fetch.cpp (the guides and details the screens ask of the provider).
//
// The session's coroutines hold it only through a weak guard (weak_from_this()): a session its
// owner let go is destroyed at once, even with requests under way, and after every co_await a
// coroutine returns when the guard has expired, before it touches the session. Everything runs
// on the UI thread, so a guard found alive stays so until the next suspension. What must finish
// on its own (the synchroniser's cache writes, the panel's requests) holds its own state.
#include "app/prefs.h"
#include "core/panel/app_log.h"
#include "core/panel/app_update.h"
#include "core/catalog/catalog.h"
#include "core/catalog/epg.h"
#include "core/catalog/media_info.h"
#include "core/panel/device.h"
#include "core/catalog/list_sync.h"
#include "core/catalog/live_groups.h"
#include "core/panel/panel_client.h"
#include "core/panel/panel_data.h"
#include "core/panel/person_search.h"
#include "core/catalog/route_hosts.h"
#include "core/catalog/xtream.h"
#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "platform/ui/listenable.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>
#include <vector>

enum class Phase { boot, network, entry, listIssue, home };
// "Phase.boot", ...
QString phaseName(Phase p);

namespace app_session::detail {

// One attempt to reach the device answer and open a list, under its time cap.
struct OpenRun {
    std::function<void()> onCap;
    Timer timer;
    int routing = 0;        // route asks of this run in flight
    bool overran = false;   // the cap expired while a route ask was in flight
    QString stage = QStringLiteral("panel");  // panel, answer, list, catalog, ready
    bool progress = false;  // in stage catalog, some part's records were built
    bool cancelled = false;
    bool finished = false;

    void rearm(std::chrono::milliseconds d);
    void finish();
    void cancel();
};

// A result that several callers may await; set once.
template <typename T>
class Shared {
public:
    bool done() const { return _value.has_value(); }
    const std::optional<T>& value() const { return _value; }
    void set(T v) {
        if (_value) return;
        _value.emplace(v);
        // A waiter may drop the last owner of this result while it runs.
        auto waiters = std::move(_waiters);
        for (auto& w : waiters) w.set(v);
    }
    QCoro::Task<T> wait() {
        if (_value) co_return *_value;
        async::Promise<T> mine;
        _waiters.push_back(mine);
        co_return co_await mine;
    }

private:
    std::optional<T> _value;
    std::vector<async::Promise<T>> _waiters;
};

// The task of a coroutine callable that keeps the callable (and its captures) alive until the
// task ends: a lambda's captures live in the closure, not in the coroutine's frame.
template <typename F>
auto call(F fn) -> std::invoke_result_t<F&> {
    co_return co_await fn();
}

// Starts a task into a shared result (failures give fallback).
template <typename T>
std::shared_ptr<Shared<T>> share(QCoro::Task<T> task, T fallback, const QString& where) {
    auto s = std::make_shared<Shared<T>>();
    async::launch(
        [task = std::move(task), s, fallback]() mutable -> QCoro::Task<void> {
            try {
                s->set(co_await std::move(task));
            } catch (...) {
                s->set(fallback);
                throw;
            }
        },
        where);
    return s;
}

// The task's result, or onTimeout when it has not ended after limit (it runs on, unheard).
template <typename T>
QCoro::Task<T> within(QCoro::Task<T> task, std::chrono::milliseconds limit, T onTimeout,
                      std::shared_ptr<bool> timedOut) {
    auto s = share<T>(std::move(task), onTimeout, QStringLiteral("session"));
    const Clock::TimerId timer = Clock::current().schedule(limit, [s, onTimeout, timedOut] {
        if (s->done()) return;
        if (timedOut) *timedOut = true;
        s->set(onTimeout);
    });
    T result = co_await s->wait();
    Clock::current().cancel(timer);
    co_return result;
}

// The key of the live-build memo.
struct LiveBuildKey {
    const Catalog* catalog = nullptr;
    const LiveStream* liveData = nullptr;  // identity of the live list's storage
    std::size_t liveCount = 0;
    quint64 revision = 0;  // changes of the catalogue seen by the session
    QString tags;
    QString grouping;
    bool operator==(const LiveBuildKey&) const = default;
};

}  // namespace app_session::detail

class AppSession : public ui::ChangeNotifier, public std::enable_shared_from_this<AppSession> {
public:
    using OpenRun = app_session::detail::OpenRun;
    template <typename T>
    using Shared = app_session::detail::Shared<T>;

    // Builds the session over the list cache folder, the error log, the platform facts and
    // the preferences. The log must outlive the session.
    static std::shared_ptr<AppSession> create(QString listCacheRoot, AppLog& log, PlatformInfo platform,
                                              std::shared_ptr<AppPrefs> prefs);
    ~AppSession() override;
    AppSession(const AppSession&) = delete;
    AppSession& operator=(const AppSession&) = delete;

    // ---- fields (screens read those noted in the header's comment of each)
    std::shared_ptr<AppPrefs> prefs;
    PlatformInfo platform;
    std::shared_ptr<PanelClient> panel;
    std::shared_ptr<ListSync> sync;
    AppLog& log;
    Phase phase = Phase::boot;
    QString macAddress;
    QString deviceKey;
    std::optional<PanelData> panelData;
    LoginOptions loginOptions;
    QString siteUrl;
    LoginSource loginSource = LoginSource::mac;
    QString partnerName;
    QString entryMode = QStringLiteral("mac");
    QString issueReason;
    std::shared_ptr<const PanelList> currentList;
    bool adultUnlocked = false;
    std::shared_ptr<const XtreamClient> client;
    std::optional<XtreamAuth> auth;
    std::shared_ptr<Catalog> catalog;
    std::optional<XtreamLogin> login;
    std::map<QString, QString> steps;
    std::set<QString> closedMessages;
    std::vector<PanelMessage> messages;
    std::unique_ptr<Timer> refreshTimer, pingTimer, errorsTimer;
    qint64 lastRefresh = 0;  // ms since the epoch
    struct RouteEntry {
        qint64 expires = 0;  // ms since the epoch
        RouteHosts hosts;
    };
    struct ProbeEntry {
        qint64 at = 0;
        std::shared_ptr<Shared<bool>> down;
    };
    std::set<QString> routeAsked;
    std::map<QString, RouteEntry> routeCache;
    std::map<QString, std::shared_ptr<Shared<std::optional<RouteHosts>>>> routeAsks;
    std::map<QString, ProbeEntry> probeCache;
    std::shared_ptr<OpenRun> openRun;
    ui::ValueNotifier<std::shared_ptr<const AppUpdate>> updateOffer;
    qint64 lastUpdateCheck = 0;
    bool updateBusy = false;
    bool foreground = true;
    std::unique_ptr<Timer> updateTimer;
    std::optional<TmdbFeatured> featuredPicks;
    qint64 lastFeaturedAsk = 0;
    // Shared with the screens that hold channels of it: a rebuild replaces the memo, and the
    // old build lives on while a screen still holds it.
    std::shared_ptr<const LiveBuild> liveBuildMemo;
    std::optional<app_session::detail::LiveBuildKey> liveBuildKey;
    // Called with a live build made ahead of its first reader, while the boot screen still
    // shows: what the pages derive from the build can be made then too.
    std::function<void(const std::shared_ptr<const LiveBuild>&)> onLiveBuildReady;
    std::optional<QString> notice;
    bool refreshing = false;
    std::optional<Phase> entryBack;
    bool removeUnsupported = false;
    std::optional<qint64> errorsDue;  // ms since the epoch

    // The extra minutes (0..59) of the panel refresh; replaceable in tests.
    std::function<int()> randomMinutes;

    // ---- session core
    QCoro::Task<void> start();
    QCoro::Task<void> retry();
    std::shared_ptr<const LiveBuild> liveBuild();
    QStringList qualityTags() const;
    static const QStringList& builtInQualityTags();

    // ---- opening a list
    QCoro::Task<void> changeList(PanelList list);
    QCoro::Task<bool> refreshList();
    QCoro::Task<bool> retryCatalogPart(QString part);

    // ---- routes
    QCoro::Task<std::optional<QString>> streamRoute(QString url);

    // ---- entry and accounts
    void setEntryMode(const QString& mode);
    void openEntry(std::optional<QString> mode = std::nullopt, std::optional<Phase> back = std::nullopt);
    bool entryGoBack();
    QCoro::Task<std::optional<QString>> macRetry();
    QCoro::Task<std::optional<QString>> partnerLogin(QString code, QString username, QString password);
    QCoro::Task<std::optional<QString>> logoutPartner();
    QCoro::Task<std::optional<QString>> removeList();
    bool canRemoveList() const;
    QString activePlaylistId() const;

    // ---- timers, messages, featured titles, lifecycle, log upload
    void onBackground();
    void onForeground();
    std::optional<PanelMessage> nextMessage() const;
    void closeMessage(const PanelMessage& message);
    std::optional<QString> takeNotice();
    const TmdbFeatured& featured();
    QStringList homeLiveChannels() const;
    PersonSearch& people();
    QString lang() const;
    QCoro::Task<void> refreshFeatured();
    QCoro::Task<void> ping();
    QCoro::Task<void> refreshPanel();
    QCoro::Task<void> sendErrors(std::chrono::milliseconds gap = std::chrono::seconds(900));

    // ---- what the screens ask of the open list's provider (no screen calls the client itself);
    // without an open list nothing is asked and each gives its failure
    // A channel's guide read on the login's clock skew (see epg::fetchGuide).
    QCoro::Task<GuideFetch> guide(QString streamId, EpgRequest request);
    QCoro::Task<Fetched<MovieInfo>> movieInfo(QString vodId);
    QCoro::Task<Fetched<SeriesInfo>> seriesInfo(QString seriesId);

    // ---- update offer
    QCoro::Task<UpdateCheckResult> checkUpdate(bool userInitiated = false);
    bool autoUpdateOn() const;
    QCoro::Task<void> snoozeUpdate(AppUpdate offer);
    QStringList updateFallbackOrigins() const;

    // ---- private steps (reached by tests)
    void _setPhase(Phase p);
    QCoro::Task<std::optional<QString>> _applyAnswer(Json data, bool macRetry = false);
    void _issue(const QString& reason);
    void _accessFail(const QString& text, const QString& where);
    // Logs a preference write that failed; the flow goes on with the value in memory.
    bool _prefWritten(bool ok, const QString& key, const QString& where);

    std::shared_ptr<OpenRun> _beginRun();
    void _endRun(const std::shared_ptr<OpenRun>& run);
    void _onCap(const std::shared_ptr<OpenRun>& run);
    QCoro::Task<void> _openList(PanelList list);
    QCoro::Task<void> _openListRun(std::shared_ptr<const PanelList> list, std::shared_ptr<OpenRun> run);
    // The phases of an open, each ending the open (none or false) when it stopped it: the
    // provider login with its route ask, the catalogue with its route retry, the refresh of
    // a cached catalogue, and the boot steps' end before home.
    QCoro::Task<std::shared_ptr<const XtreamClient>> _signInList(std::shared_ptr<const PanelList> list,
                                                                 std::shared_ptr<OpenRun> run);
    QCoro::Task<std::shared_ptr<Catalog>> _openCatalog(std::shared_ptr<const XtreamClient> c, std::shared_ptr<OpenRun> run);
    QCoro::Task<bool> _refreshCachedOnOpen(std::shared_ptr<Catalog> cat, std::shared_ptr<OpenRun> run);
    QCoro::Task<void> _enterHome(std::shared_ptr<Catalog> cat, std::shared_ptr<OpenRun> run);
    using CatsCounts = std::shared_ptr<std::map<QString, std::size_t>>;
    void _stepArrived(const QString& part, std::size_t count, const CatsCounts& cats);
    QCoro::Task<bool> _refreshOnScreen(std::shared_ptr<Catalog> cat, std::optional<std::chrono::milliseconds> cap,
                                       std::function<bool()> cancelled);
    void _backgroundArrived(const QString& part);
    void _watchCatalog(const std::shared_ptr<Catalog>& cat);
    app_session::detail::LiveBuildKey _liveBuildKey();
    void _keepLiveBuild(std::shared_ptr<const LiveBuild> build, app_session::detail::LiveBuildKey key);
    // Groups the channels in the worker while the boot screen still shows, so that the first
    // page that asks for the live build finds it made.
    QCoro::Task<void> _prepareLiveBuild();

    RouteHosts _routeHosts(const XtreamLogin& login) const;
    bool _canAskRoute(const PanelList& list, const XtreamLogin& login) const;
    std::shared_ptr<Shared<std::optional<RouteHosts>>> _askRoute(const PanelList& list, const XtreamLogin& login);
    QCoro::Task<std::optional<RouteHosts>> _whileRouting(std::shared_ptr<OpenRun> run,
                                                         std::shared_ptr<Shared<std::optional<RouteHosts>>> ask);
    QCoro::Task<std::shared_ptr<const XtreamClient>> _routeAfterFail(std::shared_ptr<const XtreamClient> failed);
    std::shared_ptr<Shared<bool>> _probe(const std::shared_ptr<const XtreamClient>& c);
    static qint64 _routeTtlSeconds(const std::optional<Json>& body);

    QCoro::Task<void> _leaveList();

    void _startTimers();
    void _stopTimers();
    void _armErrors();
    void _onErrorsTimer();
    void _onRefreshTimer();
    void _armRefresh();

private:
    AppSession(QString listCacheRoot, AppLog& log, PlatformInfo platform, std::shared_ptr<AppPrefs> prefs);

    std::unique_ptr<PersonSearch> _people;
    // The value in memory when its preference write failed.
    std::optional<QStringList> _tagsInMemory;
    std::optional<QStringList> _homeInMemory;
    // The catalogue being watched for changes (the live-build memo's revision).
    std::weak_ptr<Catalog> _watched;
    ui::ListenerId _watchId = 0;
    quint64 _catalogRevision = 0;
    // The abandon test of the last catalogue refresh this session started.
    std::function<bool()> _lastRefreshAbandon;
};
