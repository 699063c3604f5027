#pragma once
// Access to a list's provider server over the Xtream Codes player API: the login parsed
// from the list URL, the login decision, the API requests and the film and episode URLs.
#include "core/catalog/route_hosts.h"
#include "platform/json/json.h"
#include "platform/net/http.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <vector>

// A provider request that failed: in transport (connection, time-out, TLS, bad URL) or, as
// XtreamHttpError, with an HTTP error status or a held host.
class XtreamRequestError : public std::runtime_error {
public:
    XtreamRequestError(http::Failure failure, const QString& text)
        : std::runtime_error(text.toStdString()), failure(failure) {}
    http::Failure failure;
    // The transport failed or the time-out ran out.
    bool connectionFailure() const { return failure == http::Failure::connection || failure == http::Failure::timeout; }
};

// An HTTP status of 400 or more, or a host held after 429: "HTTP " and the code.
class XtreamHttpError : public XtreamRequestError {
public:
    explicit XtreamHttpError(int status)
        : XtreamRequestError(http::Failure::none, QStringLiteral("HTTP %1").arg(status)), status(status) {}
    int status;
};

struct XtreamLogin {
    QString server;    // base URL: before the query, without "/get.php" and trailing "/"
    QString username;  // exactly as written in the list URL
    QString password;  // exactly as written in the list URL

    // None when the URL has no usable user name and password.
    static std::optional<XtreamLogin> fromUrl(const QString& listUrl);
    bool operator==(const XtreamLogin&) const = default;
};

enum class XtreamAuthStatus { ok, refused, expired, invalid, down };
QString name(XtreamAuthStatus status);

struct XtreamAuth {
    XtreamAuthStatus status = XtreamAuthStatus::down;
    bool connectionFailure = false;  // only with down: transport failure or time-out
    int clockSkew = 0;               // server clock minus local clock, seconds; 0 unless ok
    bool operator==(const XtreamAuth&) const = default;
};

class XtreamClient {
public:
    XtreamClient(XtreamLogin login, RouteHosts hosts = {});

    XtreamLogin login;
    RouteHosts hosts;
    QString base;  // the server through the hosts, without trailing "/"

    XtreamClient withHosts(RouteHosts newHosts) const { return XtreamClient(login, std::move(newHosts)); }

    // base "/player_api.php?username=" user "&password=" password ["&action=" action]
    QString apiUrl(const QString& action) const;

    // The login decision; never fails.
    QCoro::Task<XtreamAuth> authenticate(std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;
    // Body bytes of an API action; throws XtreamHttpError or XtreamRequestError.
    QCoro::Task<QByteArray> getBytes(const QString& action, std::chrono::milliseconds timeout,
                                     const QString& extraQuery = QString()) const;
    // Decoded JSON of an API action, none when the body is not JSON; throws like getBytes.
    QCoro::Task<std::optional<Json>> getJson(const QString& action, const QString& extraQuery,
                                             std::chrono::milliseconds timeout) const;
    // UTF-8 (malformed sequences replaced) parsed as JSON; none on any failure.
    static std::optional<Json> decodeJsonBytes(const QByteArray& bytes);

    QCoro::Task<std::vector<Json>> shortEpg(const QString& streamId) const;
    QCoro::Task<std::vector<Json>> fullEpg(const QString& streamId) const;
    QCoro::Task<std::optional<Json>> vodInfo(const QString& vodId) const;
    QCoro::Task<std::optional<Json>> seriesInfo(const QString& seriesId) const;

    QString movieUrl(const QString& id, const QString& containerExtension) const;
    QString episodeUrl(const QString& id, const QString& containerExtension) const;

    // Size limits of the answers, far above the largest real ones (a part of 60,000 channels
    // is 17 MB): a longer body, or a longer announced one, fails the request in transport
    // (not as a connection failure) before it can fill the memory.
    static constexpr qint64 partLimit = 256ll << 20;   // catalogue parts (getBytes)
    static constexpr qint64 answerLimit = 8ll << 20;   // the login, details and guides

    // A GET to the provider's server as every provider request goes: redirects followed, to
    // plain http too, on a connection of its own, its body bounded by maxBody.
    static http::Request _request(QString url, std::chrono::milliseconds timeout, qint64 maxBody);
    // The whole HTTP response of one GET (a held host fails with "HTTP 429" before any I/O).
    static QCoro::Task<http::Response> _get(QString url, std::chrono::milliseconds timeout, qint64 maxBody);
    static void _noteLimit(const QString& url, const http::Response& response);
};
