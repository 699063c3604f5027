// Opening a list: the open run and its cap, the provider login with its route retry, the
// catalogue from the cache or the provider, the refresh of a cached catalogue while the boot
// screen shows, the boot steps, and the user's list change, refresh and part retry.
#include "app/app_session.h"

#include "platform/clock/timeline.h"

using namespace std::chrono_literals;

namespace {

const QString kLive = QStringLiteral("live");
const QString kVod = QStringLiteral("vod");
const QString kSeries = QStringLiteral("series");

}  // namespace

// ---- the open run

void app_session::detail::OpenRun::rearm(std::chrono::milliseconds d) {
    timer.cancel();
    timer.start(d, [this] {
        if (!finished && onCap) onCap();
    });
}

void app_session::detail::OpenRun::finish() {
    finished = true;
    timer.cancel();
}

void app_session::detail::OpenRun::cancel() {
    cancelled = true;
    finish();
}

std::shared_ptr<AppSession::OpenRun> AppSession::_beginRun() {
    if (openRun) openRun->cancel();
    auto run = std::make_shared<OpenRun>();
    std::weak_ptr<AppSession> weakSelf = weak_from_this();
    std::weak_ptr<OpenRun> weakRun = run;
    run->onCap = [weakSelf, weakRun] {
        auto s = weakSelf.lock();
        auto r = weakRun.lock();
        if (s && r) s->_onCap(r);
    };
    run->rearm(40s);
    openRun = run;
    return run;
}

void AppSession::_endRun(const std::shared_ptr<OpenRun>& run) {
    run->finish();
    if (openRun == run) openRun.reset();
}

void AppSession::_onCap(const std::shared_ptr<OpenRun>& run) {
    if (run->finished || openRun != run) return;
    if (run->routing > 0) {
        run->overran = true;
        return;
    }
    if (run->stage == QLatin1String("catalog") && run->progress) return;
    if (run->stage == QLatin1String("answer") || run->stage == QLatin1String("ready")) return;
    const QString stage = run->stage;
    run->cancel();
    openRun.reset();
    if (stage == QLatin1String("panel")) {
        _accessFail(QStringLiteral("timeout"), QStringLiteral("mac_initial"));
        _setPhase(Phase::network);
    } else if (stage == QLatin1String("list")) {
        _accessFail(QStringLiteral("list_timeout"), QStringLiteral("list_auth"));
        _issue(QStringLiteral("down"));
    } else {
        _accessFail(QStringLiteral("open_timeout"), QStringLiteral("list_open"));
        _issue(QStringLiteral("down"));
    }
}

QCoro::Task<std::optional<RouteHosts>> AppSession::_whileRouting(
    std::shared_ptr<OpenRun> run, std::shared_ptr<Shared<std::optional<RouteHosts>>> ask) {
    ++run->routing;
    std::optional<RouteHosts> hosts;
    try {
        hosts = co_await ask->wait();
    } catch (...) {
        --run->routing;
        throw;
    }
    --run->routing;
    if (run->routing == 0 && run->overran && !run->finished) {
        run->overran = false;
        run->rearm(20s);
    }
    co_return hosts;
}

// ---- opening

QCoro::Task<void> AppSession::_openList(PanelList list) {
    std::weak_ptr<AppSession> weak = weak_from_this();
    std::shared_ptr<OpenRun> run;
    bool mine = false;
    if (openRun && !openRun->finished) {
        run = openRun;
    } else {
        run = _beginRun();
        mine = true;
    }
    try {
        auto shared = std::make_shared<const PanelList>(std::move(list));
        co_await _openListRun(shared, run);
    } catch (...) {
        if (mine && !weak.expired()) _endRun(run);
        throw;
    }
    if (weak.expired()) co_return;
    if (mine) _endRun(run);
}

QCoro::Task<void> AppSession::_openListRun(std::shared_ptr<const PanelList> list, std::shared_ptr<OpenRun> run) {
    std::weak_ptr<AppSession> weak = weak_from_this();
    QCoro::Task<std::shared_ptr<const XtreamClient>> signIn = _signInList(list, run);
    const std::shared_ptr<const XtreamClient> c = co_await std::move(signIn);
    if (!c || weak.expired()) co_return;
    QCoro::Task<std::shared_ptr<Catalog>> opening = _openCatalog(c, run);
    const std::shared_ptr<Catalog> cat = co_await std::move(opening);
    if (!cat || weak.expired()) co_return;
    catalog = cat;
    _watchCatalog(cat);
    if (sync->stale) {
        QCoro::Task<bool> refresh = _refreshCachedOnOpen(cat, run);
        const bool goOn = co_await std::move(refresh);
        if (!goOn || weak.expired()) co_return;
    }
    co_await _enterHome(cat, run);
}

