#include "platform/net/socket_exchange.h"

#include "platform/async/async.h"

#include <QObject>
#include <QSslSocket>
#include <QTcpSocket>

namespace http::detail {

namespace {

constexpr qsizetype kMaxHead = 64 * 1024;  // status line and headers
constexpr qsizetype kMaxChunkLine = 1024;
// What the socket holds unread at most: a peer that sends faster than the answer is taken
// waits in its own buffers, not in this program's memory.
constexpr qint64 kReadBuffer = 256 * 1024;

enum class BodyMode { none, length, chunked, untilClose };
enum class ChunkStep { size, data, dataEnd, trailer };

Failure socketFailure(QAbstractSocket::SocketError e) {
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::TemporaryError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
        return Failure::connection;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return Failure::tls;
    default:
        return Failure::other;
    }
}

QByteArray requestHead(const SocketRequest& r) {
    QByteArray target = r.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty() || target.startsWith('?')) target.prepend('/');
    QByteArray host = r.url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    const bool https = r.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const int port = r.url.port();
    if (port != -1 && port != (https ? 443 : 80)) host += ':' + QByteArray::number(port);

    QByteArray head = r.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    bool agent = false;
    for (const auto& [name, value] : r.headers) {
        head += name + ": " + value + "\r\n";
        agent = agent || name.compare("user-agent", Qt::CaseInsensitive) == 0;
    }
    if (!agent) head += "User-Agent: Mozilla/5.0\r\n";  // what QtNetwork sends on the other path
    if (!r.body.isEmpty() || r.method == "POST" || r.method == "PUT")
        head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

// One exchange's state; its signal connections go with `context`.
struct Call {
    SocketRequest request;
    QTcpSocket* socket = nullptr;
    QObject context;
    QByteArray in;  // read, not yet parsed
    bool headDone = false;
    BodyMode mode = BodyMode::none;
    ChunkStep step = ChunkStep::size;
    qint64 remaining = 0;  // length: body bytes still due; chunked: bytes left in this chunk
    qint64 received = 0;   // body bytes taken (within the limit)
    QString sslError;
    bool ended = false;
    Response out;
    async::Promise<bool> done;

    // Closes the socket at once and resumes the request from the event loop, never inside one
    // of the socket's own signals.
    void end(Failure failure = Failure::none, const QString& text = QString()) {
        if (ended) return;
        ended = true;
        if (failure != Failure::none) {
            out = Response{};
            out.failure = failure;
            out.errorText = text;
        }
        QObject::disconnect(socket, nullptr, &context, nullptr);
        socket->abort();
        QMetaObject::invokeMethod(socket, [d = done] { d.set(true); }, Qt::QueuedConnection);
    }

    void fail(QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError) {
            closed();
            return;
        }
        const Failure f = socketFailure(e);
        end(f, f == Failure::tls && !sslError.isEmpty() ? sslError : socket->errorString());
    }

    // The server closed the connection: the end of a body read to the close, else a failure.
    void closed() {
        if (ended) return;
        in.append(socket->readAll());
        parse();
        if (ended) return;
        if (headDone && mode == BodyMode::untilClose)
            end();
        else
            end(Failure::connection, headDone ? QStringLiteral("the connection closed in the middle of the body")
                                              : QStringLiteral("the connection closed before an answer"));
    }

    void readable() {
        if (ended) return;
        in.append(socket->readAll());
        parse();
    }

    // Acts on what the rules said of the head or of body bytes: true to read on.
    bool follow(Verdict verdict) {
        switch (verdict) {
        case Verdict::more: return true;
        case Verdict::stop:
            out.truncated = true;
            end();
            return false;
        case Verdict::tooLarge:
            end(Failure::tooLarge, tooLargeText());
            return false;
        }
        return false;
    }

    // Takes body bytes; false once a limit or the consumer ended the transfer.
    bool take(QByteArray chunk) { return follow(takeBody(request.rules, std::move(chunk), received, out.body)); }

    // Takes up to `n` buffered body bytes; the count taken, or -1 once the transfer ended.
    qint64 takeBuffered(qint64 n) {
        const qsizetype count = qsizetype(std::min<qint64>(n, in.size()));
        if (count == 0) return 0;
        QByteArray chunk = in.left(count);
        in.remove(0, count);
        return take(std::move(chunk)) ? count : -1;
    }

    bool readHead(const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        const QByteArray statusLine = lines.value(0).trimmed();
        bool ok = false;
        const int status = statusLine.startsWith("HTTP/1.") ? statusLine.mid(9, 3).toInt(&ok) : 0;
        if (!ok || status < 100 || status > 999) {
            end(Failure::other, QStringLiteral("no HTTP answer"));
            return false;
        }
        if (status < 200) return true;  // an interim answer; the real one follows
        out.status = status;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            out.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        headDone = true;
        const bool noBody = request.method == "HEAD" || status == 204 || status == 304;
        const QByteArray length = out.header("Content-Length");
        if (noBody) {
            mode = BodyMode::none;
        } else if (out.header("Transfer-Encoding").toLower().contains("chunked")) {
            mode = BodyMode::chunked;
        } else if (!length.isEmpty()) {
            remaining = length.toLongLong(&ok);
            if (!ok || remaining < 0) {
                end(Failure::other, QStringLiteral("a broken Content-Length"));
                return false;
            }
            mode = remaining == 0 ? BodyMode::none : BodyMode::length;
        } else {
            mode = BodyMode::untilClose;
        }
        const std::optional<qint64> announced = mode == BodyMode::length ? std::optional<qint64>(remaining) : std::nullopt;
        return follow(judgeHead(request.rules, out, announced));
    }

