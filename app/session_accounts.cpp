// Entry and account operations: the entry screen's mode and the way back from it, the MAC
// retry, partner sign-in and sign-out, and the removal of the active list.
#include "app/app_session.h"

#include <QRegularExpression>

using namespace std::chrono_literals;

namespace {

// A panel request given up after 15 s; the flag tells a time-out from a transport failure.
QCoro::Task<PanelResponse> postCapped(std::shared_ptr<PanelClient> panel, QString path, PanelOptions o,
                                      std::shared_ptr<bool> timedOut) {
    co_return co_await app_session::detail::within<PanelResponse>(panel->post(path, o), 15s,
                                                                  PanelResponse::transportResponse(), timedOut);
}

}  // namespace

void AppSession::setEntryMode(const QString& mode) {
    entryMode = mode;
    notifyListeners();
}

void AppSession::openEntry(std::optional<QString> mode, std::optional<Phase> back) {
    if (mode) entryMode = *mode;
    entryBack = back;
    _setPhase(Phase::entry);
}

bool AppSession::entryGoBack() {
    if (!entryBack) return false;
    const Phase p = *entryBack;
    entryBack.reset();
    _setPhase(p);
    return true;
}

QString AppSession::activePlaylistId() const {
    const QString id = currentList ? currentList->id : prefs->playlistId();
    if (!panelData) return QString();
    for (const PanelList& l : panelData->lists)
        if (l.id == id) return id;
    return QString();
}

bool AppSession::canRemoveList() const {
    return loginSource == LoginSource::mac && !activePlaylistId().isEmpty() && !removeUnsupported;
}

QCoro::Task<std::optional<QString>> AppSession::macRetry() {
    std::weak_ptr<AppSession> weak = weak_from_this();
    _prefWritten(prefs->setLoginMode(QStringLiteral("mac")), QStringLiteral("login_mode"), QStringLiteral("mac_retry"));
    PanelOptions o;
    o.answer4xx = true;
    o.accessErrors = true;
    auto timedOut = std::make_shared<bool>(false);
    const PanelResponse r = co_await postCapped(panel, QStringLiteral("/playlist_information"), o, timedOut);
    if (weak.expired()) co_return std::nullopt;
    if (r.transport) {
        _accessFail(*timedOut ? QStringLiteral("timeout") : QStringLiteral("transport"), QStringLiteral("mac_retry"));
        co_return QStringLiteral("login_err_transport");
    }
    if (auto code = PanelData::accessError(r.body)) co_return QStringLiteral("login_err_") + *code;
    const std::optional<Json> data = r.data();
    if (PanelData::isAccessData(data)) co_return co_await _applyAnswer(*data, true);
    _accessFail(QStringLiteral("invalid_response"), QStringLiteral("mac_retry"));
    co_return QStringLiteral("login_err_generic");
}

