#include "core/catalog/list_sync.h"

#include "platform/clock/clock.h"
#include "platform/clock/timeline.h"
#include "platform/fs/fs.h"
#include "platform/worker/worker.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>

namespace {

const QString kVod = QStringLiteral("vod");
const QString kSeries = QStringLiteral("series");

bool isBackgroundPart(const QString& part) { return part == kVod || part == kSeries; }

std::size_t countOf(const PartRecords& records) {
    return std::visit([](const auto& v) { return v.size(); }, records);
}

template <typename T>
QCoro::Task<T> awaitPromise(async::Promise<T> promise) {
    co_return co_await promise;
}

// Writers and removers of one list folder, one at a time (process-wide).
std::map<QString, std::shared_ptr<async::Promise<bool>>>& folderTails() {
    static std::map<QString, std::shared_ptr<async::Promise<bool>>> tails;
    return tails;
}

// Joins the queue of a folder's writers: gives the previous writer's completion, if any.
std::shared_ptr<async::Promise<bool>> enterFolder(const QString& dir) {
    auto& tails = folderTails();
    std::shared_ptr<async::Promise<bool>> prev;
    if (auto it = tails.find(dir); it != tails.end()) prev = it->second;
    tails[dir] = std::make_shared<async::Promise<bool>>();
    return prev;
}

// Leaves the queue, letting the next writer of the folder start.
void leaveFolder(const QString& dir, const std::shared_ptr<async::Promise<bool>>& mine) {
    auto& tails = folderTails();
    if (auto it = tails.find(dir); it != tails.end() && it->second == mine) tails.erase(it);
    mine->set(true);
}

}  // namespace

struct ListSync::Background {
    std::shared_ptr<Catalog> catalog;
    QString key;
    int remaining = 2;
    bool gaveUp = false;      // a part failed all its tries
    bool voided = false;      // the generation changed
    bool superseded = false;  // a refresh replaced a part meanwhile
    async::Promise<bool> done;
};

ListSync::Compute ListSync::Compute::worker() {
    Compute c;
    c.parsePart = [](list_cache::ParseInput input) {
        return Worker::shared().run(std::move(input), [](list_cache::ParseInput in) {
            timeline::mark("parse", in.part);
            return list_cache::parsePart(std::move(in));
        });
    };
    c.readCacheDir = [](QString dir) {
        return Worker::shared().run(std::move(dir), [](QString d) {
            timeline::mark("cache read");
            auto read = list_cache::readCacheDir(d);
            timeline::mark("cache read", read ? QStringLiteral("done") : QStringLiteral("none"));
            return read;
        });
    };
    c.writeCacheDir = [](Write write) {
        return Worker::shared().run(std::move(write), [](Write w) {
            return list_cache::writeCacheDir(w.dir, w.atMs, w.parts);
        });
    };
    c.removeDir = [](QString dir) {
        return Worker::shared().run(std::move(dir), [](QString d) { return fs::remove(d); });
    };
    return c;
}

std::shared_ptr<ListSync> ListSync::create(QString cacheRoot) { return std::make_shared<ListSync>(std::move(cacheRoot)); }

ListSync::ListSync(QString cacheRoot)
    : compute(Compute::worker()), root(std::move(cacheRoot)), clock([] { return Clock::current().now(); }) {}

ListSync::~ListSync() = default;

std::chrono::milliseconds ListSync::timeoutFor(const QString& part) {
    return isBackgroundPart(part) ? std::chrono::seconds(90) : std::chrono::seconds(60);
}

QString ListSync::actionFor(const QString& part) {
    if (part == QLatin1String("live")) return QStringLiteral("get_live_streams");
    if (part == QLatin1String("live_cats")) return QStringLiteral("get_live_categories");
    if (part == QLatin1String("vod_cats")) return QStringLiteral("get_vod_categories");
    if (part == QLatin1String("series_cats")) return QStringLiteral("get_series_categories");
    if (part == kVod) return QStringLiteral("get_vod_streams");
    if (part == kSeries) return QStringLiteral("get_series");
    return QString();
}