QCoro::Task<std::shared_ptr<const XtreamClient>> AppSession::_signInList(std::shared_ptr<const PanelList> list,
                                                                         std::shared_ptr<OpenRun> run) {
    std::weak_ptr<AppSession> weak = weak_from_this();
    currentList = list;
    steps.clear();
    _setPhase(Phase::boot);

    const std::optional<XtreamLogin> parsed = XtreamLogin::fromUrl(list->url);
    if (!parsed) {
        _accessFail(QStringLiteral("list_invalid"), QStringLiteral("list_auth"));
        _issue(QStringLiteral("invalid"));
        co_return std::shared_ptr<const XtreamClient>();
    }
    login = parsed;
    prefs->listScope = ListSync::listKey(*parsed);
    run->stage = QStringLiteral("list");
    auto c = std::make_shared<const XtreamClient>(*parsed, _routeHosts(*parsed));
    route_hosts::setActiveRoute(c->hosts);

    XtreamAuth outcome = co_await c->authenticate();
    timeline::mark("login", name(outcome.status));
    if (weak.expired() || run->cancelled) co_return std::shared_ptr<const XtreamClient>();
    if (outcome.status == XtreamAuthStatus::down && outcome.connectionFailure && _canAskRoute(*list, *parsed)) {
        const std::optional<RouteHosts> hosts = co_await _whileRouting(run, _askRoute(*list, *parsed));
        if (weak.expired() || run->cancelled) co_return std::shared_ptr<const XtreamClient>();
        if (hosts) {
            c = std::make_shared<const XtreamClient>(c->withHosts(*hosts));
            route_hosts::setActiveRoute(*hosts);
            outcome = co_await c->authenticate();
            if (weak.expired() || run->cancelled) co_return std::shared_ptr<const XtreamClient>();
        }
    }
    switch (outcome.status) {
    case XtreamAuthStatus::refused:
        _accessFail(QStringLiteral("list_refused"), QStringLiteral("list_auth"));
        _issue(QStringLiteral("refused"));
        co_return std::shared_ptr<const XtreamClient>();
    case XtreamAuthStatus::expired:
        _accessFail(QStringLiteral("list_expired"), QStringLiteral("list_auth"));
        _issue(QStringLiteral("expired"));
        co_return std::shared_ptr<const XtreamClient>();
    case XtreamAuthStatus::invalid:
        _accessFail(QStringLiteral("list_invalid"), QStringLiteral("list_auth"));
        _issue(QStringLiteral("invalid"));
        co_return std::shared_ptr<const XtreamClient>();
    case XtreamAuthStatus::down:
        _accessFail(QStringLiteral("list_down"), QStringLiteral("list_auth"));
        _issue(QStringLiteral("down"));
        co_return std::shared_ptr<const XtreamClient>();
    case XtreamAuthStatus::ok:
        break;
    }

    client = c;
    auth = outcome;
    steps[QStringLiteral("server")] = QStringLiteral("connected");
    run->stage = QStringLiteral("catalog");
    notifyListeners();
    co_return c;
}

QCoro::Task<std::shared_ptr<Catalog>> AppSession::_openCatalog(std::shared_ptr<const XtreamClient> c,
                                                               std::shared_ptr<OpenRun> run) {
    std::weak_ptr<AppSession> weak = weak_from_this();
    auto cats = std::make_shared<std::map<QString, std::size_t>>();
    std::weak_ptr<OpenRun> weakRun = run;
    auto onProgress = [weak, weakRun, cats](const QString& part, std::size_t count) {
        if (auto r = weakRun.lock()) r->progress = true;
        if (auto s = weak.lock()) s->_stepArrived(part, count, cats);
    };
    auto onBackground = [weak](const QString& part) {
        if (auto s = weak.lock()) s->_backgroundArrived(part);
    };

    std::shared_ptr<Catalog> cat;
    std::optional<ListLoadError> error;
    try {
        cat = co_await sync->open(*c, onBackground, onProgress);
    } catch (const ListLoadError& e) {
        error = e;
    }
    if (weak.expired() || run->cancelled) co_return std::shared_ptr<Catalog>();
    if (error && error->connectionFailure) {
        // The route ask of the failed client, joined to the run's cap. (Built before the
        // co_await: GCC 12 destroys braced temporaries of a co_await expression twice.) The
        // ask is started here and guards the session itself, so the task holding it keeps
        // nothing of the session.
        auto shared = std::make_shared<Shared<std::optional<RouteHosts>>>();
        async::launch(
            [routing = _routeAfterFail(c), shared]() mutable -> QCoro::Task<void> {
                std::shared_ptr<const XtreamClient> next;
                try {
                    next = co_await std::move(routing);
                } catch (...) {
                    shared->set(std::nullopt);
                    throw;
                }
                shared->set(next ? std::optional<RouteHosts>(next->hosts) : std::nullopt);
            },
            QStringLiteral("list_open"));
        const auto routed = co_await _whileRouting(run, shared);
        if (weak.expired() || run->cancelled) co_return std::shared_ptr<Catalog>();
        if (routed && client) {
            error.reset();
            cat.reset();
            try {
                cat = co_await sync->open(*client, onBackground, onProgress);
            } catch (const ListLoadError& e) {
                error = e;
            }
            if (weak.expired() || run->cancelled) co_return std::shared_ptr<Catalog>();
        }
    }
    timeline::mark("catalog", error ? QStringLiteral("failed") : QString());
    if (error || !cat) {
        const ListLoadError shown = error ? *error : ListLoadError(QStringLiteral("down"), false);
        _accessFail(QString::fromStdString(shown.what()), QStringLiteral("list_open"));
        _issue(QStringLiteral("down"));
        co_return std::shared_ptr<Catalog>();
    }
    co_return cat;
}

