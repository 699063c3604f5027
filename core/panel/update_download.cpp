#include "core/panel/update_download.h"

#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/worker/worker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <filesystem>

using update_download::detail::Fetch;

namespace {

qint64 fileLength(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile() ? info.size() : 0;
}

int statusOf(QNetworkReply* r) { return r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

// One GET whose head and body are taken as they come, with the head and idle limits on the
// replaceable clock.
struct Transfer {
    QPointer<QNetworkReply> reply;
    async::Promise<bool> head;  // true: a status arrived; false: failed or timed out first
    async::Promise<Fetch> end;
    Timer timer;
    bool reading = false;  // the writer is chosen: take the body
    bool ended = false;
    // The body's consumer; returns the outcome once it must stop early.
    std::function<std::optional<Fetch>(const QByteArray&)> onChunk;
    std::function<Fetch(bool transportFailed)> onFinished;

    void finish(Fetch f) {
        if (ended) return;
        ended = true;
        timer.cancel();
        if (reply && reply->isRunning()) reply->abort();
        end.set(f);
    }
    void readSome(std::chrono::milliseconds idle) {
        if (!reading || ended || !reply) return;
        bool got = false;
        while (!ended && reply && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(256 * 1024);
            if (chunk.isEmpty()) break;
            got = true;
            if (auto stop = onChunk(chunk)) {
                finish(*stop);
                return;
            }
        }
        if (got && !ended) armIdle(idle);
    }
    void armIdle(std::chrono::milliseconds idle) {
        // A pause longer than the idle limit ends the request; what was written stays.
        timer.start(idle, [this] { finish(Fetch::retry); });
    }
};

void deleteLaterGuarded(QPointer<QNetworkReply> r) {
    if (r) r->deleteLater();
}

}  // namespace

UpdateDownloader::UpdateDownloader(QString d)
    : client(std::make_unique<QNetworkAccessManager>()),
      dir(d.isEmpty() ? fs::appSupportDir() + QStringLiteral("/updates") : std::move(d)) {}

UpdateDownloader::~UpdateDownloader() = default;

QString UpdateDownloader::_stem(const AppUpdate& offer) {
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]"));
    QString abi = offer.abi;
    abi.remove(other);
    return offer.version + QLatin1Char('-') + (abi.isEmpty() ? QStringLiteral("any") : abi);
}

QString UpdateDownloader::_ext(const AppUpdate& offer) {
    QString path = offer.path;
    if (path.isEmpty()) {
        const QUrl u(offer.url);
        path = u.isValid() ? u.path() : QString();
    }
    const QString segment = path.section(QLatin1Char('/'), -1);
    const int dot = segment.lastIndexOf(QLatin1Char('.'));
    QString ext = dot > 0 ? segment.mid(dot).toLower() : QString();
    if (ext != QLatin1String(".apk") && ext != QLatin1String(".dmg") && ext != QLatin1String(".exe"))
        ext = QStringLiteral(".apk");
    return ext;
}

QString UpdateDownloader::finishedPath(const AppUpdate& offer) const {
    return dir + QLatin1Char('/') + _stem(offer) + _ext(offer);
}

QString UpdateDownloader::partPath(const AppUpdate& offer) const {
    return dir + QLatin1Char('/') + _stem(offer) + QStringLiteral(".part");
}

