#include "core/panel/update_download.h"

#include "platform/async/async.h"
#include "platform/fs/fs.h"
#include "platform/net/http.h"
#include "platform/worker/worker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <filesystem>

using update_download::detail::Fetch;

namespace {

qint64 fileLength(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile() ? info.size() : 0;
}

// Whether a "content-range" reaches past the offered size: its last byte, or the whole
// length it names.
bool rangeBeyond(const QByteArray& header, qint64 size) {
    static const QRegularExpression re(QStringLiteral("bytes\\s+\\d+-(\\d+)/(\\d+|\\*)"));
    const auto m = re.match(QString::fromLatin1(header));
    if (!m.hasMatch()) return false;
    bool ok = false;
    const qint64 last = m.captured(1).toLongLong(&ok);
    if (!ok || last >= size) return true;
    if (m.captured(2) == QLatin1String("*")) return false;
    const qint64 total = m.captured(2).toLongLong(&ok);
    return !ok || total > size;
}

// How the answer's head chose to write, and how its body ended when it ended early.
enum class Write { none, append, whole, restart };

// The part file one answer is written to: appended to when the answer resumes it, written
// anew when it is the whole file.
struct PartSink {
    QFile file;
    qint64 have = 0;
    qint64 size = 0;  // the offer's
    Write write = Write::none;
    std::optional<Fetch> ended;

    bool takeHead(const http::Response& head) {
        const QByteArray range = head.header("Content-Range");
        const auto start = UpdateDownloader::_rangeStart(range.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromLatin1(range)));
        if (head.status == 206 && have > 0 && start && *start == have) {
            // The rest of the file and no more: a range or a length past the offer is another file.
            bool known = false;
            const qint64 length = head.header("Content-Length").toLongLong(&known);
            if (rangeBeyond(range, size) || (known && length > size - have)) {
                ended = Fetch::bad;
                return false;
            }
            write = Write::append;
        } else if (head.status == 200) {
            write = Write::whole;
            have = 0;
        } else {
            // Not a resume of this file: start over once; another status tries another address.
            if (head.status == 206 || head.status == 416) write = Write::restart;
            return false;
        }
        const QIODevice::OpenMode mode = QIODevice::WriteOnly | (write == Write::append ? QIODevice::Append : QIODevice::Truncate);
        // Made the user's alone (0600), as everything in the data folder.
        if (file.open(mode, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) return true;
        ended = Fetch::retry;
        return false;
    }

    bool takeChunk(const QByteArray& chunk, const UpdateDownloader::Progress& progress) {
        have += chunk.size();
        if (have > size) {
            ended = Fetch::bad;
            return false;
        }
        if (file.write(chunk) != chunk.size()) {
            ended = Fetch::retry;
            return false;
        }
        if (progress) progress(double(have) / double(size));
        return true;
    }

    // What was written stays in the part file, whatever ended the body; false when it could
    // not all be flushed.
    bool close() {
        if (!file.isOpen()) return true;
        const bool flushed = file.flush();
        file.close();
        return flushed;
    }
};

}  // namespace

// A download in flight: the offer, who hears its progress and who waits for its file.
struct UpdateDownloader::Flight {
    AppUpdate offer;
    std::vector<Progress> listeners;
    std::optional<double> last;  // the fraction reported last
    std::vector<async::Promise<std::optional<QString>>> waiters;
};

