#include "platform/net/http.h"

#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "platform/clock/timeline.h"
#include "platform/net/body_rules.h"
#include "platform/net/socket_exchange.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <QThread>
#include <QTimer>
#include <memory>

namespace http {

namespace {

constexpr int kMaxRedirects = 5;  // followed in a row; the sixth fails the request
constexpr qint64 kStreamBuffer = 64 * 1024;
// A body held only to a size limit is wanted whole and at once (a catalogue part of tens of
// MB): QtNetwork refills its buffer only when this thread has read it, so 64 KiB paced such a
// download by this thread's events, at a tenth of what the socket gave. A few MiB keep the
// overshoot past the limit small.
constexpr qint64 kSizedBuffer = 4 * 1024 * 1024;
constexpr std::chrono::milliseconds kStreamBeat{10};

// Keeps no cookie: nothing is stored and nothing is sent back.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
    bool insertCookie(const QNetworkCookie&) override { return false; }
    bool updateCookie(const QNetworkCookie&) override { return false; }
};

QNetworkAccessManager* newManager(QObject* parent) {
    auto* nam = new QNetworkAccessManager(parent);
    nam->setCookieJar(new NoCookieJar(nam));
    nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    nam->setStrictTransportSecurityEnabled(false);
    return nam;
}

// One manager per thread, made on first use. The application's thread parents it to the
// application so it goes before Qt's own teardown; other threads own theirs.
QNetworkAccessManager* manager() {
    thread_local QPointer<QNetworkAccessManager> nam;
    thread_local std::unique_ptr<QNetworkAccessManager> owned;
    if (nam) return nam;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread()) {
        nam = newManager(app);
    } else {
        owned.reset(newManager(nullptr));
        nam = owned.get();
    }
    return nam;
}

// Owns a reply for the request's life and deletes it from the event loop (it may be inside
// one of its own signals). The pointer is guarded: the manager deletes its replies when it
// goes at shutdown.
struct ReplyGuard {
    QPointer<QNetworkReply> reply;
    ReplyGuard() = default;
    ReplyGuard(const ReplyGuard&) = delete;
    ReplyGuard& operator=(const ReplyGuard&) = delete;
    ~ReplyGuard() {
        if (!reply) return;
        if (reply->isRunning()) reply->abort();
        reply->deleteLater();
    }
};

