#pragma once
// The HTTP client on QtNetwork: GET and POST with headers, a per-request time-out on the
// replaceable clock, redirects followed (at most 5; from https to http only when asked)
// unless turned off, no cookies kept, only "http" and "https" URLs with a host (anything else
// fails before any I/O, redirect targets too), a streamed body with a read limit, and the body
// text decoded by the content type's character set. Every answer that arrived with a status is
// an answer, whatever the status; only a failure to get one is a Failure.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace http {

enum class Failure {
    none,        // an HTTP answer arrived (any status)
    connection,  // refused, reset, host not found, aborted, closed mid-body
    timeout,     // the request's time-out ran out
    tls,         // the TLS handshake or the certificate failed; never ignored
    badUrl,      // not an http or https URL with a host; nothing was sent
    other,       // any other transport failure
};
QString failureName(Failure f);

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Request {
    QString url;
    QByteArray method = "GET";
    Headers headers;
    QByteArray body;  // POST body
    std::chrono::milliseconds timeout{30000};
    bool followRedirects = true;  // at most 5
    // A redirect may lead from https to plain http (where the server alone chooses where its
    // answers are); otherwise such a redirect fails the request.
    bool redirectToHttp = false;
    // A connection of its own, closed after the answer ("Connection: close"); otherwise an
    // idle connection to the same server may be reused. A streamed request (a read limit, a
    // consumer or no collected body) on a connection of its own is read on a socket of the
    // calling thread, which hangs up the moment the limit or the consumer stops it.
    bool ownConnection = false;
    // Stop reading after this many body bytes (the answer is marked truncated); 0 = no limit.
    qint64 readLimit = 0;
    // Called with each chunk as it arrives (streamed bodies); the body is still collected
    // unless collectBody is false. Returning false stops the transfer.
    std::function<bool(const QByteArray& chunk)> onChunk;
    bool collectBody = true;
};

struct Response {
    Failure failure = Failure::none;
    QString errorText;  // transport failure text; empty on an answer
    int status = 0;     // HTTP status; 0 without an answer
    Headers headers;
    QByteArray body;
    bool truncated = false;  // the read limit cut the body
    QString finalUrl;        // after redirects

    bool ok() const { return failure == Failure::none && status >= 200 && status < 300; }
    // A connection failure: the transport failed or the time-out ran out.
    bool connectionFailure() const { return failure == Failure::connection || failure == Failure::timeout; }
    // Header value (case-insensitive name), empty when absent.
    QByteArray header(const QByteArray& name) const;
    // The body decoded by the content type's charset (UTF-8 for JSON without one, UTF-8 for
    // "utf-8", Latin-1 otherwise).
    QString text() const;
};

// True for an "http" or "https" URL with a host.
bool allowedUrl(const QUrl& url);

// Sends one request. Never throws; every outcome is a Response.
QCoro::Task<Response> send(Request request);
QCoro::Task<Response> get(QString url, Headers headers = {}, std::chrono::milliseconds timeout = std::chrono::seconds(30));
QCoro::Task<Response> post(QString url, QByteArray body, Headers headers = {},
                           std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace http
