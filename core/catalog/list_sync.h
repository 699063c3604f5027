#pragma once
// The list synchroniser: brings the open list's catalogue into memory from the disk cache or
// the provider and keeps it current. The four small parts are awaited; films and series
// arrive in the background with retries and are applied only through the idle hook. Every
// continuation is fenced by the generation counter, which stop() raises.
#include "core/catalog/catalog.h"
#include "core/catalog/list_cache.h"
#include "core/catalog/xtream.h"
#include "platform/async/async.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <vector>

// The failure of opening a catalogue: "ListLoadError(" reason ")".
class ListLoadError : public std::runtime_error {
public:
    ListLoadError(QString reason, bool connectionFailure)
        : std::runtime_error(("ListLoadError(" + reason + ")").toStdString()), reason(std::move(reason)),
          connectionFailure(connectionFailure) {}
    QString reason;
    bool connectionFailure;
};

class ListSync : public std::enable_shared_from_this<ListSync> {
public:
    using OnBackgroundPart = std::function<void(const QString& part)>;
    using OnProgress = std::function<void(const QString& part, std::size_t count)>;
    using Abandon = std::function<bool()>;
    using IdleHook = std::function<QCoro::Task<void>()>;

    // The background jobs: parse a part, read a cache folder, write one. By default they run
    // in the process's worker, one at a time, on copies.
    struct Compute {
        std::function<QCoro::Task<std::optional<list_cache::ParseResult>>(list_cache::ParseInput)> parsePart;
        std::function<QCoro::Task<std::optional<list_cache::CacheRead>>(QString dir)> readCacheDir;
        struct Write {
            QString dir;
            qint64 atMs = 0;
            std::map<QString, QByteArray> parts;
        };
        std::function<QCoro::Task<bool>(Write)> writeCacheDir;
        std::function<QCoro::Task<bool>(QString dir)> removeDir;
        static Compute worker();
    };

    // Always held by a shared pointer: running work keeps the synchroniser alive, so a cache
    // write it started completes (and leaves its folder's queue) after the owner let it go;
    // the generation fences every continuation, and stop() voids the rest.
    static std::shared_ptr<ListSync> create(QString cacheRoot);
    explicit ListSync(QString cacheRoot);
    ~ListSync();
    ListSync(const ListSync&) = delete;
    ListSync& operator=(const ListSync&) = delete;

    Compute compute;
    std::chrono::milliseconds openWait{6000};
    std::vector<std::chrono::milliseconds> retryDelays{std::chrono::seconds(5), std::chrono::seconds(15)};
    QString root;
    std::function<QDateTime()> clock;

    int generation = 0;
    // The slimmed bytes of the parts loaded so far, for the cache write; emptied once a whole
    // catalogue is handed to the write.
    std::map<QString, QByteArray> partBytes;
    bool stale = false;
    IdleHook idleHook;
    std::shared_ptr<Catalog> catalog;
    bool connectionFailed = false;

    // Opens the list: from a complete cache, else from the provider. Throws ListLoadError.
    QCoro::Task<std::shared_ptr<Catalog>> open(XtreamClient client, OnBackgroundPart onBackgroundPart,
                                               OnProgress onProgress);
    // Replaces all six parts, or nothing; one refresh at a time (a second call shares it).
    QCoro::Task<bool> refresh(XtreamClient client, Abandon abandon, OnProgress onProgress);
    // Loads one failed part again; one retry per part and generation.
    QCoro::Task<bool> retryPart(XtreamClient client, std::shared_ptr<Catalog> target, QString part);
    bool partBusy(const QString& part) const;
    // Voids all running work.
    void stop();
    // Deletes the list's cache folder.
    QCoro::Task<void> drop(XtreamLogin login);

    static QString listKey(const XtreamLogin& login) { return list_cache::listKey(login); }
    static std::vector<Json> slim(const QString& part, const Json& value) { return list_cache::slim(part, value); }
    static std::chrono::milliseconds timeoutFor(const QString& part);
    static QString actionFor(const QString& part);

    // The list folder of a key ("" when the cache is off).
    QString folderOf(const QString& key) const;

    // Lets the cache writes and removals still under way end, for at most cap: the program
    // calls it on its way out, as nobody awaits them. Runs the calling (UI) thread's events
    // meanwhile. False when some are still running at the cap.
    static bool finishWrites(std::chrono::milliseconds cap);

    // Cache files of one folder are written one writer at a time.
    QCoro::Task<void> _writeCache(QString key, std::map<QString, QByteArray> parts);
    QCoro::Task<std::optional<list_cache::CacheRead>> _readCache(QString key);

private:
    template <typename T>
    struct Flight {
        std::vector<async::Promise<T>> waiters;
    };
    using Fetched = std::optional<list_cache::ParseResult>;

    static QCoro::Task<Fetched> _fetch(std::shared_ptr<ListSync> self, XtreamClient client, QString part, int gen,
                                       Abandon abandon);
    static QCoro::Task<Fetched> _serial(std::shared_ptr<ListSync> self, list_cache::ParseInput input);
    static QCoro::Task<Fetched> _retrying(std::shared_ptr<ListSync> self, XtreamClient client, QString part,
                                          QCoro::Task<Fetched> first, int gen);
    struct Background;
    static QCoro::Task<void> _background(std::shared_ptr<ListSync> self, std::shared_ptr<Background> bg,
                                         XtreamClient client, QString part, QCoro::Task<Fetched> first, int gen,
                                         int epoch, OnBackgroundPart onBackgroundPart, OnProgress onProgress);
    static QCoro::Task<bool> _refresh(std::shared_ptr<ListSync> self, XtreamClient client, Abandon abandon,
                                      OnProgress onProgress);
    static QCoro::Task<bool> _retry(std::shared_ptr<ListSync> self, XtreamClient client,
                                    std::shared_ptr<Catalog> target, QString part, int epoch);
    static QCoro::Task<Fetched> _announce(std::shared_ptr<ListSync> self, QCoro::Task<Fetched> fetch, QString part,
                                          int gen, OnProgress onProgress);
    void _failed(const QString& part, int gen, bool connection);
    bool _connectionFail(const QString& part, int gen) const;
    bool _gone();
    int _epoch(const QString& part) const;

    std::map<QString, std::pair<int, bool>> _failures;  // part -> (generation, connection failure)
    std::map<QString, std::shared_ptr<Flight<bool>>> _retries;
    std::shared_ptr<Flight<bool>> _refreshing;
    std::shared_ptr<async::Promise<bool>> _serialTail;
    // Raised per part by a refresh: older background applications and retries see it and
    // leave the refreshed records alone.
    std::map<QString, int> _partEpoch;

public:
    // The retries map key of the current generation.
    QString retryKey(const QString& part) const { return QString::number(generation) + QLatin1Char(':') + part; }
    bool refreshRunning() const { return _refreshing != nullptr; }
};
