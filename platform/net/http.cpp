#include "platform/net/http.h"

#include "platform/async/async.h"
#include "platform/clock/clock.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <QThread>
#include <memory>

namespace http {

namespace {

constexpr int kMaxRedirects = 5;
constexpr qint64 kStreamBuffer = 64 * 1024;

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
    return from.scheme() == QLatin1String("https") && to.scheme() == QLatin1String("http");
}

Failure mapError(QNetworkReply::NetworkError e, int status) {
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
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return Failure::other;
    default:
        // content, protocol and server errors: an HTTP answer arrived with an error status
        return status > 0 ? Failure::none : Failure::other;
    }
}

// What the reply's signal handlers share with the request's coroutine.
struct State {
    Request request;
    Response response;
    qint64 received = 0;  // body bytes taken (within the limit)
    bool stopped = false;  // we ended the transfer: the answer stands as it is
    bool timedOut = false;
    Failure redirectFailure = Failure::none;
    QString redirectError;
    int redirects = 0;
    QUrl currentUrl;  // where the request is now, after the redirects followed
    QString sslError;
    async::Promise<bool> done;
};

// Takes what the reply has; stops the transfer at the read limit or when the consumer
// says so.
void drain(State& s, QNetworkReply* reply) {
    if (s.stopped) return;
    while (reply->bytesAvailable() > 0) {
        QByteArray chunk = reply->readAll();
        if (chunk.isEmpty()) break;
        bool cut = false;
        if (s.request.readLimit > 0 && s.received + chunk.size() > s.request.readLimit) {
            chunk.truncate(int(s.request.readLimit - s.received));
            cut = true;
        }
        s.received += chunk.size();
        if (s.request.collectBody) s.response.body.append(chunk);
        bool more = true;
        if (s.request.onChunk && !chunk.isEmpty()) {
            // This runs inside a Qt signal, where an exception must not pass: a consumer
            // that throws stops the transfer.
            try {
                more = s.request.onChunk(chunk);
            } catch (...) {
                more = false;
            }
        }
        if (cut || !more) {
            s.stopped = true;
            s.response.truncated = true;
            // Not abort() here: inside readyRead Qt 6.4 can lose the abort ("error must only
            // be called once") and the reply then never finishes. Stop from the event loop,
            // and end the request there too: what was read is the answer.
            QPointer<QNetworkReply> alive(reply);
            QMetaObject::invokeMethod(
                reply->manager(), [alive, done = s.done] {
                    done.set(true);
                    if (alive && alive->isRunning()) alive->abort();
                },
                Qt::QueuedConnection);
            return;
        }
    }
}

QNetworkRequest makeRequest(const Request& r, const QUrl& url) {
    QNetworkRequest q(url);
    q.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                   r.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                     : QNetworkRequest::ManualRedirectPolicy);
    q.setMaximumRedirectsAllowed(kMaxRedirects);
    q.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    q.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    q.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    q.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    q.setTransferTimeout(0);  // the request's own time-out runs on the clock
    bool hasType = false;
    for (const auto& [name, value] : r.headers) {
        q.setRawHeader(name, value);
        if (name.compare("content-type", Qt::CaseInsensitive) == 0) hasType = true;
    }
    if (!hasType && !r.body.isEmpty()) q.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    return q;
}

Response failed(Failure f, const QString& text, const QString& url = QString()) {
    Response r;
    r.failure = f;
    r.errorText = text;
    r.finalUrl = url;
    return r;
}

