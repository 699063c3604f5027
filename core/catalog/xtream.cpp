#include "core/catalog/xtream.h"

#include "core/catalog/api_backoff.h"
#include "platform/clock/clock.h"
#include "platform/clock/timeline.h"

#include <QUrl>
#include <QUrlQuery>
#include <charconv>
#include <simdjson.h>

namespace {

// A decimal integer with an optional sign, and nothing else.
std::optional<qint64> strictInteger(const QString& text) {
    const QByteArray b = text.toLatin1();
    std::string_view s(b.constData(), static_cast<size_t>(b.size()));
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    qint64 n = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return n;
}

QCoro::Task<QByteArray> fetchBytes(QString url, std::chrono::milliseconds timeout, qint64 maxBody) {
    const http::Response r = co_await XtreamClient::_get(url, timeout, maxBody);
    if (r.failure != http::Failure::none)
        throw XtreamRequestError(r.failure, http::failureName(r.failure) + QStringLiteral(": ") + r.errorText);
    if (r.status >= 400) throw XtreamHttpError(r.status);
    co_return r.body;
}

QCoro::Task<std::optional<Json>> fetchJson(QString url, std::chrono::milliseconds timeout) {
    const QByteArray body = co_await fetchBytes(std::move(url), timeout, XtreamClient::answerLimit);
    co_return XtreamClient::decodeJsonBytes(body);
}

QCoro::Task<std::vector<Json>> fetchListings(QString url, std::chrono::milliseconds timeout) {
    const std::optional<Json> answer = co_await fetchJson(std::move(url), timeout);
    std::vector<Json> out;
    if (!answer || !answer->is_object()) co_return out;
    const Json* listings = json::member(*answer, "epg_listings");
    if (!listings || !listings->is_array()) co_return out;
    for (const Json& e : *listings)
        if (e.is_object()) out.push_back(e);
    co_return out;
}

QCoro::Task<std::optional<Json>> fetchObject(QString url, std::chrono::milliseconds timeout) {
    std::optional<Json> answer = co_await fetchJson(std::move(url), timeout);
    if (answer && !answer->is_object()) answer.reset();
    co_return answer;
}

QCoro::Task<XtreamAuth> authenticateAt(QString url, std::chrono::milliseconds timeout) {
    if (ApiBackoff::held(url)) co_return XtreamAuth{XtreamAuthStatus::down, false, 0};
    const http::Response r = co_await XtreamClient::_get(url, timeout, XtreamClient::answerLimit);
    XtreamAuth auth;
    if (r.failure != http::Failure::none || r.status >= 400) {
        auth.status = XtreamAuthStatus::down;
        auth.connectionFailure = r.connectionFailure();
        co_return auth;
    }
    const QByteArray date = r.header("date");
    const std::optional<Json> body = XtreamClient::decodeJsonBytes(r.body);
    const Json* userInfo = body ? json::member(*body, "user_info") : nullptr;
    if (!body || !body->is_object() || !userInfo || !userInfo->is_object()) {
        auth.status = XtreamAuthStatus::invalid;
        co_return auth;
    }
    if (json::text(*userInfo, "auth") == QLatin1String("0")) {
        auth.status = XtreamAuthStatus::refused;
        co_return auth;
    }
    const QString status = json::text(*userInfo, "status");
    if (status == QLatin1String("Expired") || status == QLatin1String("Banned") || status == QLatin1String("Disabled")) {
        auth.status = XtreamAuthStatus::expired;
        co_return auth;
    }
    auth.status = XtreamAuthStatus::ok;
    const qint64 localSeconds = Clock::current().nowMs() / 1000;
    if (const auto serverTime = date.isEmpty() ? std::nullopt : ApiBackoff::parseHttpDate(QString::fromLatin1(date))) {
        auth.clockSkew = static_cast<int>(serverTime->toSecsSinceEpoch() - localSeconds);
    } else if (const Json* info = json::member(*body, "server_info"); info && info->is_object()) {
        if (const auto now = strictInteger(json::text(*info, "timestamp_now")))
            auth.clockSkew = static_cast<int>(*now - localSeconds);
    }
    co_return auth;
}

}  // namespace

QString name(XtreamAuthStatus status) {
    switch (status) {
    case XtreamAuthStatus::ok: return QStringLiteral("ok");
    case XtreamAuthStatus::refused: return QStringLiteral("refused");
    case XtreamAuthStatus::expired: return QStringLiteral("expired");
    case XtreamAuthStatus::invalid: return QStringLiteral("invalid");
    case XtreamAuthStatus::down: return QStringLiteral("down");
    }
    return QString();
}

std::optional<XtreamLogin> XtreamLogin::fromUrl(const QString& listUrl) {
    const qsizetype q = listUrl.indexOf(QLatin1Char('?'));
    if (q < 0) return std::nullopt;
    QString user, pass;
    const QStringList pieces = listUrl.mid(q + 1).split(QLatin1Char('&'));
    for (const QString& piece : pieces) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = piece.left(eq).toLower();
        if (key == QLatin1String("username")) user = piece.mid(eq + 1);
        else if (key == QLatin1String("password")) pass = piece.mid(eq + 1);
    }
    if (user.isEmpty() || pass.isEmpty()) return std::nullopt;
    QString server = listUrl.left(q);
    if (server.endsWith(QLatin1String("/get.php"))) server.chop(8);
    while (server.endsWith(QLatin1Char('/'))) server.chop(1);
    return XtreamLogin{server, user, pass};
}