bool lessSafe(const QUrl& from, const QUrl& to) {
    return from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           to.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

// Deletes a request's own manager from the event loop, after its reply (which it also
// deletes, being its parent).
struct ManagerGuard {
    QNetworkAccessManager* manager = nullptr;
    ManagerGuard() = default;
    ManagerGuard(const ManagerGuard&) = delete;
    ManagerGuard& operator=(const ManagerGuard&) = delete;
    ~ManagerGuard() {
        if (manager) manager->deleteLater();
    }
};

// Qt reports an HTTP error status as an error of its own (400 and 418 even as
// ProtocolInvalidOperationError). With a status of 400 or more these name the status only:
// the answer arrived, body and all.
bool namesStatus(QNetworkReply::NetworkError e) {
    return (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError) ||
           (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError) ||
           e == QNetworkReply::ProtocolInvalidOperationError || e == QNetworkReply::ProxyAuthenticationRequiredError;
}

Failure mapError(QNetworkReply::NetworkError e, int status) {
    if (status >= 400 && namesStatus(e)) return Failure::none;
    switch (e) {
    case QNetworkReply::NoError:
        return Failure::none;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return Failure::connection;
    case QNetworkReply::TimeoutError:
        return Failure::timeout;
    case QNetworkReply::SslHandshakeFailedError:
        return Failure::tls;
    default:
        // too many redirects, a refused redirect, a broken answer
        return Failure::other;
    }
}

// What one exchange's signal handlers share with the request's coroutine. Each redirect hop
// is an exchange of its own, so a late signal of an earlier hop cannot end a later one.
struct Exchange {
    detail::BodyRules rules;
    QByteArray body;
    qint64 received = 0;    // body bytes taken (within the limits)
    bool headSeen = false;  // the head was judged
    bool stopped = false;   // we ended the transfer: the answer stands as it is
    bool tooLarge = false;  // the size limit refused the body
    QString sslError;
    async::Promise<bool> done;
};

// Ends an exchange from the event loop, never inside the reply's own signal.
void finishLater(QNetworkReply* reply, const async::Promise<bool>& done) {
    QMetaObject::invokeMethod(reply, [done] { done.set(true); }, Qt::QueuedConnection);
}

// Ends the transfer where it stands. The coroutine resumes from the event loop and its guard
// aborts the reply there (an abort inside readyRead can be lost in Qt 6.4).
void stopExchange(Exchange& x, QNetworkReply* reply, detail::Verdict verdict) {
    x.stopped = true;
    x.tooLarge = verdict == detail::Verdict::tooLarge;
    finishLater(reply, x.done);
}

Response headOf(QNetworkReply* reply) {
    Response head;
    head.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto pairs = reply->rawHeaderPairs();
    for (const auto& p : pairs) head.headers.append({p.first, p.second});
    return head;
}

// Judges the head once, as soon as it is there.
void judge(Exchange& x, QNetworkReply* reply) {
    if (x.stopped || x.headSeen) return;
    const Response head = headOf(reply);
    if (head.status <= 0) return;
    x.headSeen = true;
    std::optional<qint64> announced;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const bool bodyFollows =
        reply->operation() != QNetworkAccessManager::HeadOperation && head.status != 204 && head.status != 304;
    if (bodyFollows && length.isValid()) announced = length.toLongLong();
    const detail::Verdict verdict = detail::judgeHead(x.rules, head, announced);
    if (verdict != detail::Verdict::more) stopExchange(x, reply, verdict);
}

// Takes what the reply has; stops the transfer at a limit or when the consumer says so.
void drain(Exchange& x, QNetworkReply* reply) {
    judge(x, reply);
    if (x.stopped) return;
    while (reply->bytesAvailable() > 0) {
        QByteArray chunk = reply->readAll();
        if (chunk.isEmpty()) break;
        const detail::Verdict verdict = detail::takeBody(x.rules, std::move(chunk), x.received, x.body);
        if (verdict != detail::Verdict::more) {
            stopExchange(x, reply, verdict);
            return;
        }
    }
}

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// The request's own headers for one hop, with the body's type when it has none.
Headers requestHeaders(const Request& r, const QByteArray& method, const QByteArray& body) {
    // A redirect that turned the request into a GET dropped its body, and the body's type too.
    const bool bodyDropped = method != r.method;
    Headers out;
    bool hasType = false;
    for (const auto& [name, value] : r.headers) {
        const bool type = name.compare("content-type", Qt::CaseInsensitive) == 0;
        if (type && bodyDropped) continue;
        out.append({name, value});
        hasType = hasType || type;
    }
    if (!hasType && !body.isEmpty()) out.append({QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")});
    return out;
}

QNetworkRequest makeRequest(const Request& r, const QUrl& url, const QByteArray& method, const QByteArray& body) {
    QNetworkRequest q(url);
    // Redirects are followed here, hop by hop, never by Qt.
    q.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    q.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    q.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    q.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    q.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    q.setTransferTimeout(0);  // the request's own time-out runs on the clock
    for (const auto& [name, value] : requestHeaders(r, method, body)) q.setRawHeader(name, value);
    if (r.ownConnection) q.setRawHeader("Connection", "close");
    return q;
}

Response failed(Failure f, const QString& text, const QString& url = QString()) {
    Response r;
    r.failure = f;
    r.errorText = text;
    r.finalUrl = url;
    return r;
}

// One hop through QtNetwork. The answer is truncated when the read limit, the head hook or
// the consumer stopped it; `stop` aborts the reply meanwhile. A bounded hop (streamed, or with
// a size limit) is read as it comes, through a buffer of readBuffer bytes.
QCoro::Task<Response> exchangeOnManager(QNetworkAccessManager* nam, const Request& req, QUrl url, QByteArray method,
                                        QByteArray body, detail::BodyRules rules, qint64 readBuffer,
                                        std::shared_ptr<std::function<void()>> stop) {
    const QNetworkRequest qreq = makeRequest(req, url, method, body);
    ReplyGuard guard;
    if (method == "GET") {
        guard.reply = nam->get(qreq);
    } else if (method == "POST") {
        guard.reply = nam->post(qreq, body);
    } else {
        guard.reply = nam->sendCustomRequest(qreq, method, body);
    }
    if (!guard.reply) co_return failed(Failure::other, QStringLiteral("the request could not be made"));
    QNetworkReply* r = guard.reply;
    *stop = [alive = QPointer<QNetworkReply>(r)] {
        if (alive && alive->isRunning()) alive->abort();
    };

    auto x = std::make_shared<Exchange>();
    x->rules = std::move(rules);
    std::weak_ptr<Exchange> weak = x;
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [weak, r] {
        if (auto s = weak.lock()) judge(*s, r);
    });
    QObject::connect(r, &QIODevice::readyRead, r, [weak, r] {
        if (auto s = weak.lock()) drain(*s, r);
    });
    // A streamed body is read as it comes. The bounded buffer is meant to hold the socket
    // back, but Qt hands it to its network thread by a queued call that is now and then
    // lost (the first read then holds megabytes), and while data arrives faster than this
    // thread takes it Qt folds every readyRead into the next one and emits none at all: an
    // endless stream then piles up unread until the time-out. So the reply is also drained
    // on a short real-time beat, which reaches the limits whatever the signals do.
    QTimer beat;
    if (readBuffer > 0) {
        r->setReadBufferSize(readBuffer);
        QObject::connect(&beat, &QTimer::timeout, r, [weak, r] {
            if (auto s = weak.lock()) drain(*s, r);
        });
        beat.start(kStreamBeat);
    }
    QObject::connect(r, &QNetworkReply::sslErrors, r, [weak](const QList<QSslError>& errors) {
        // Never ignored: the handshake then fails and the reply ends with an error.
        if (auto s = weak.lock(); s && !errors.isEmpty()) s->sslError = errors.first().errorString();
    });
    QObject::connect(r, &QNetworkReply::finished, r, [weak, r] {
        auto s = weak.lock();
        if (!s) return;
        drain(*s, r);
        finishLater(r, s->done);
    });

    co_await x->done;
    *stop = nullptr;
    if (!guard.reply) co_return failed(Failure::other, QStringLiteral("the network manager went away"));
    if (x->tooLarge) co_return failed(Failure::tooLarge, detail::tooLargeText());

    Response out = headOf(r);
    out.body = std::move(x->body);
    out.truncated = x->stopped;

    if (x->stopped) co_return out;
    const Failure failure = mapError(r->error(), out.status);
    if (failure != Failure::none) co_return failed(failure, x->sslError.isEmpty() ? r->errorString() : x->sslError);
    co_return out;
}

// The pace limits of one request, on the clock; each ends the current hop as timed out.
class Pace {
public:
    Pace(const Request& req, std::function<void()> expire) : _req(req), _expire(std::move(expire)) {}

    void hopSent() {
        _idle.cancel();
        _rate.cancel();
        if (_req.headTimeout.count() > 0) _head.start(_req.headTimeout, _expire);
    }
    void headArrived() {
        _head.cancel();
        if (_req.idleTimeout.count() > 0) _idle.start(_req.idleTimeout, _expire);
        if (_req.minRate.bytes > 0 && _req.minRate.per.count() > 0) {
            _window = 0;
            _rate.startPeriodic(_req.minRate.per, [this] {
                if (_window < _req.minRate.bytes) {
                    _rate.cancel();
                    _expire();
                    return;
                }
                _window = 0;
            });
        }
    }
    void bodyArrived(qint64 bytes) {
        _window += bytes;
        if (_req.idleTimeout.count() > 0) _idle.start(_req.idleTimeout, _expire);
    }

private:
    const Request& _req;
    std::function<void()> _expire;
    Timer _head, _idle, _rate;
    qint64 _window = 0;  // body bytes of the current stretch
};

QCoro::Task<Response> run(Request req) {
    QUrl url(req.url);
    if (!allowedUrl(url)) co_return failed(Failure::badUrl, QStringLiteral("not an http or https URL with a host"));

    // A streamed body on a connection of its own is read on a socket this thread owns, which
    // stops reading and hangs up the moment the limit or the consumer says so; QtNetwork's
    // own thread can go on reading an endless stream for seconds after an abort.
    const bool paced = req.headTimeout.count() > 0 || req.idleTimeout.count() > 0 || req.minRate.bytes > 0;
    const bool streamed = req.readLimit > 0 || req.onChunk || !req.collectBody || req.onHead || paced;
    const bool onSocket = req.ownConnection && streamed;
    // A size limit alone keeps QtNetwork (and what it offers, compressed answers among them),
    // read as it comes.
    const qint64 readBuffer = streamed ? kStreamBuffer : req.maxBody > 0 ? kSizedBuffer : 0;

    // A request that keeps no connection gets a manager of its own, and so a connection pool
    // of its own that goes with it when the request ends, whatever the server does.
    ManagerGuard own;
    QNetworkAccessManager* nam = nullptr;
    if (!onSocket) {
        nam = manager();
        if (req.ownConnection) {
            own.manager = newManager(nullptr);
            nam = own.manager;
        }
    }

    // One time-out for the whole request, redirects included; `stop` ends the current hop.
    auto timedOut = std::make_shared<bool>(false);
    auto stop = std::make_shared<std::function<void()>>();
    const auto expire = [timedOut, stop] {
        *timedOut = true;
        if (*stop) (*stop)();
    };
    Timer timeout;
    if (req.timeout.count() > 0) timeout.start(req.timeout, expire);
    Pace pace(req, expire);

    QByteArray method = req.method;
    QByteArray body = req.body;
    bool traced = false;  // the answer's first byte is on the timeline
    if (!req.trace.isEmpty()) timeline::mark("request", req.trace);
    for (int hop = 0;; ++hop) {
        // The hop's head decides whether its body is the answer's or a redirect's, which is
        // read (within the limits) and dropped.
        auto answer = std::make_shared<bool>(false);
        detail::BodyRules rules;
        rules.readLimit = req.readLimit;
        rules.maxBody = req.maxBody;
        rules.collectBody = req.collectBody;
        rules.onHead = [&pace, answer, follow = req.followRedirects, onHead = req.onHead](const Response& head) {
            pace.headArrived();
            *answer = !(follow && isRedirect(head.status) && !head.header("Location").isEmpty());
            return !*answer || !onHead || onHead(head);
        };
        rules.onChunk = [&pace, answer, onChunk = req.onChunk, &trace = req.trace, &traced](const QByteArray& chunk) {
            pace.bodyArrived(chunk.size());
            if (*answer && !traced && !trace.isEmpty()) {
                traced = true;
                timeline::mark("first byte", trace);
            }
            return !*answer || !onChunk || onChunk(chunk);
        };
        pace.hopSent();
        Response out;
        if (onSocket) {
            detail::SocketRequest one;
            one.url = url;
            one.method = method;
            one.headers = requestHeaders(req, method, body);
            one.body = body;
            one.rules = std::move(rules);
            out = co_await detail::exchangeOnSocket(std::move(one), stop);
        } else {
            out = co_await exchangeOnManager(nam, req, url, method, body, std::move(rules), readBuffer, stop);
        }
        out.finalUrl = url.toString();
        if (out.truncated) co_return out;  // a limit, the hook or the consumer ended it: the answer as far as read
        if (*timedOut) co_return failed(Failure::timeout, QStringLiteral("the request timed out"), out.finalUrl);
        if (out.failure != Failure::none) co_return failed(out.failure, out.errorText, out.finalUrl);
        if (out.status < 200) co_return failed(Failure::other, QStringLiteral("no complete HTTP answer"), out.finalUrl);
        if (!req.followRedirects || !isRedirect(out.status) || out.header("Location").isEmpty()) {
            if (!req.trace.isEmpty()) timeline::mark("last byte", req.trace);
            co_return out;
        }

        // A redirect: the target is held to the same rules as the first URL.
        const QUrl target = url.resolved(QUrl::fromEncoded(out.header("Location").trimmed()));
        if (hop == kMaxRedirects) co_return failed(Failure::other, QStringLiteral("too many redirects"), out.finalUrl);
        if (!allowedUrl(target))
            co_return failed(Failure::badUrl, QStringLiteral("redirect to a URL that is not http or https with a host"),
                             out.finalUrl);
        if (!req.redirectToHttp && lessSafe(url, target))
            co_return failed(Failure::other, QStringLiteral("redirect from https to http"), out.finalUrl);
        // As browsers do: 303 turns any method into GET, 301 and 302 turn POST into GET.
        if ((out.status == 303 && method != "HEAD") || ((out.status == 301 || out.status == 302) && method == "POST")) {
            method = "GET";
            body.clear();
        }
        url = target;
    }
}

}  // namespace

QString failureName(Failure f) {
    switch (f) {
    case Failure::none: return QStringLiteral("none");
    case Failure::connection: return QStringLiteral("connection");
    case Failure::timeout: return QStringLiteral("timeout");
    case Failure::tls: return QStringLiteral("tls");
    case Failure::badUrl: return QStringLiteral("badUrl");
    case Failure::tooLarge: return QStringLiteral("tooLarge");
    case Failure::other: return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

QByteArray Response::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers) {
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    }
    return {};
}

QString Response::text() const {
    const QByteArray type = header("Content-Type");
    const QList<QByteArray> parts = type.split(';');
    const QByteArray media = parts.value(0).trimmed().toLower();
    QByteArray charset;
    for (int i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const int eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset") continue;
        charset = param.mid(eq + 1).trimmed();
        if (charset.size() >= 2 && (charset.startsWith('"') || charset.startsWith('\'')) &&
            charset.endsWith(charset.at(0))) {
            charset = charset.mid(1, charset.size() - 2).trimmed();
        }
        charset = charset.toLower();
        break;
    }
    bool utf8 = false;
    if (charset.isEmpty()) {
        utf8 = media == "application/json" || media.endsWith("+json") || media == "text/json";
    } else {
        utf8 = charset == "utf-8" || charset == "utf8";
    }
    return utf8 ? QString::fromUtf8(body) : QString::fromLatin1(body);
}

bool allowedUrl(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QCoro::Task<Response> send(Request request) {
    try {
        co_return co_await run(std::move(request));
    } catch (...) {
        co_return failed(Failure::other, async::describeCurrentException());
    }
}

QCoro::Task<Response> get(QString url, Headers headers, std::chrono::milliseconds timeout) {
    Request r;
    r.url = std::move(url);
    r.headers = std::move(headers);
    r.timeout = timeout;
    co_return co_await send(std::move(r));
}

QCoro::Task<Response> post(QString url, QByteArray body, Headers headers, std::chrono::milliseconds timeout) {
    Request r;
    r.url = std::move(url);
    r.method = "POST";
    r.body = std::move(body);
    r.headers = std::move(headers);
    r.timeout = timeout;
    co_return co_await send(std::move(r));
}

}  // namespace http