QCoro::Task<Response> run(Request request) {
    const QUrl url(request.url);
    if (!allowedUrl(url)) co_return failed(Failure::badUrl, QStringLiteral("not an http or https URL with a host"));

    auto state = std::make_shared<State>();
    state->request = std::move(request);
    state->currentUrl = url;
    const Request& req = state->request;
    const QNetworkRequest qreq = makeRequest(req, url);

    QNetworkAccessManager* nam = manager();
    ReplyGuard guard;
    if (req.method == "GET") {
        guard.reply = nam->get(qreq);
    } else if (req.method == "POST") {
        guard.reply = nam->post(qreq, req.body);
    } else {
        guard.reply = nam->sendCustomRequest(qreq, req.method, req.body);
    }
    if (!guard.reply) co_return failed(Failure::other, QStringLiteral("the request could not be made"));
    QNetworkReply* r = guard.reply;
    std::weak_ptr<State> weak = state;
    // A streamed body is read as it comes: a bounded buffer holds the socket back rather
    // than letting an endless stream pile up in memory ahead of the reader.
    if (req.readLimit > 0 || req.onChunk || !req.collectBody) r->setReadBufferSize(kStreamBuffer);

    QObject::connect(r, &QIODevice::readyRead, r, [weak, r] {
        if (auto s = weak.lock()) drain(*s, r);
    });
    // Qt follows redirects itself (never from https to http, at most 5); each target is
    // checked again here and the transfer stopped when it is not one we would request.
    QObject::connect(r, &QNetworkReply::redirected, r, [weak, r](const QUrl& to) {
        auto s = weak.lock();
        if (!s) return;
        if (++s->redirects > kMaxRedirects) {
            s->redirectFailure = Failure::other;
            s->redirectError = QStringLiteral("too many redirects");
        } else if (!allowedUrl(to)) {
            s->redirectFailure = Failure::badUrl;
            s->redirectError = QStringLiteral("redirect to a URL that is not http or https with a host");
        } else if (lessSafe(s->currentUrl, to)) {
            s->redirectFailure = Failure::other;
            s->redirectError = QStringLiteral("redirect from https to http");
        } else {
            s->currentUrl = to;
            return;
        }
        r->abort();
    });
    QObject::connect(r, &QNetworkReply::sslErrors, r, [weak](const QList<QSslError>& errors) {
        // Never ignored: the handshake then fails and the reply ends with an error.
        if (auto s = weak.lock(); s && !errors.isEmpty()) s->sslError = errors.first().errorString();
    });
    QObject::connect(r, &QNetworkReply::finished, r, [weak, r] {
        auto s = weak.lock();
        if (!s) return;
        drain(*s, r);
        // Resume from the event loop rather than inside the reply's own signal.
        QMetaObject::invokeMethod(
            r->manager(), [weak] {
                if (auto s2 = weak.lock()) s2->done.set(true);
            },
            Qt::QueuedConnection);
    });

    Timer timeout;
    if (req.timeout.count() > 0) {
        QPointer<QNetworkReply> alive(r);
        timeout.start(req.timeout, [weak, alive] {
            auto s = weak.lock();
            if (!s || !alive || alive->isFinished()) return;
            s->timedOut = true;
            alive->abort();
        });
    }

    co_await state->done;
    timeout.cancel();
    if (!guard.reply) co_return failed(Failure::other, QStringLiteral("the network manager went away"));

    Response& out = state->response;
    out.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto pairs = r->rawHeaderPairs();
    for (const auto& p : pairs) out.headers.append({p.first, p.second});
    out.finalUrl = r->url().toString();

    if (state->stopped) {
        // The read limit or the consumer ended it: the answer as far as it was read.
        out.failure = Failure::none;
    } else if (state->timedOut) {
        out.failure = Failure::timeout;
        out.errorText = QStringLiteral("the request timed out");
    } else if (state->redirectFailure != Failure::none) {
        out.failure = state->redirectFailure;
        out.errorText = state->redirectError;
    } else if (r->error() == QNetworkReply::ProtocolUnknownError &&
               !allowedUrl(r->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl())) {
        // Qt refuses to follow a redirect to another scheme (file:, data:...) by itself.
        out.failure = Failure::badUrl;
        out.errorText = QStringLiteral("redirect to a URL that is not http or https with a host");
    } else {
        out.failure = mapError(r->error(), out.status);
        if (out.failure != Failure::none) {
            out.errorText = state->sslError.isEmpty() ? r->errorString() : state->sslError;
        } else if (out.status < 200) {
            // no status line at all, or only an interim one
            out.failure = Failure::other;
            out.errorText = QStringLiteral("no complete HTTP answer");
        }
    }
    co_return std::move(out);
}

}  // namespace

QString failureName(Failure f) {
    switch (f) {
    case Failure::none: return QStringLiteral("none");
    case Failure::connection: return QStringLiteral("connection");
    case Failure::timeout: return QStringLiteral("timeout");
    case Failure::tls: return QStringLiteral("tls");
    case Failure::badUrl: return QStringLiteral("badUrl");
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