QString ListSync::folderOf(const QString& key) const {
    return root.isEmpty() ? QString() : root + QLatin1Char('/') + key;
}

void ListSync::_failed(const QString& part, int gen, bool connection) {
    if (gen == generation) _failures[part] = {gen, connection};
}

bool ListSync::_connectionFail(const QString& part, int gen) const {
    if (gen != generation) return false;
    const auto it = _failures.find(part);
    return it != _failures.end() && it->second.first == gen && it->second.second;
}

bool ListSync::_gone() {
    connectionFailed = false;
    return false;
}

int ListSync::_epoch(const QString& part) const {
    const auto it = _partEpoch.find(part);
    return it == _partEpoch.end() ? 0 : it->second;
}

void ListSync::stop() {
    ++generation;
    partBytes.clear();
    stale = false;
    _refreshing.reset();
}

bool ListSync::partBusy(const QString& part) const { return _retries.count(retryKey(part)) > 0; }

QCoro::Task<ListSync::Fetched> ListSync::_serial(std::shared_ptr<ListSync> self, list_cache::ParseInput input) {
    std::shared_ptr<async::Promise<bool>> prev = self->_serialTail;
    auto mine = std::make_shared<async::Promise<bool>>();
    self->_serialTail = mine;
    if (prev && !prev->done()) co_await *prev;
    Fetched result;
    try {
        QCoro::Task<Fetched> job = self->compute.parsePart(std::move(input));
        result = co_await std::move(job);
    } catch (...) {
        result.reset();
    }
    if (self->_serialTail == mine) self->_serialTail.reset();
    mine->set(true);
    co_return result;
}

QCoro::Task<ListSync::Fetched> ListSync::_fetch(std::shared_ptr<ListSync> self, XtreamClient client, QString part,
                                                int gen, Abandon abandon) {
    QByteArray bytes;
    bool failed = false;
    bool connection = false;
    try {
        QCoro::Task<QByteArray> request = client.getBytes(actionFor(part), timeoutFor(part));
        bytes = co_await std::move(request);
    } catch (const XtreamRequestError& e) {
        failed = true;
        connection = e.connectionFailure();
    } catch (...) {
        failed = true;
    }
    if (failed) {
        if (abandon && abandon()) co_return std::nullopt;
        self->_failed(part, gen, connection);
        co_return std::nullopt;
    }
    if (abandon && abandon()) co_return std::nullopt;
    list_cache::ParseInput input{std::move(bytes), part};
    Fetched result = co_await _serial(self, std::move(input));
    if (!result) self->_failed(part, gen, false);
    if (timeline::enabled())
        timeline::mark("parsed", part + QLatin1Char(' ') + (result ? QString::number(countOf(result->models)) : QStringLiteral("failed")));
    co_return result;
}

QCoro::Task<ListSync::Fetched> ListSync::_announce(std::shared_ptr<ListSync> self, QCoro::Task<Fetched> fetch,
                                                   QString part, int gen, OnProgress onProgress) {
    Fetched result = co_await std::move(fetch);
    if (result && gen == self->generation && onProgress) onProgress(part, countOf(result->models));
    co_return result;
}

QCoro::Task<ListSync::Fetched> ListSync::_retrying(std::shared_ptr<ListSync> self, XtreamClient client, QString part,
                                                   QCoro::Task<Fetched> first, int gen) {
    Fetched result = co_await std::move(first);
    std::size_t extra = 0;
    while (!result && gen == self->generation && extra < 2) {
        const auto& delays = self->retryDelays;
        const std::chrono::milliseconds wait =
            delays.empty() ? std::chrono::milliseconds(0) : delays[std::min(extra, delays.size() - 1)];
        co_await Clock::delay(wait);
        if (gen != self->generation) co_return std::nullopt;
        ++extra;
        // A braced temporary inside a co_await expression is destroyed twice by GCC 12.
        Abandon never;
        QCoro::Task<Fetched> again = _fetch(self, client, part, gen, std::move(never));
        result = co_await std::move(again);
    }
    co_return result;
}

