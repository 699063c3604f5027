#include "core/catalog/route_hosts.h"

#include <QRegularExpression>

namespace {

const QRegularExpression& urlParts() {
    static const QRegularExpression re(QStringLiteral("^(https?://)([^/?#]+)(.*)$"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
    return re;
}

const QRegularExpression& trailingPort() {
    static const QRegularExpression re(QStringLiteral(":\\d+$"));
    return re;
}

const QRegularExpression& validAuthority() {
    static const QRegularExpression re(QStringLiteral("^([a-z0-9.\\-]+|\\[[0-9a-f:.]+\\])(:\\d{1,5})?$"));
    return re;
}

const QRegularExpression& httpAuthority() {
    static const QRegularExpression re(QStringLiteral("^https?://([^/?#@]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// A trailing ":digits" of an authority, or "".
QString portOf(const QString& authority) {
    const auto m = trailingPort().match(authority);
    return m.hasMatch() ? m.captured(0) : QString();
}

}  // namespace

QString RouteHosts::apply(const QString& url) const {
    if (hosts.empty()) return url;
    const auto m = urlParts().match(url);
    if (!m.hasMatch()) return url;
    const QString scheme = m.captured(1);
    const QString auth = m.captured(2);
    const QString rest = m.captured(3);
    if (auth.contains(QLatin1Char('@'))) return url;

    const QString a = auth.toLower();
    const QString p = portOf(a);
    const QString h = a.left(a.size() - p.size());
    const QString d = scheme.toLower().startsWith(QLatin1String("https")) ? QStringLiteral(":443")
                                                                           : QStringLiteral(":80");
    auto find = [this](const QString& key) -> const QString* {
        auto it = hosts.find(key);
        return it == hosts.end() ? nullptr : &it->second;
    };

    QString target;
    if (const QString* t = find(a)) {
        target = *t;
    } else if (const QString* t2 = p.isEmpty() ? find(h + d) : nullptr) {
        target = *t2;
    } else if (const QString* t3 = p == d ? find(h) : nullptr) {
        target = *t3;
    } else if (const QString* t4 = find(h)) {
        target = *t4;
        if (portOf(target).isEmpty()) target += p;
    } else {
        return url;
    }
    return scheme + target + rest;
}

std::optional<RouteHosts> RouteHosts::fromAnswer(const Json* answer, const QString& serverUrl) {
    if (!answer || !answer->is_object()) return std::nullopt;
    const Json* status = json::member(*answer, "status");
    if (!status || !status->is_string() || status->get_ref<const std::string&>() != "success") return std::nullopt;

    const QString from = authority(serverUrl);
    QString to = cleanHost(json::text(*answer, "host"));
    if (to.isEmpty()) to = cleanHost(authority(json::text(*answer, "url")));
    if (from.isEmpty() || to.isEmpty()) return std::nullopt;
    if (portOf(to).isEmpty()) to += portOf(from);

    std::map<QString, QString> map{{from, to}};
    if (const Json* extra = json::member(*answer, "hosts"); extra && extra->is_object()) {
        for (auto it = extra->begin(); it != extra->end(); ++it) {
            if (!it.value().is_string()) continue;
            const QString k = cleanHost(QString::fromStdString(it.key()));
            const QString v = cleanHost(json::text(it.value()));
            if (!k.isEmpty() && !v.isEmpty()) map[k] = v;
        }
    }
    return RouteHosts(std::move(map));
}

QString RouteHosts::cleanHost(const QString& text) {
    const QString t = text.trimmed().toLower();
    return validAuthority().match(t).hasMatch() ? t : QString();
}

QString RouteHosts::authority(const QString& url) {
    const auto m = httpAuthority().match(url);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

namespace route_hosts {

RouteHosts& activeRoute() {
    static RouteHosts active;
    return active;
}

void setActiveRoute(RouteHosts value) { activeRoute() = std::move(value); }

QString routeUrl(const QString& url) { return activeRoute().apply(url); }

}  // namespace route_hosts
