#pragma once
// The catalogue of the open list: six parts of records read leniently from the provider's
// JSON. Records are plain values, immutable once built; the part lists are replaced whole.
#include "core/catalog/text.h"
#include "platform/json/json.h"
#include "platform/ui/listenable.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>
#include <variant>
#include <vector>

// A live, film or series category (parts "live_cats", "vod_cats", "series_cats").
struct Category {
    QString categoryId;    // text of "category_id"
    QString categoryName;  // trimmed text of "category_name"

    static Category fromJson(const Json& obj);
    bool operator==(const Category&) const = default;
};

// A live channel (part "live").
struct LiveStream {
    catalog::Text streamId;
    catalog::Text name;  // not trimmed
    catalog::Text categoryId;
    catalog::Text num;
    catalog::Text streamIcon;
    catalog::Text epgChannelId;
    bool tvArchive = false;     // "tv_archive" reads exactly "1"
    int tvArchiveDuration = 0;  // days

    static LiveStream fromXtream(const Json& obj);
    bool operator==(const LiveStream&) const = default;
};

// A film (part "vod").
struct VodItem {
    catalog::Text streamId;
    catalog::Text name;  // trimmed
    catalog::Text categoryId;
    catalog::Text streamIcon;
    catalog::Text rating;
    catalog::Text containerExtension;
    qint64 added = 0;  // seconds since the epoch
    catalog::Text cast;
    catalog::Text director;
    catalog::Text tmdbId;
    int year = 0;
    catalog::Text titleKey;

    static VodItem fromJson(const Json& obj);
    bool operator==(const VodItem&) const = default;
};

// A series (part "series").
struct SeriesItem {
    catalog::Text seriesId;
    catalog::Text name;  // trimmed
    catalog::Text categoryId;
    catalog::Text cover;
    qint64 lastModified = 0;  // seconds since the epoch
    qint64 added = 0;         // seconds since the epoch
    catalog::Text rating;
    catalog::Text plot;
    catalog::Text cast;
    catalog::Text director;
    catalog::Text backdropPath;
    catalog::Text tmdbId;
    int year = 0;
    catalog::Text titleKey;

    static SeriesItem fromJson(const Json& obj);
    bool operator==(const SeriesItem&) const = default;
};

// The records of one part, whichever part it is.
using PartRecords = std::variant<std::vector<LiveStream>, std::vector<Category>, std::vector<VodItem>,
                                 std::vector<SeriesItem>>;

namespace catalog {

// The six part names, in the order the catalogue lists them.
inline constexpr const char* kLive = "live";
inline constexpr const char* kLiveCats = "live_cats";
inline constexpr const char* kVod = "vod";
inline constexpr const char* kVodCats = "vod_cats";
inline constexpr const char* kSeries = "series";
inline constexpr const char* kSeriesCats = "series_cats";
const std::vector<QString>& partNames();
bool isPartName(const QString& part);

// A count that can be watched (the number of open video screens): its value, and listen(fn)
// which calls fn after each change and gives back the function that stops listening.
struct WatchedCount {
    std::function<int()> value;
    std::function<std::function<void()>(std::function<void()>)> listen;
};
// Time since the last key press.
using KeyClock = std::function<std::chrono::microseconds()>;

// Completes once 1.2 s have passed since the last key.
QCoro::Task<void> waitKeysIdle(KeyClock sinceLastKey);
// Completes when no video screen is open and the keys have been idle 1.2 s.
QCoro::Task<void> waitNoVideoKeysIdle(WatchedCount videoScreens, KeyClock sinceLastKey);

}  // namespace catalog

// The open list's catalogue; one per opened list, owned by the list synchroniser. Listeners
// are told after each change that screens must see (the synchroniser calls notifyListeners).
class Catalog : public ui::ChangeNotifier {
public:
    Catalog() = default;
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    std::vector<LiveStream> live;
    std::vector<Category> liveCats;
    std::vector<VodItem> vod;
    std::vector<Category> vodCats;
    std::vector<SeriesItem> series;
    std::vector<Category> seriesCats;
    std::set<QString> pending;  // parts still loading in the background ("vod", "series")
    std::set<QString> failed;   // parts whose background load or retry failed
    std::optional<QDateTime> updatedAt;

    // Replaces one part's list; unknown names and records of another part are ignored. Does
    // not notify.
    void set(const QString& part, PartRecords records);
    // Reads a part's JSON objects into records, in input order ("live" -> LiveStream, "vod" ->
    // VodItem, "series" -> SeriesItem, any other name -> Category).
    static PartRecords build(const QString& part, const std::vector<Json>& objects);

    // Number of records in a part (0 for an unknown name).
    std::size_t count(const QString& part) const;
};