QCoro::Task<void> ListSync::_background(std::shared_ptr<ListSync> self, std::shared_ptr<Background> bg,
                                        XtreamClient client, QString part, QCoro::Task<Fetched> first, int gen,
                                        int epoch, OnBackgroundPart onBackgroundPart, OnProgress onProgress) {
    Fetched result = co_await _retrying(self, client, part, std::move(first), gen);
    if (gen == self->generation && result && self->idleHook) co_await self->idleHook();
    if (gen != self->generation) {
        bg->voided = true;
    } else if (self->_epoch(part) != epoch) {
        // A refresh replaced this part while it loaded: its records, its place outside
        // Catalog::failed and the cache bytes are the refresh's.
        bg->superseded = true;
    } else {
        const std::shared_ptr<Catalog>& cat = bg->catalog;
        if (!result) {
            bg->gaveUp = true;
            cat->failed.insert(part);
        } else {
            self->partBytes[part] = result->cache;
            const std::size_t count = countOf(result->models);
            cat->set(part, std::move(result->models));
            if (onProgress) onProgress(part, count);
        }
        timeline::mark("applied", part);
        cat->pending.erase(part);
        cat->notifyListeners();
        if (onBackgroundPart) onBackgroundPart(part);
    }
    if (--bg->remaining > 0) co_return;
    bg->done.set(true);
    if (bg->voided || bg->gaveUp || bg->superseded || gen != self->generation) co_return;
    // The bytes go to the cache and are not kept: a whole catalogue needs no part retried, and
    // the slimmed parts of a large list are tens of MB.
    std::map<QString, QByteArray> bytes = std::exchange(self->partBytes, {});
    co_await self->_writeCache(bg->key, std::move(bytes));
    bg->catalog->updatedAt = self->clock();
}

QCoro::Task<std::shared_ptr<Catalog>> ListSync::open(XtreamClient client, OnBackgroundPart onBackgroundPart,
                                                     OnProgress onProgress) {
    std::shared_ptr<ListSync> self = shared_from_this();
    stop();
    connectionFailed = false;
    const int gen = generation;
    const QString key = listKey(client.login);
    auto cat = std::make_shared<Catalog>();
    catalog = cat;

    std::optional<list_cache::CacheRead> cache = co_await _readCache(key);
    if (cache) {
        for (const QString& part : catalog::partNames()) {
            auto it = cache->models.find(part);
            if (it == cache->models.end()) continue;
            const std::size_t count = countOf(it->second);
            cat->set(part, std::move(it->second));
            if (onProgress) onProgress(part, count);
        }
        cat->updatedAt = cache->at;
        if (gen == generation) stale = true;
        co_return cat;
    }

    const std::vector<QString>& parts = catalog::partNames();
    std::vector<QCoro::Task<Fetched>> small;
    std::map<QString, QCoro::Task<Fetched>> big;
    for (const QString& part : parts) {
        if (isBackgroundPart(part)) big.emplace(part, _fetch(self, client, part, gen, {}));
        else small.push_back(_announce(self, _fetch(self, client, part, gen, {}), part, gen, onProgress));
    }
    if (gen == generation) partBytes.clear();

    std::size_t i = 0;
    for (const QString& part : parts) {
        if (isBackgroundPart(part)) continue;
        Fetched result = co_await std::move(small[i++]);
        if (!result) {
            const bool connection = _connectionFail(part, gen);
            if (gen == generation) connectionFailed = connection;
            throw ListLoadError(QStringLiteral("down"), connection);
        }
        if (gen == generation) partBytes[part] = result->cache;
        cat->set(part, std::move(result->models));
    }

    cat->pending.insert(kVod);
    cat->pending.insert(kSeries);
    auto bg = std::make_shared<Background>();
    bg->catalog = cat;
    bg->key = key;
    for (const QString& part : {kVod, kSeries}) {
        async::start(_background(self, bg, client, part, std::move(big.at(part)), gen, _epoch(part),
                                 onBackgroundPart, onProgress),
                     QStringLiteral("list_bg"));
    }
    if (!bg->done.done()) {
        async::Promise<bool> done = bg->done;
        const Clock::TimerId timer = Clock::current().schedule(openWait, [done] { done.set(false); });
        co_await done;
        Clock::current().cancel(timer);
    }
    co_return cat;
}

