#pragma once
// Host rewrites of provider URLs: when a list's server cannot be reached, the panel may name
// another route to it, and from then on the API base, stream URLs and images go through it.
#include "platform/json/json.h"

#include <QString>
#include <map>
#include <optional>

struct RouteHosts {
    RouteHosts() = default;
    explicit RouteHosts(std::map<QString, QString> map) : hosts(std::move(map)) {}

    // Source authority -> target authority, both lower case ("host" or "host:port").
    std::map<QString, QString> hosts;
    bool empty() const { return hosts.empty(); }

    // The URL with its authority rewritten through the map, or the same text.
    QString apply(const QString& url) const;

    // The map a panel route answer gives for a list's server; none when the answer is not a
    // success or names no usable host.
    static std::optional<RouteHosts> fromAnswer(const Json* answer, const QString& serverUrl);
    // The text trimmed and lower-cased when it is a valid authority, else "".
    static QString cleanHost(const QString& text);
    // The lower-case authority of an http or https URL, else "".
    static QString authority(const QString& url);

    bool operator==(const RouteHosts&) const = default;
};

namespace route_hosts {

// The route hosts of the open list, for code without a provider client at hand (images).
RouteHosts& activeRoute();
void setActiveRoute(RouteHosts hosts);
// RouteHosts::apply of the active route.
QString routeUrl(const QString& url);

}  // namespace route_hosts
