// The update offer: when to ask the panel, how its answer becomes the published offer, the
// postponement, and the origins the offered file may be fetched from.
#include "app/app_session.h"

#include <QUrl>

using namespace std::chrono_literals;

bool AppSession::autoUpdateOn() const {
    const QString type = platform.appType();
    return type == QLatin1String("windows") && app_update::autoUpdateFor(type);
}

QCoro::Task<UpdateCheckResult> AppSession::checkUpdate(bool userInitiated) {
    std::weak_ptr<AppSession> weak = weak_from_this();
    if (!autoUpdateOn()) co_return UpdateCheckResult::disabled;
    if (updateBusy) co_return UpdateCheckResult::busy;
    if (!foreground) co_return UpdateCheckResult::deferred;
    const qint64 now = Clock::current().nowMs();
    if (!userInitiated && !app_update::dueCheck(now, lastUpdateCheck)) co_return UpdateCheckResult::deferred;
    updateBusy = true;
    UpdateCheckResult result = UpdateCheckResult::failed;
    try {
        const QString type = platform.appType();
        const bool windows = type == QLatin1String("windows");
        PanelOptions o;
        Json extra = Json::object();
        if (!platform.abi.isEmpty()) extra["abi"] = platform.abi.toStdString();
        extra["lang"] = lang().toStdString();
        o.extra = std::move(extra);
        o.timeout = 10s;
        o.v2only = windows;
        o.httpsOnly = windows;
        const PanelResponse r = co_await panel->post(QStringLiteral("/app_update"), o);
        if (weak.expired()) co_return UpdateCheckResult::failed;
        [&] {
            if (r.unsupported) {
                result = UpdateCheckResult::unsupported;
                return;
            }
            if (r.transport || !r.body || !r.body->is_object()) return;
            if (json::text(*r.body, "status") != QLatin1String("ok")) return;
            const Json* update = json::member(*r.body, "update");
            if (!update) return;
            std::optional<AppUpdate> read;
            if (!update->is_null()) {
                read = AppUpdate::fromJson(*update);
                if (!read || !app_update::parts(read->version)) return;
            }
            if (windows) {
                // Trust is judged on the base that gave this answer, not on whichever base
                // answered last by the time it is read.
                std::optional<QString> base;
                if (r.baseIndex && *r.baseIndex >= 0 && *r.baseIndex < panel->bases().size())
                    base = panel->bases().at(*r.baseIndex);
                if (!app_update::updateSourceTrusted(type, base)) return;
                if (read && !app_update::updateFileFits(type, *read)) return;
            }
            const std::optional<AppUpdate> offer = app_update::offerFrom(r.body);
            lastUpdateCheck = now;
            std::shared_ptr<const AppUpdate> value;
            bool postponed = false;
            if (offer) {
                postponed = !userInitiated && !offer->required &&
                            app_update::snoozed(offer->version, prefs->updateSnoozedVersion(),
                                                prefs->updateSnoozedAt().isValid()
                                                    ? prefs->updateSnoozedAt().toMSecsSinceEpoch()
                                                    : 0,
                                                now);
                if (!postponed) value = std::make_shared<const AppUpdate>(*offer);
            }
            updateOffer.setValue(value);
            result = value ? UpdateCheckResult::available
                           : (postponed ? UpdateCheckResult::deferred : UpdateCheckResult::noOffer);
        }();
    } catch (...) {
        result = UpdateCheckResult::failed;
    }
    updateBusy = false;
    co_return result;
}

QCoro::Task<void> AppSession::snoozeUpdate(AppUpdate offer) {
    const auto& current = updateOffer.value();
    if (current && (*current == offer || current->version == offer.version)) updateOffer.setValue(nullptr);
    prefs->setUpdateSnooze(offer.version, Clock::current().now());
    co_return;
}

QStringList AppSession::updateFallbackOrigins() const {
    const QStringList& bases = panel->bases();
    const int n = int(bases.size());
    QStringList out;
    if (n == 0) return out;
    const int start = std::clamp(panel->lastGood().value_or(0), 0, n - 1);
    for (int i = 0; i < n; ++i) {
        const QUrl u(bases.at((start + i) % n).trimmed());
        if (!u.isValid() || u.scheme().isEmpty() || u.host().isEmpty()) continue;
        const QString origin = u.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                          QUrl::RemoveUserInfo)
                                   .toString(QUrl::FullyEncoded);
        if (!out.contains(origin)) out.push_back(origin);
    }
    return out;
}