std::optional<qint64> UpdateDownloader::_rangeStart(const std::optional<QString>& header) {
    static const QRegularExpression re(QStringLiteral("bytes\\s+(\\d+)-"));
    const auto m = re.match(header.value_or(QString()));
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 n = m.captured(1).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

void UpdateDownloader::_delete(const QString& file) {
    try {
        if (QFileInfo::exists(file)) QFile::remove(file);
    } catch (...) {
    }
}

QCoro::Task<bool> UpdateDownloader::_verify(QString file, AppUpdate offer) {
    try {
        struct Job {
            QString file;
            qint64 size;
            QString sha;
        };
        // Named, not braced in the co_await: GCC 12 destroys such temporaries twice.
        Job job{file, offer.size, offer.sha256};
        auto hashJob = [](Job j) {
            QFile f(j.file);
            if (!f.exists() || f.size() != j.size || !f.open(QIODevice::ReadOnly)) return false;
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (!hash.addData(&f)) return false;
            return QString::fromLatin1(hash.result().toHex()) == j.sha;
        };
        auto running = Worker::shared().run(std::move(job), hashJob);
        co_return co_await std::move(running);
    } catch (...) {
        co_return false;
    }
}

QStringList UpdateDownloader::_addresses(const AppUpdate& offer, const QStringList& origins) {
    QStringList out;
    auto add = [&](const QString& a) {
        if (!a.isEmpty() && !out.contains(a)) out.push_back(a);
    };
    add(offer.url);
    if (!offer.path.isEmpty()) {
        for (const QString& o : origins) {
            QString origin = o.trimmed();
            if (origin.isEmpty()) continue;
            while (origin.endsWith(QLatin1Char('/'))) origin.chop(1);
            add(origin + offer.path);
        }
    }
    while (out.size() > 3) out.removeLast();
    return out;
}

QCoro::Task<std::optional<QString>> UpdateDownloader::download(AppUpdate offer, QStringList origins,
                                                               Progress progress) {
    if (!fs::makeDirs(dir)) throw std::runtime_error("the updates folder cannot be made");
    const QString finished = finishedPath(offer);
    if (QFileInfo::exists(finished)) {
        // Awaited into a named local, outside any condition (a GCC 12 co_await pitfall).
        const bool finishedOk = co_await _verify(finished, offer);
        if (finishedOk) {
            if (progress) progress(1.0);
            co_return finished;
        }
        _delete(finished);
    }
    const QString part = partPath(offer);
    Fetch outcome = Fetch::retry;
    for (const QString& address : _addresses(offer, origins)) {
        outcome = co_await _fetch(address, offer, part, progress);
        if (outcome != Fetch::retry) break;
    }
    if (outcome == Fetch::retry) co_return std::nullopt;
    bool verified = false;
    if (outcome == Fetch::complete) verified = co_await _verify(part, offer);
    if (verified) {
        std::error_code ec;
        std::filesystem::rename(part.toStdString(), finished.toStdString(), ec);
        if (ec) throw std::runtime_error("the downloaded file cannot be renamed: " + ec.message());
        if (progress) progress(1.0);
        co_return finished;
    }
    _delete(part);
    co_return std::nullopt;
}

QCoro::Task<Fetch> UpdateDownloader::_fetch(QString address, AppUpdate offer, QString part, Progress progress,
                                            bool restarted) {
    qint64 have = fileLength(part);
    const qint64 size = offer.size;
    if (have > size) {
        _delete(part);
        have = 0;
    }
    if (have == size) co_return Fetch::complete;
    const QUrl url(address);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty())
        co_return Fetch::retry;

    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setTransferTimeout(0);
    if (have > 0) {
        req.setRawHeader("Range", "bytes=" + QByteArray::number(have) + "-");
        req.setRawHeader("If-Range", "\"" + offer.sha256.toLatin1() + "\"");
    }

    auto t = std::make_shared<Transfer>();
    t->reply = client->get(req);
    QNetworkReply* r = t->reply;
    const auto idle = idleTimeout;
    std::weak_ptr<Transfer> weak = t;
    auto headArrived = [weak, r] {
        auto s = weak.lock();
        if (!s || s->head.done()) return;
        const int st = statusOf(r);
        if (st >= 200 && (st < 300 || st >= 400)) s->head.set(true);
    };
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, headArrived);
    QObject::connect(r, &QIODevice::readyRead, r, [weak, headArrived, idle] {
        headArrived();
        if (auto s = weak.lock(); s && s->reading) s->readSome(idle);
    });
    QObject::connect(r, &QNetworkReply::finished, r, [weak, r, idle] {
        auto s = weak.lock();
        if (!s) return;
        if (!s->head.done()) {
            s->head.set(statusOf(r) > 0 && r->error() == QNetworkReply::NoError);
            if (!s->reading) return;
        }
        if (!s->reading || s->ended) return;
        s->readSome(idle);
        if (s->ended) return;
        const bool failed = r->error() != QNetworkReply::NoError;
        s->finish(s->onFinished(failed));
    });
    t->timer.start(requestTimeout, [weak] {
        if (auto s = weak.lock(); s && !s->head.done()) {
            s->ended = true;
            if (s->reply) s->reply->abort();
            s->head.set(false);
        }
    });

    const bool gotHead = co_await t->head;
    t->timer.cancel();
    const int status = t->reply ? statusOf(t->reply) : 0;
    if (!gotHead || status <= 0) {
        if (t->reply) t->reply->abort();
        deleteLaterGuarded(t->reply);
        co_return Fetch::retry;
    }

    QFile file(part);
    bool append = false;
    if (status == 206 && have > 0) {
        const QByteArray cr = t->reply->rawHeader("Content-Range");
        const auto start = _rangeStart(cr.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromLatin1(cr)));
        append = start && *start == have;
    }
    if (!append && status != 200) {
        // Not a resume of this file: drain and start over once, else try another address.
        t->reply->abort();
        deleteLaterGuarded(t->reply);
        if ((status == 206 || status == 416) && !restarted) {
            _delete(part);
            co_return co_await _fetch(address, offer, part, progress, true);
        }
        co_return Fetch::retry;
    }
    if (!append) have = 0;
    // Made the user's alone (0600), as everything in the data folder.
    if (!file.open(append ? (QIODevice::WriteOnly | QIODevice::Append) : (QIODevice::WriteOnly | QIODevice::Truncate),
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        t->reply->abort();
        deleteLaterGuarded(t->reply);
        co_return Fetch::retry;
    }

    QFile* out = &file;
    t->onChunk = [out, &have, size, progress](const QByteArray& chunk) -> std::optional<Fetch> {
        have += chunk.size();
        if (have > size) {
            out->close();
            return Fetch::bad;
        }
        if (out->write(chunk) != chunk.size()) {
            out->close();
            return Fetch::retry;
        }
        if (progress) progress(double(have) / double(size));
        return std::nullopt;
    };
    t->onFinished = [out, &have, size](bool transportFailed) {
        const bool flushed = out->flush();
        out->close();
        if (transportFailed || !flushed) return Fetch::retry;
        return have == size ? Fetch::complete : Fetch::retry;
    };
    t->reading = true;
    t->armIdle(idle);
    t->readSome(idle);
    if (!t->ended && t->reply && t->reply->isFinished()) {
        const bool failed = t->reply->error() != QNetworkReply::NoError;
        t->finish(t->onFinished(failed));
    }
    const Fetch result = co_await t->end;
    if (file.isOpen()) file.close();
    t->onChunk = nullptr;
    t->onFinished = nullptr;
    deleteLaterGuarded(t->reply);
    co_return result;
}

QCoro::Task<void> UpdateDownloader::cleanup(QString keepVersion) {
    const QDir d(dir);
    if (!d.exists()) co_return;
    for (const QFileInfo& info : d.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString name = info.fileName();
        if (!keepVersion.isEmpty() && name.startsWith(keepVersion + QLatin1Char('-'))) continue;
        _delete(info.filePath());
    }
}

QCoro::Task<void> UpdateDownloader::cleanupInstalled() {
    static const QRegularExpression re(QStringLiteral("^(\\d+(?:\\.\\d+){0,3})-"));
    const QDir d(dir);
    if (!d.exists()) co_return;
    for (const QFileInfo& info : d.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const auto m = re.match(info.fileName());
        if (!m.hasMatch()) continue;
        if (app_update::compareVersions(m.captured(1)) <= 0) _delete(info.filePath());
    }
}
