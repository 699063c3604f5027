#pragma once
// The HTTP client on QtNetwork: GET and POST with headers, a per-request time-out on the
// replaceable clock, redirects followed (at most 5; from https to http only when asked)
// unless turned off, no cookies kept, only "http" and "https" URLs with a host (anything else
// fails before any I/O, redirect targets too), a streamed body with a read limit, a size limit
// and pace limits, and the body text decoded by the content type's character set. Every answer
// that arrived with a status is an answer, whatever the status; only a failure to get one is a
// Failure.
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
    timeout,     // the request's time-out or one of its pace limits ran out
    tls,         // the TLS handshake or the certificate failed; never ignored
    badUrl,      // not an http or https URL with a host; nothing was sent
    tooLarge,    // the body, or the length the answer announced, is above the request's size limit
    other,       // any other transport failure
};
QString failureName(Failure f);

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Response {
    Failure failure = Failure::none;
    QString errorText;  // transport failure text; empty on an answer
    int status = 0;     // HTTP status; 0 without an answer
    Headers headers;
    QByteArray body;
    bool truncated = false;  // the read limit, the consumer or the head hook ended the body early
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
    // consumer, a head hook, pace limits or no collected body) on a connection of its own is
    // read on a socket of the calling thread, which hangs up the moment the limit or the
    // consumer stops it.
    bool ownConnection = false;
    // Stop reading after this many body bytes (the answer is marked truncated); 0 = no limit.
    qint64 readLimit = 0;
    // Called with each chunk of the answer's body as it arrives (streamed bodies; the bodies of
    // redirects that are followed are not the answer's); the body is still collected unless
    // collectBody is false. Returning false stops the transfer.
    std::function<bool(const QByteArray& chunk)> onChunk;
    bool collectBody = true;
    // The largest body the request takes: a longer one fails it (Failure::tooLarge), and so
    // does an announced Content-Length above it, before any body byte is read. Unlike the read
    // limit, nothing of such a body is given back. 0 = no limit.
    qint64 maxBody = 0;
    // Called once with the answer's status and headers (a redirect that is followed is not the
    // answer), before its body; returning false ends the transfer there (the answer stands
    // without its body, marked truncated).
    std::function<bool(const Response& head)> onHead;
    // Pace limits on the clock, beside the time-out of the whole request; each ends the
    // request as timed out. 0 = none.
    std::chrono::milliseconds headTimeout{0};  // from sending each request (each hop) to its head
    std::chrono::milliseconds idleTimeout{0};  // the longest pause between two chunks of a body
    // The least body rate: at least `bytes` in every stretch of `per` from the head on.
    struct Rate {
        qint64 bytes = 0;
        std::chrono::milliseconds per{0};
    };
    Rate minRate;
    // Names the request on the program's timeline (platform/clock/timeline.h): its sending and
    // its answer's first and last body byte. Empty: not on it.
    QString trace;
};

// True for an "http" or "https" URL with a host.
bool allowedUrl(const QUrl& url);

// Sends one request. Never throws; every outcome is a Response.
QCoro::Task<Response> send(Request request);
QCoro::Task<Response> get(QString url, Headers headers = {}, std::chrono::milliseconds timeout = std::chrono::seconds(30));
QCoro::Task<Response> post(QString url, QByteArray body, Headers headers = {},
                           std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace http
