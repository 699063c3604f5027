#pragma once
// Typed access to the preference store: one getter and one setter per setting with its
// default, lists and maps as JSON text, keys of the open list scoped as key "@" list key, and
// one serial queue for the read-modify-write of the watch history and the episode marks.
#include "core/catalog/catalog_order.h"
#include "core/catalog/live_url.h"
#include "core/catalog/next_up.h"
#include "core/catalog/video_fit.h"
#include "platform/async/async.h"
#include "platform/json/json.h"
#include "platform/store/store.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class AppPrefs : public std::enable_shared_from_this<AppPrefs> {
public:
    // Opens the store (the default file when path is empty) and returns the facade with no
    // list scope, an empty marks cache and an idle queue. A stored parental PIN still in
    // plain text is rewritten hashed.
    static QCoro::Task<std::shared_ptr<AppPrefs>> load(QString path = QString());
    // Over an open store (tests).
    static std::shared_ptr<AppPrefs> create(std::unique_ptr<Store> store);

    Store& store() { return *_store; }

    // The key of the open list; "" until a list is opened.
    QString listScope;

    // ---- primitives
    QString _s(const QString& key, const QString& fallback = QString()) const;
    bool _setS(const QString& key, const QString& text);
    std::optional<Json> _json(const QString& key) const;
    QStringList _list(const QString& key) const;
    QString _scoped(const QString& key) const;
    // Runs a write task after every task queued before it (whether those failed or not);
    // the result is the task's own.
    QCoro::Task<bool> _inHistoryQueue(std::function<QCoro::Task<bool>()> task);
    bool historyQueueIdle() const { return _historyTail == nullptr; }

    // ---- settings and device values (each setter is committed when it returns true)
    QString deviceKey() const;
    bool setDeviceKey(const QString& key);
    QString playlistId() const;
    bool setPlaylistId(const QString& id);
    QString loginMode() const;
    bool setLoginMode(const QString& mode);
    QString lang() const;
    bool setLang(const QString& lang);
    QStringList qualityTags() const;
    bool setQualityTags(const QStringList& tags);
    QStringList homeLiveChannels() const;
    bool setHomeLiveChannels(const QStringList& names);
    std::optional<Json> homeFeatured() const;
    bool setHomeFeatured(const Json& featured, const QString& lang, const QDateTime& at);
    QString homeFeaturedLang() const;
    QDateTime homeFeaturedAt() const;
    QStringList msgSeen() const;
    bool markSeen(const QString& id);
    QString errorQueue() const;
    bool setErrorQueue(const QString& text);
    QString updateSnoozedVersion() const;
    QDateTime updateSnoozedAt() const;
    bool setUpdateSnooze(const QString& version, const QDateTime& at);
    VideoMode videoMode() const;
    bool setVideoMode(VideoMode mode);
    bool grouping() const;
    bool setGrouping(bool on);
    StreamFormat streamFormat() const;
    bool setStreamFormat(StreamFormat format);
    LiveUrlMemory liveForm() const;
    bool saveLiveForm(const LiveUrlMemory& memory);
    QMap<QString, QString> qualityChoices() const;
    bool rememberQuality(const QString& familyKey, const QString& choice);
    VideoFit videoFit() const;
    bool setVideoFit(VideoFit fit);
    CatalogOrder catalogOrder(const QString& kind) const;
    bool setCatalogOrder(const QString& kind, CatalogOrder order);

    // The parental PIN is kept as a salted PBKDF2-HMAC-SHA256 hash; callers check a PIN
    // instead of reading it. Without a stored PIN the configured default PIN holds.
    bool checkParentalPin(const QString& pin) const;
    bool setParentalPin(const QString& pin);
    // Whether the user has set a PIN of their own.
    bool hasOwnParentalPin() const;

    // ---- values of the open list
    QStringList favorites(const QString& kind) const;
    bool isFavorite(const QString& kind, const QString& id) const;
    // True when the id is a favourite now.
    bool toggleFavorite(const QString& kind, const QString& id);
    QStringList hiddenCategories(const QString& kind) const;
    bool setHiddenCategories(const QString& kind, const QStringList& ids);
    QStringList recentsLive() const;
    bool addRecentLive(const QString& id);
    bool removeRecentLive(const QString& id);

    std::vector<WatchEntry> history() const;
    std::optional<WatchEntry> findHistory(const QString& kind, const QString& id) const;
    std::optional<WatchEntry> findSeries(const QString& seriesId) const;
    QCoro::Task<bool> saveHistory(WatchEntry entry);
    QCoro::Task<bool> removeHistory(WatchEntry entry);
    std::optional<EpisodeMark> episodeMark(const QString& seriesId, const QString& episodeId);
    QCoro::Task<bool> saveEpisodeMark(QString seriesId, QString episodeId, bool done, qint64 durMs, qint64 posMs);
    // Removes the history, the recent channels and the episode marks of the open list, in
    // the same queue as the writes it clears.
    QCoro::Task<bool> clearPlaybackHistory();

    // The marks of the open list through the cache.
    const Json& _readMarks();

    static constexpr int kRecentLimit = 30;
    static constexpr int kSeenLimit = 50;
    static constexpr int kPinIterations = 100000;

private:
    explicit AppPrefs(std::unique_ptr<Store> store);
    bool _setJson(const QString& key, const Json& value);
    bool _setList(const QString& key, const QStringList& list, bool emptyRemoves);
    bool _setInt(const QString& key, qint64 value);
    qint64 _int(const QString& key) const;
    void _migratePin();

    struct QueueGate {
        async::Promise<bool> done;
    };

    std::unique_ptr<Store> _store;
    std::shared_ptr<QueueGate> _historyTail;
    std::optional<QString> _marksText;
    Json _marks = Json::object();
};