QCoro::Task<std::optional<QString>> AppSession::partnerLogin(QString code, QString username, QString password) {
    std::weak_ptr<AppSession> weak = weak_from_this();
    code = code.trimmed();
    username = username.trimmed();
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9]{1,20}$"));
    if (!code.isEmpty() && !form.match(code).hasMatch()) {
        _accessFail(QStringLiteral("form_code_format"), QStringLiteral("partner_login"));
        co_return QStringLiteral("login_err_code_format");
    }
    if (code.isEmpty() || username.isEmpty() || password.isEmpty()) {
        _accessFail(QStringLiteral("form_empty"), QStringLiteral("partner_login"));
        co_return QStringLiteral("login_err_empty");
    }
    _prefWritten(prefs->setLoginMode(QStringLiteral("partner")), QStringLiteral("login_mode"),
                 QStringLiteral("partner_login"));
    PanelOptions o;
    o.extra = Json::object({{"partner_code", code.toStdString()},
                            {"username", username.toStdString()},
                            {"password", password.toStdString()},
                            {"device_key", deviceKey.toStdString()}});
    o.answer4xx = true;
    o.accessErrors = true;
    auto timedOut = std::make_shared<bool>(false);
    const PanelResponse r = co_await postCapped(panel, QStringLiteral("/partner_login"), o, timedOut);
    if (weak.expired()) co_return std::nullopt;
    if (r.transport) {
        _accessFail(*timedOut ? QStringLiteral("timeout") : QStringLiteral("transport"), QStringLiteral("partner_login"));
        co_return QStringLiteral("login_err_transport");
    }
    const std::optional<QString> err = PanelData::accessError(r.body);
    const std::optional<Json> data = r.data();
    if (!err && PanelData::isAccessData(data)) {
        const PanelData answer = PanelData::fromJson(*data);
        if (answer.hasOwnPlaylist && !answer.lists.empty()) {
            co_await _applyAnswer(*data);
            co_return std::nullopt;
        }
        const Json* own = json::member(*data, "has_own_playlist");
        const Json* urls = json::member(*data, "urls");
        if (own && own->is_boolean() && !own->get<bool>() && !answer.deviceKey.isEmpty() && urls && urls->is_array())
            co_return QStringLiteral("login_err_device_access");
    }
    if (err && *err == QLatin1String("login_disabled")) {
        loginOptions = LoginOptions{true, false};
        entryMode = QStringLiteral("mac");
        notifyListeners();
        co_return QStringLiteral("login_err_login_disabled");
    }
    if (!err) _accessFail(QStringLiteral("invalid_response"), QStringLiteral("partner_login"));
    co_return QStringLiteral("login_err_") + err.value_or(QStringLiteral("generic"));
}

QCoro::Task<std::optional<QString>> AppSession::logoutPartner() {
    std::weak_ptr<AppSession> weak = weak_from_this();
    PanelOptions o;
    o.extra = Json::object({{"device_key", deviceKey.toStdString()}});
    o.answer4xx = true;
    auto timedOut = std::make_shared<bool>(false);
    const PanelResponse r = co_await postCapped(panel, QStringLiteral("/partner_logout"), o, timedOut);
    if (weak.expired()) co_return std::nullopt;
    const std::optional<Json> data = r.data();
    if (!r.transport && !PanelData::errorCode(r.body) && data) {
        co_await _leaveList();
        if (weak.expired()) co_return std::nullopt;
        co_await _applyAnswer(*data);
        co_return std::nullopt;
    }
    co_return QStringLiteral("logout_err");
}

QCoro::Task<std::optional<QString>> AppSession::removeList() {
    std::weak_ptr<AppSession> weak = weak_from_this();
    PanelOptions o;
    o.extra = Json::object({{"device_key", deviceKey.toStdString()}, {"playlist_id", activePlaylistId().toStdString()}});
    o.answer4xx = true;
    auto timedOut = std::make_shared<bool>(false);
    const PanelResponse r = co_await postCapped(panel, QStringLiteral("/playlist_remove"), o, timedOut);
    if (weak.expired()) co_return std::nullopt;
    if (r.unsupported) {
        removeUnsupported = true;
        co_return QStringLiteral("remove_soon");
    }
    if (auto code = PanelData::errorCode(r.body)) co_return PanelData::removeErrKey(*code);
    const std::optional<Json> data = r.data();
    if (r.transport || !data) co_return QStringLiteral("remove_err");
    co_await _leaveList();
    if (weak.expired()) co_return std::nullopt;
    co_await _applyAnswer(*data);
    co_return std::nullopt;
}

QCoro::Task<void> AppSession::_leaveList() {
    std::weak_ptr<AppSession> weak = weak_from_this();
    _stopTimers();
    sync->stop();
    if (client) co_await sync->drop(client->login);
    if (weak.expired()) co_return;
    catalog.reset();
    client.reset();
    route_hosts::setActiveRoute(RouteHosts());
}