QCoro::Task<bool> AppSession::_refreshCachedOnOpen(std::shared_ptr<Catalog> cat, std::shared_ptr<OpenRun> run) {
    std::weak_ptr<AppSession> weak = weak_from_this();
    std::weak_ptr<OpenRun> cancelRun = run;
    std::function<bool()> runCancelled = [cancelRun] {
        auto r = cancelRun.lock();
        return !r || r->cancelled;
    };
    const std::optional<std::chrono::milliseconds> cap = 60s;
    const bool refreshed = co_await _refreshOnScreen(cat, cap, runCancelled);
    if (weak.expired() || run->cancelled || catalog != cat) co_return false;
    if (!refreshed) _accessFail(QStringLiteral("refresh on open failed: cache"), QStringLiteral("list_open"));
    co_return true;
}

QCoro::Task<void> AppSession::_enterHome(std::shared_ptr<Catalog> cat, std::shared_ptr<OpenRun> run) {
    std::weak_ptr<AppSession> weak = weak_from_this();
    auto mark = [this](const QString& key, const QString& value) {
        if (!steps.count(key)) steps[key] = value;
    };
    if (cat->pending.count(kVod)) mark(QStringLiteral("movies"), QStringLiteral("bg"));
    if (cat->pending.count(kSeries)) mark(QStringLiteral("series"), QStringLiteral("bg"));
    if (cat->failed.count(kVod)) mark(QStringLiteral("movies"), QStringLiteral("fail"));
    if (cat->failed.count(kSeries)) mark(QStringLiteral("series"), QStringLiteral("fail"));
    steps[QStringLiteral("ready")] = QStringLiteral("1");
    run->stage = QStringLiteral("ready");
    notifyListeners();

    async::start(_prepareLiveBuild(), QStringLiteral("list_open"));
    co_await Clock::delay(350ms);
    if (weak.expired()) co_return;
    if (catalog == cat && !run->cancelled) {
        timeline::mark("home");
        _setPhase(Phase::home);
        _startTimers();
    }
}

void AppSession::_stepArrived(const QString& part, std::size_t count, const CatsCounts& cats) {
    if (part == kLive) {
        steps[QStringLiteral("live")] = QString::number(count);
    } else if (part == kVod) {
        steps[QStringLiteral("movies")] = QString::number(count);
    } else if (part == kSeries) {
        steps[QStringLiteral("series")] = QString::number(count);
    } else {
        (*cats)[part] = count;
        if (cats->size() == 3) {
            std::size_t sum = 0;
            for (const auto& [k, v] : *cats) sum += v;
            steps[QStringLiteral("cats")] = QString::number(sum);
        }
    }
    if (phase == Phase::boot) notifyListeners();
}