    // Takes one line of the chunked framing, or nothing while it is incomplete.
    std::optional<QByteArray> chunkLine() {
        const qsizetype lf = in.indexOf('\n');
        if (lf < 0) {
            if (in.size() > kMaxChunkLine) end(Failure::other, QStringLiteral("a broken chunked body"));
            return std::nullopt;
        }
        QByteArray line = in.left(lf).trimmed();
        in.remove(0, lf + 1);
        return line;
    }

    // Parses what has arrived; returns when it needs more or the exchange ended.
    void parse() {
        while (!ended) {
            if (!headDone) {
                qsizetype cut = in.indexOf("\r\n\r\n");
                qsizetype skip = 4;
                const qsizetype bare = in.indexOf("\n\n");
                if (bare >= 0 && (cut < 0 || bare < cut)) {
                    cut = bare;
                    skip = 2;
                }
                if (cut < 0) {
                    if (in.size() > kMaxHead) end(Failure::other, QStringLiteral("the answer's head is too large"));
                    return;
                }
                const QByteArray head = in.left(cut);
                in.remove(0, cut + skip);
                if (!readHead(head)) return;
                continue;
            }
            switch (mode) {
            case BodyMode::none:
                end();
                return;
            case BodyMode::untilClose:
                takeBuffered(in.size());
                return;
            case BodyMode::length: {
                const qint64 n = takeBuffered(remaining);
                if (n < 0) return;
                remaining -= n;
                if (remaining == 0) end();
                return;
            }
            case BodyMode::chunked:
                switch (step) {
                case ChunkStep::size: {
                    const auto line = chunkLine();
                    if (!line) return;
                    const qsizetype extension = line->indexOf(';');
                    bool ok = false;
                    const qint64 size = (extension < 0 ? *line : line->left(extension)).trimmed().toLongLong(&ok, 16);
                    if (!ok || size < 0) {
                        end(Failure::other, QStringLiteral("a broken chunked body"));
                        return;
                    }
                    remaining = size;
                    step = size == 0 ? ChunkStep::trailer : ChunkStep::data;
                    break;
                }
                case ChunkStep::data: {
                    const qint64 n = takeBuffered(remaining);
                    if (n <= 0) return;
                    remaining -= n;
                    if (remaining > 0) return;
                    step = ChunkStep::dataEnd;
                    break;
                }
                case ChunkStep::dataEnd:
                    if (!chunkLine()) return;
                    step = ChunkStep::size;
                    break;
                case ChunkStep::trailer: {
                    const auto line = chunkLine();
                    if (!line) return;
                    if (line->isEmpty()) end();
                    break;
                }
                }
                break;
            }
        }
    }
};

struct DeleteLater {
    void operator()(QObject* o) const { o->deleteLater(); }
};

}  // namespace

QCoro::Task<Response> exchangeOnSocket(SocketRequest request, std::shared_ptr<std::function<void()>> stop) {
    const bool https = request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    auto call = std::make_shared<Call>();
    std::unique_ptr<QTcpSocket, DeleteLater> socket(https ? new QSslSocket : new QTcpSocket);
    socket->setReadBufferSize(kReadBuffer);
    call->request = std::move(request);
    call->socket = socket.get();
    Call* c = call.get();
    QObject* ctx = &call->context;

    const auto sendHead = [c] {
        c->socket->write(requestHead(c->request));
        if (!c->request.body.isEmpty()) c->socket->write(c->request.body);
    };
    QObject::connect(socket.get(), &QIODevice::readyRead, ctx, [c] { c->readable(); });
    QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, ctx, [c](QAbstractSocket::SocketError e) { c->fail(e); });
    QObject::connect(socket.get(), &QAbstractSocket::disconnected, ctx, [c] { c->closed(); });
    const QString host = call->request.url.host();
    if (https) {
        auto* ssl = static_cast<QSslSocket*>(socket.get());
        // Certificate errors are never ignored: the handshake then fails with the first one.
        QObject::connect(ssl, &QSslSocket::sslErrors, ctx, [c](const QList<QSslError>& errors) {
            if (!errors.isEmpty() && c->sslError.isEmpty()) c->sslError = errors.first().errorString();
        });
        QObject::connect(ssl, &QSslSocket::encrypted, ctx, sendHead);
        ssl->connectToHostEncrypted(host, quint16(call->request.url.port(443)));
    } else {
        QObject::connect(socket.get(), &QAbstractSocket::connected, ctx, sendHead);
        socket->connectToHost(host, quint16(call->request.url.port(80)));
    }

    std::weak_ptr<Call> weak = call;
    *stop = [weak] {
        if (auto alive = weak.lock()) alive->end(Failure::timeout, QStringLiteral("the request timed out"));
    };
    co_await call->done;
    *stop = nullptr;
    co_return std::move(call->out);
}

}  // namespace http::detail
