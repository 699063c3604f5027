// Route requests: another way to a provider server that cannot be reached, asked of the
// panel at most once per list in a run of the program, cached per list for its time to live
// and fed into the provider client and the active route of network images.
#include "app/app_session.h"

#include <cmath>

using namespace std::chrono_literals;

RouteHosts AppSession::_routeHosts(const XtreamLogin& l) const {
    const auto it = routeCache.find(ListSync::listKey(l));
    if (it != routeCache.end() && it->second.expires > Clock::current().nowMs()) return it->second.hosts;
    return RouteHosts();
}

bool AppSession::_canAskRoute(const PanelList& list, const XtreamLogin& l) const {
    if (list.id.isEmpty() || !panelData) return false;
    bool known = false;
    for (const PanelList& p : panelData->lists)
        if (p.id == list.id) known = true;
    return known && !routeAsked.count(ListSync::listKey(l));
}

qint64 AppSession::_routeTtlSeconds(const std::optional<Json>& body) {
    if (!body) return 3600;
    const Json* v = json::member(*body, "ttl");
    if (!v) return 3600;
    bool ok = false;
    const double n = json::text(*v).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(n) || n <= 0) return 3600;
    const qint64 whole = static_cast<qint64>(std::floor(std::min(n, 86400.0)));
    return whole > 0 ? whole : 3600;
}

std::shared_ptr<AppSession::Shared<std::optional<RouteHosts>>> AppSession::_askRoute(const PanelList& list,
                                                                                    const XtreamLogin& l) {
    const QString key = ListSync::listKey(l);
    if (auto it = routeAsks.find(key); it != routeAsks.end()) return it->second;
    if (!_canAskRoute(list, l)) {
        auto none = std::make_shared<Shared<std::optional<RouteHosts>>>();
        none->set(std::nullopt);
        return none;
    }
    routeAsked.insert(key);
    std::weak_ptr<AppSession> weak = weak_from_this();
    PanelOptions o;
    o.extra = Json::object({{"device_key", deviceKey.toStdString()}, {"playlist_id", list.id.toStdString()}});
    o.timeout = 8s;
    o.stop5xx = true;
    auto ask = [weak, panel = panel, o, key, server = l.server]() -> QCoro::Task<std::optional<RouteHosts>> {
        auto timedOut = std::make_shared<bool>(false);
        const PanelResponse fallback = PanelResponse::transportResponse();
        const PanelResponse r = co_await app_session::detail::within<PanelResponse>(
            panel->post(QStringLiteral("/playlist_route"), o), 10s, fallback, timedOut);
        auto s = weak.lock();
        if (!s) co_return std::nullopt;
        const Json* body = r.body ? &*r.body : nullptr;
        std::optional<RouteHosts> hosts = RouteHosts::fromAnswer(body, server);
        if (hosts) s->routeCache[key] = RouteEntry{Clock::current().nowMs() + _routeTtlSeconds(r.body) * 1000, *hosts};
        co_return hosts;
    };
    auto shared = app_session::detail::share<std::optional<RouteHosts>>(app_session::detail::call(ask), std::nullopt, QStringLiteral("route"));
    if (!shared->done()) {
        routeAsks[key] = shared;
        async::launch(
            [weak, key, shared]() -> QCoro::Task<void> {
                co_await shared->wait();
                if (auto s = weak.lock()) {
                    auto it = s->routeAsks.find(key);
                    if (it != s->routeAsks.end() && it->second == shared) s->routeAsks.erase(it);
                }
            },
            QStringLiteral("route"));
    }
    return shared;
}

QCoro::Task<std::shared_ptr<const XtreamClient>> AppSession::_routeAfterFail(std::shared_ptr<const XtreamClient> failed) {
    std::weak_ptr<AppSession> weak = weak_from_this();
    if (!currentList || !client || !failed) co_return std::shared_ptr<const XtreamClient>();
    const QString key = ListSync::listKey(failed->login);
    if (ListSync::listKey(client->login) != key) co_return std::shared_ptr<const XtreamClient>();
    const std::shared_ptr<const PanelList> list = currentList;
    const std::optional<RouteHosts> hosts = co_await _askRoute(*list, failed->login)->wait();
    if (weak.expired()) co_return std::shared_ptr<const XtreamClient>();
    if (hosts && client && ListSync::listKey(client->login) == key) {
        auto next = std::make_shared<const XtreamClient>(client->withHosts(*hosts));
        client = next;
        route_hosts::setActiveRoute(*hosts);
        co_return next;
    }
    co_return std::shared_ptr<const XtreamClient>();
}

std::shared_ptr<AppSession::Shared<bool>> AppSession::_probe(const std::shared_ptr<const XtreamClient>& c) {
    const QString key = ListSync::listKey(c->login) + QLatin1Char('|') + c->base;
    const qint64 now = Clock::current().nowMs();
    if (auto it = probeCache.find(key); it != probeCache.end() && now - it->second.at < 30'000) return it->second.down;
    auto probe = [c]() -> QCoro::Task<bool> {
        const XtreamAuth a = co_await c->authenticate(8s);
        co_return a.status == XtreamAuthStatus::down && a.connectionFailure;
    };
    auto down = app_session::detail::share<bool>(app_session::detail::call(probe), false, QStringLiteral("probe"));
    probeCache[key] = ProbeEntry{now, down};
    if (!down->done()) {
        std::weak_ptr<AppSession> weak = weak_from_this();
        async::launch(
            [weak, key, down]() -> QCoro::Task<void> {
                co_await down->wait();
                if (auto s = weak.lock()) {
                    auto it = s->probeCache.find(key);
                    if (it != s->probeCache.end() && it->second.down == down) it->second.at = Clock::current().nowMs();
                }
            },
            QStringLiteral("probe"));
    }
    return down;
}

QCoro::Task<std::optional<QString>> AppSession::streamRoute(QString url) {
    std::weak_ptr<AppSession> weak = weak_from_this();
    if (!client || !currentList) co_return std::nullopt;
    std::shared_ptr<const XtreamClient> c = client;
    if (!routeAsks.count(ListSync::listKey(c->login))) {
        if (!_canAskRoute(*currentList, c->login)) co_return std::nullopt;
        const bool down = co_await _probe(c)->wait();
        if (weak.expired() || !down || client != c) co_return std::nullopt;
    }
    auto next = co_await _routeAfterFail(c);
    if (!next) co_return std::nullopt;
    const QString routed = next->hosts.apply(url);
    if (routed == url) co_return std::nullopt;
    co_return routed;
}