UpdateDownloader::UpdateDownloader(QString d) : dir(std::move(d)) {}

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
    if (dir.isEmpty() || offer.size > maxSize) co_return std::nullopt;
    const QString part = partPath(offer);
    // One download per part file: the same offer joins the one running; another offer of the
    // same file waits for it to end.
    for (auto it = _inFlight.find(part); it != _inFlight.end(); it = _inFlight.find(part)) {
        const std::shared_ptr<Flight> running = it->second;
        async::Promise<std::optional<QString>> mine;
        running->waiters.push_back(mine);
        if (running->offer == offer) {
            if (progress) {
                running->listeners.push_back(progress);
                if (running->last) progress(*running->last);
            }
            co_return co_await mine;
        }
        try {
            co_await mine;
        } catch (...) {
            // Its failure is its own caller's.
        }
    }

    auto flight = std::make_shared<Flight>();
    flight->offer = offer;
    if (progress) flight->listeners.push_back(progress);
    _inFlight[part] = flight;
    const std::weak_ptr<Flight> weak = flight;
    Progress report = [weak](double fraction) {
        const std::shared_ptr<Flight> f = weak.lock();
        if (!f) return;
        f->last = fraction;
        // A copy: a listener may start another download, which may join this one.
        const std::vector<Progress> listeners = f->listeners;
        for (const Progress& listener : listeners) listener(fraction);
    };
    std::optional<QString> result;
    std::exception_ptr error;
    try {
        auto task = _obtain(std::move(offer), std::move(origins), std::move(report));
        result = co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    if (auto it = _inFlight.find(part); it != _inFlight.end() && it->second == flight) _inFlight.erase(it);
    const auto waiters = std::move(flight->waiters);
    for (const auto& w : waiters) {
        if (error) w.fail(error);
        else w.set(result);
    }
    if (error) std::rethrow_exception(error);
    co_return result;
}

QCoro::Task<std::optional<QString>> UpdateDownloader::_obtain(AppUpdate offer, QStringList origins, Progress progress) {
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
    if (!http::allowedUrl(QUrl(address))) co_return Fetch::retry;

    auto sink = std::make_shared<PartSink>();
    sink->file.setFileName(part);
    sink->have = have;
    sink->size = size;

    http::Request req;
    req.url = address;
    // No deadline for the whole file, whose length is the offer's: the head, every pause and
    // every minute of the body have limits of their own.
    req.timeout = std::chrono::milliseconds(0);
    req.headTimeout = requestTimeout;
    req.idleTimeout = idleTimeout;
    req.minRate = {minBytesPerMinute, std::chrono::minutes(1)};
    // Read on a socket of this thread through a bounded buffer, and hung up the moment the
    // body is refused.
    req.ownConnection = true;
    req.collectBody = false;
    // No body, a redirect's included, is longer than the whole file.
    req.maxBody = size;
    if (have > 0) {
        req.headers = {{"Range", "bytes=" + QByteArray::number(have) + "-"},
                       {"If-Range", "\"" + offer.sha256.toLatin1() + "\""}};
    }
    req.onHead = [sink](const http::Response& head) { return sink->takeHead(head); };
    req.onChunk = [sink, progress](const QByteArray& chunk) { return sink->takeChunk(chunk, progress); };

    auto sending = http::send(std::move(req));
    const http::Response response = co_await std::move(sending);
    const bool flushed = sink->close();
    if (sink->ended) co_return *sink->ended;
    if (response.failure == http::Failure::tooLarge) co_return Fetch::bad;
    if (sink->write == Write::restart) {
        if (restarted) co_return Fetch::retry;
        _delete(part);
        auto again = _fetch(address, offer, part, progress, true);
        co_return co_await std::move(again);
    }
    if (response.failure != http::Failure::none || response.truncated || sink->write == Write::none || !flushed)
        co_return Fetch::retry;
    co_return sink->have == size ? Fetch::complete : Fetch::retry;
}

QCoro::Task<void> UpdateDownloader::cleanup(QString keepVersion) {
    if (dir.isEmpty()) co_return;  // "" would be the working folder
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
    if (dir.isEmpty()) co_return;
    const QDir d(dir);
    if (!d.exists()) co_return;
    for (const QFileInfo& info : d.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const auto m = re.match(info.fileName());
        if (!m.hasMatch()) continue;
        if (app_update::compareVersions(m.captured(1)) <= 0) _delete(info.filePath());
    }
}