QCoro::Task<bool> ListSync::refresh(XtreamClient client, Abandon abandon, OnProgress onProgress) {
    std::shared_ptr<ListSync> self = shared_from_this();
    async::Promise<bool> mine;
    if (_refreshing) {
        _refreshing->waiters.push_back(mine);
        co_return co_await mine;
    }
    auto flight = std::make_shared<Flight<bool>>();
    flight->waiters.push_back(mine);
    _refreshing = flight;
    async::launch(
        [self, flight, client, abandon, onProgress]() -> QCoro::Task<void> {
            bool ok = false;
            try {
                ok = co_await _refresh(self, client, abandon, onProgress);
            } catch (...) {
                ok = false;
            }
            if (self->_refreshing == flight) self->_refreshing.reset();
            const auto waiters = std::move(flight->waiters);
            for (const auto& w : waiters) w.set(ok);
        },
        QStringLiteral("list_refresh"));
    co_return co_await mine;
}

QCoro::Task<bool> ListSync::_refresh(std::shared_ptr<ListSync> self, XtreamClient client, Abandon abandon,
                                     OnProgress onProgress) {
    self->connectionFailed = false;
    const int gen = self->generation;
    const std::vector<QString>& parts = catalog::partNames();
    std::vector<QCoro::Task<Fetched>> tasks;
    for (const QString& part : parts)
        tasks.push_back(_announce(self, _fetch(self, client, part, gen, abandon), part, gen, onProgress));
    std::vector<Fetched> results;
    for (auto& t : tasks) results.push_back(co_await std::move(t));

    if (gen != self->generation) co_return self->_gone();
    if (abandon && abandon()) co_return false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!results[i]) {
            self->connectionFailed = self->_connectionFail(parts[i], gen);
            co_return false;
        }
    }
    if (abandon && abandon()) co_return false;

    std::shared_ptr<Catalog> cat = self->catalog;
    if (!cat) {
        cat = std::make_shared<Catalog>();
        self->catalog = cat;
    }
    std::map<QString, QByteArray> bytes;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        cat->set(parts[i], std::move(results[i]->models));
        bytes[parts[i]] = results[i]->cache;
        ++self->_partEpoch[parts[i]];
    }
    cat->pending.clear();
    cat->failed.clear();
    self->partBytes.clear();  // a whole catalogue: nothing left to retry (see _background)
    // Nobody waits for the write: the refreshed records are in use at once, and the write goes
    // on in its folder's queue (the program's end waits for it, see finishWrites).
    async::launch(
        [self, key = listKey(client.login), bytes = std::move(bytes)]() mutable -> QCoro::Task<void> {
            co_await self->_writeCache(std::move(key), std::move(bytes));
        },
        QStringLiteral("list_refresh"));
    cat->updatedAt = self->clock();
    self->stale = false;
    cat->notifyListeners();
    co_return true;
}