QCoro::Task<bool> AppSession::_refreshOnScreen(std::shared_ptr<Catalog> cat,
                                               std::optional<std::chrono::milliseconds> cap,
                                               std::function<bool()> cancelled) {
    std::weak_ptr<AppSession> weak = weak_from_this();
    if (!client) co_return false;
    refreshing = true;
    // The timed-out flag belongs to this call: a later refresh never revives an abandoned one.
    auto timedOut = std::make_shared<bool>(false);
    auto cats = std::make_shared<std::map<QString, std::size_t>>();
    for (const char* k : {"live", "cats", "movies", "series"}) steps.erase(QString::fromLatin1(k));
    notifyListeners();

    std::function<bool()> abandon = [timedOut, cancelled] { return *timedOut || (cancelled && cancelled()); };
    // A refresh still running for a caller that gave it up is not joined: it is voided and a
    // fresh one starts.
    if (sync->refreshRunning() && _lastRefreshAbandon && _lastRefreshAbandon()) sync->stop();
    _lastRefreshAbandon = abandon;

    auto onPart = [weak, cats](const QString& part, std::size_t count) {
        if (auto s = weak.lock()) s->_stepArrived(part, count, cats);
    };
    std::shared_ptr<const XtreamClient> c = client;
    // The job holds the synchroniser, which keeps itself alive while it works, and reaches
    // the session only through its guard.
    auto job = [weak, sync = sync, c, abandon, onPart, timedOut, cancelled]() -> QCoro::Task<bool> {
        bool ok = co_await sync->refresh(*c, abandon, onPart);
        auto still = [&] { return !weak.expired() && !*timedOut && !(cancelled && cancelled()); };
        if (!ok && sync->connectionFailed && still()) {
            auto routing = weak.lock()->_routeAfterFail(c);
            auto next = co_await std::move(routing);
            if (next && still()) ok = co_await sync->refresh(*next, abandon, onPart);
        }
        co_return ok;
    };

    bool result = false;
    try {
        if (cap) {
            result = co_await app_session::detail::within<bool>(app_session::detail::call(job), *cap, false, timedOut);
        } else {
            result = co_await app_session::detail::call(job);
        }
    } catch (...) {
        if (!weak.expired()) refreshing = false;
        throw;
    }
    if (weak.expired()) co_return false;
    if (!result && catalog == cat) {
        cats->clear();
        _stepArrived(kLive, cat->count(kLive), cats);
        for (const char* p : {"live_cats", "vod_cats", "series_cats", "vod", "series"})
            _stepArrived(QString::fromLatin1(p), cat->count(QString::fromLatin1(p)), cats);
    }
    sync->stale = false;
    refreshing = false;
    co_return result;
}

void AppSession::_backgroundArrived(const QString& part) {
    if (sync->catalog && sync->catalog->failed.count(part))
        _accessFail(part + QStringLiteral(": background download failed"), QStringLiteral("list_bg"));
    notifyListeners();
}

QCoro::Task<void> AppSession::changeList(PanelList list) {
    _prefWritten(prefs->setPlaylistId(list.id), QStringLiteral("playlist_id"), QStringLiteral("list_open"));
    sync->stop();
    co_await _openList(std::move(list));
}

QCoro::Task<bool> AppSession::refreshList() {
    std::weak_ptr<AppSession> weak = weak_from_this();
    if (!client || !catalog || phase != Phase::home || refreshing) co_return false;
    _stopTimers();
    steps.clear();
    steps[QStringLiteral("server")] = QStringLiteral("connected");
    _setPhase(Phase::boot);
    const std::shared_ptr<const PanelList> list = currentList;
    const std::shared_ptr<Catalog> cat = catalog;
    const std::function<bool()> noCancel;
    const std::optional<std::chrono::milliseconds> noCap;
    const bool ok = co_await _refreshOnScreen(cat, noCap, noCancel);
    if (weak.expired()) co_return false;
    auto same = [&] { return phase == Phase::boot && currentList == list && catalog == cat; };
    if (same()) {
        steps[QStringLiteral("ready")] = QStringLiteral("1");
        notifyListeners();
        co_await Clock::delay(350ms);
        if (weak.expired()) co_return false;
    }
    if (same()) {
        if (!ok) _accessFail(QStringLiteral("refresh failed"), QStringLiteral("list_refresh"));
        notice = ok ? QStringLiteral("list_updated") : QStringLiteral("list_update_failed");
        _setPhase(Phase::home);
        _startTimers();
    }
    co_return ok;
}

QCoro::Task<bool> AppSession::retryCatalogPart(QString part) {
    std::weak_ptr<AppSession> weak = weak_from_this();
    if (!client || !catalog) co_return false;
    const std::shared_ptr<Catalog> cat = catalog;
    std::shared_ptr<const XtreamClient> c = client;
    auto running = sync->retryPart(*c, cat, part);
    notifyListeners();
    bool ok = co_await std::move(running);
    if (weak.expired()) co_return false;
    if (!ok && sync->connectionFailed && catalog == cat) {
        auto next = co_await _routeAfterFail(c);
        if (weak.expired()) co_return false;
        if (next && catalog == cat) ok = co_await sync->retryPart(*next, cat, part);
        if (weak.expired()) co_return false;
    }
    if (!ok && catalog == cat) _accessFail(part + QStringLiteral(": retry failed"), QStringLiteral("list_retry"));
    notifyListeners();
    co_return ok;
}