XtreamClient::XtreamClient(XtreamLogin l, RouteHosts h) : login(std::move(l)), hosts(std::move(h)) {
    base = hosts.apply(login.server);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
}

QString XtreamClient::apiUrl(const QString& action) const {
    QString url = base + QStringLiteral("/player_api.php?username=") + login.username + QStringLiteral("&password=") +
                  login.password;
    if (!action.isEmpty()) url += QStringLiteral("&action=") + action;
    return url;
}

http::Request XtreamClient::_request(QString url, std::chrono::milliseconds timeout, qint64 maxBody) {
    http::Request request;
    request.url = std::move(url);
    request.timeout = timeout;
    request.followRedirects = true;
    // The provider's server chooses where its answers are, plain http included.
    request.redirectToHttp = true;
    // Nothing is kept from one provider request to the next: no connection, no cookie.
    request.ownConnection = true;
    request.maxBody = maxBody;
    return request;
}

QCoro::Task<http::Response> XtreamClient::_get(QString url, std::chrono::milliseconds timeout, qint64 maxBody) {
    if (ApiBackoff::held(url)) throw XtreamHttpError(429);
    http::Request request = _request(url, timeout, maxBody);
    if (timeline::enabled()) {
        const QString action = QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("action"));
        request.trace = action.isEmpty() ? QStringLiteral("login") : action;
    }
    // Only http and https URLs with a host go out.
    if (!http::allowedUrl(QUrl(url))) {
        http::Response bad;
        bad.failure = http::Failure::badUrl;
        bad.errorText = QStringLiteral("not an http or https URL with a host");
        co_return bad;
    }
    http::Response response = co_await http::send(std::move(request));
    _noteLimit(url, response);
    co_return response;
}

void XtreamClient::_noteLimit(const QString& url, const http::Response& response) {
    if (response.failure != http::Failure::none || response.status != 429) return;
    const QByteArray retry = response.header("retry-after");
    bool present = false;
    for (const auto& h : response.headers)
        if (h.first.compare("retry-after", Qt::CaseInsensitive) == 0) present = true;
    ApiBackoff::note(url, present ? std::optional<QString>(QString::fromLatin1(retry)) : std::nullopt);
}

QCoro::Task<XtreamAuth> XtreamClient::authenticate(std::chrono::milliseconds timeout) const {
    return authenticateAt(apiUrl(QString()), timeout);
}

QCoro::Task<QByteArray> XtreamClient::getBytes(const QString& action, std::chrono::milliseconds timeout,
                                               const QString& extraQuery) const {
    return fetchBytes(apiUrl(action) + extraQuery, timeout, partLimit);
}

QCoro::Task<std::optional<Json>> XtreamClient::getJson(const QString& action, const QString& extraQuery,
                                                       std::chrono::milliseconds timeout) const {
    return fetchJson(apiUrl(action) + extraQuery, timeout);
}

std::optional<Json> XtreamClient::decodeJsonBytes(const QByteArray& bytes) {
    const auto valid = simdjson::validate_utf8(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (valid) return json::parse(bytes);
    return json::parse(QString::fromUtf8(bytes).toUtf8());
}

QCoro::Task<std::vector<Json>> XtreamClient::shortEpg(const QString& streamId) const {
    return fetchListings(apiUrl(QStringLiteral("get_short_epg")) + QStringLiteral("&stream_id=") + streamId +
                             QStringLiteral("&limit=10"),
                         std::chrono::seconds(15));
}

QCoro::Task<std::vector<Json>> XtreamClient::fullEpg(const QString& streamId) const {
    return fetchListings(apiUrl(QStringLiteral("get_simple_data_table")) + QStringLiteral("&stream_id=") + streamId,
                         std::chrono::seconds(20));
}

QCoro::Task<std::optional<Json>> XtreamClient::vodInfo(const QString& vodId) const {
    return fetchObject(apiUrl(QStringLiteral("get_vod_info")) + QStringLiteral("&vod_id=") + vodId,
                       std::chrono::seconds(20));
}

QCoro::Task<std::optional<Json>> XtreamClient::seriesInfo(const QString& seriesId) const {
    return fetchObject(apiUrl(QStringLiteral("get_series_info")) + QStringLiteral("&series_id=") + seriesId,
                       std::chrono::seconds(20));
}

QString XtreamClient::movieUrl(const QString& id, const QString& ext) const {
    return base + QStringLiteral("/movie/") + login.username + QLatin1Char('/') + login.password + QLatin1Char('/') +
           id + QLatin1Char('.') + (ext.isEmpty() ? QStringLiteral("mp4") : ext);
}

QString XtreamClient::episodeUrl(const QString& id, const QString& ext) const {
    return base + QStringLiteral("/series/") + login.username + QLatin1Char('/') + login.password + QLatin1Char('/') +
           id + QLatin1Char('.') + (ext.isEmpty() ? QStringLiteral("mp4") : ext);
}