QCoro::Task<bool> ListSync::retryPart(XtreamClient client, std::shared_ptr<Catalog> target, QString part) {
    std::shared_ptr<ListSync> self = shared_from_this();
    const QString key = retryKey(part);
    async::Promise<bool> mine;
    if (auto it = _retries.find(key); it != _retries.end()) {
        it->second->waiters.push_back(mine);
        co_return co_await mine;
    }
    auto flight = std::make_shared<Flight<bool>>();
    flight->waiters.push_back(mine);
    _retries[key] = flight;
    const int epoch = _epoch(part);
    async::launch(
        [self, flight, client, target, part, key, epoch]() -> QCoro::Task<void> {
            bool ok = false;
            try {
                ok = co_await _retry(self, client, target, part, epoch);
            } catch (...) {
                ok = false;
            }
            if (auto it = self->_retries.find(key); it != self->_retries.end() && it->second == flight)
                self->_retries.erase(it);
            const auto waiters = std::move(flight->waiters);
            for (const auto& w : waiters) w.set(ok);
        },
        QStringLiteral("list_retry"));
    co_return co_await mine;
}

QCoro::Task<bool> ListSync::_retry(std::shared_ptr<ListSync> self, XtreamClient client,
                                   std::shared_ptr<Catalog> target, QString part, int epoch) {
    self->connectionFailed = false;
    const int gen = self->generation;
    Abandon never;
    QCoro::Task<Fetched> fetch = _fetch(self, client, part, gen, std::move(never));
    Fetched result = co_await std::move(fetch);
    if (gen != self->generation) co_return self->_gone();
    if (!result) {
        self->connectionFailed = self->_connectionFail(part, gen);
        co_return false;
    }
    // A refresh that ended meanwhile already loaded newer records of this part.
    if (self->_epoch(part) != epoch) co_return true;
    if (!target) co_return false;
    target->set(part, std::move(result->models));
    target->failed.erase(part);
    self->partBytes[part] = result->cache;
    target->notifyListeners();
    if (target->failed.empty() && self->partBytes.size() == catalog::partNames().size()) {
        const QString key = listKey(client.login);
        std::map<QString, QByteArray> bytes = std::exchange(self->partBytes, {});
        co_await self->_writeCache(key, std::move(bytes));
        target->updatedAt = self->clock();
    }
    co_return true;
}

QCoro::Task<void> ListSync::_writeCache(QString key, std::map<QString, QByteArray> parts) {
    if (root.isEmpty()) co_return;
    const QString dir = folderOf(key);
    const std::shared_ptr<async::Promise<bool>> prev = enterFolder(dir);
    auto mine = folderTails()[dir];
    if (prev && !prev->done()) co_await *prev;
    Compute::Write write;
    write.dir = dir;
    write.atMs = clock().toMSecsSinceEpoch();
    write.parts = std::move(parts);
    try {
        QCoro::Task<bool> job = compute.writeCacheDir(std::move(write));
        const bool written = co_await std::move(job);
        timeline::mark("cache written", written ? QString() : QStringLiteral("failed"));
    } catch (...) {
        // Cache problems never reach the caller.
    }
    leaveFolder(dir, mine);
}

bool ListSync::finishWrites(std::chrono::milliseconds cap) {
    if (folderTails().empty()) return true;
    bool late = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&late] { late = true; });
    timer.start(cap);
    // The writes end on this thread (their continuations chain the next writer of a folder);
    // input is left alone, the program is ending.
    while (!folderTails().empty() && !late)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    return folderTails().empty();
}

QCoro::Task<std::optional<list_cache::CacheRead>> ListSync::_readCache(QString key) {
    if (root.isEmpty()) co_return std::nullopt;
    try {
        QCoro::Task<std::optional<list_cache::CacheRead>> job = compute.readCacheDir(folderOf(key));
        co_return co_await std::move(job);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> ListSync::drop(XtreamLogin login) {
    // The removal finishes, and leaves the folder's queue, when the owner goes meanwhile.
    std::shared_ptr<ListSync> self = shared_from_this();
    if (root.isEmpty()) co_return;
    const QString dir = folderOf(listKey(login));
    const std::shared_ptr<async::Promise<bool>> prev = enterFolder(dir);
    auto mine = folderTails()[dir];
    if (prev && !prev->done()) co_await *prev;
    try {
        QCoro::Task<bool> job = compute.removeDir(dir);
        co_await std::move(job);
    } catch (...) {
    }
    leaveFolder(dir, mine);
}
