#pragma once
// The keys each catalogue part keeps (in the order the cache writes them) and the record
// readers over them. The readers take a source of field texts, so the JSON-object readers and
// the streaming part readers share one set of rules.
#include "core/catalog/catalog.h"
#include "core/catalog/peer_text.h"
#include "core/catalog/titles.h"

#include <array>
#include <string_view>

namespace catalog::fields {

enum class Kind { live, vod, series, cats };

Kind kindOf(const QString& part);

inline constexpr std::array<std::string_view, 8> kLiveKeys = {
    "stream_id", "num", "name", "stream_icon", "category_id", "epg_channel_id", "tv_archive", "tv_archive_duration"};
inline constexpr std::array<std::string_view, 17> kVodKeys = {
    "stream_id", "num",  "name",      "stream_icon", "category_id", "rating",       "container_extension",
    "added",     "cast", "actors",    "director",    "directors",   "tmdb",         "tmdb_id",
    "year",      "release_date",      "releasedate"};
inline constexpr std::array<std::string_view, 17> kSeriesKeys = {
    "series_id", "num",  "name",     "cover",         "category_id", "added",   "last_modified",
    "rating",    "plot", "cast",     "director",      "backdrop_path", "tmdb",  "tmdb_id",
    "releaseDate", "release_date", "year"};
inline constexpr std::array<std::string_view, 3> kCatKeys = {"category_id", "category_name", "parent_id"};

// The keys of a kind, as a view.
struct KeyList {
    const std::string_view* data;
    std::size_t size;
    const std::string_view* begin() const { return data; }
    const std::string_view* end() const { return data + size; }
};
KeyList keysOf(Kind kind);
// Index of a key in its kind's list, -1 when not kept.
int indexOf(Kind kind, std::string_view key);

namespace live { enum : int { stream_id, num, name, stream_icon, category_id, epg_channel_id, tv_archive, tv_archive_duration }; }
namespace vod { enum : int { stream_id, num, name, stream_icon, category_id, rating, container_extension, added, cast, actors, director, directors, tmdb, tmdb_id, year, release_date, releasedate }; }
namespace series { enum : int { series_id, num, name, cover, category_id, added, last_modified, rating, plot, cast, director, backdrop_path, tmdb, tmdb_id, releaseDate, release_date, year }; }
namespace cats { enum : int { category_id, category_name, parent_id }; }

// Integer of a text: an optional sign and decimal digits; 0 otherwise.
qint64 integerOfText(const QString& text);
// The same for a text in UTF-8.
qint64 integerOfUtf8(std::string_view text);
// The year 1900..2035 that the first four characters of a trimmed text give, else 0.
int yearPrefix(const QString& trimmed);
// The first year above 0, else the fallback (the year in the name).
int firstYear(std::initializer_list<int> years, int fallback);
// The first integer above 0, in decimal; else "".
QString tmdbText(qint64 a, qint64 b);

// Source S: text(i) -> a QString or a catalog::Text ("" when missing or null),
// trimmedText(i) -> QString, text(i) trimmed,
// has(i) -> present and not null,
// integer(i) -> integerOfText(text(i)), trimmedInteger(i) -> integerOfText(text(i).trimmed()),
// year(i) -> yearPrefix(text(i).trimmed()), backdrop() -> the backdrop_path rule's text
// (series only).
// A name as shown, cleaned of what would steer its drawing (peer_text::clean); a trimmed name
// is trimmed again when that took something out next to its blanks.
inline QString shownName(QString name, bool trimmed) {
    QString shown = peer_text::clean(name);
    if (trimmed && shown.size() != name.size()) return shown.trimmed();
    return shown;
}

template <typename S>
Category readCategory(const S& s) {
    return Category{s.text(cats::category_id), shownName(s.trimmedText(cats::category_name), true)};
}

// Fills a record (default-constructed) in place.
template <typename S>
void readLive(const S& s, LiveStream& r) {
    r.streamId = s.text(live::stream_id);
    r.name = shownName(s.text(live::name), false);
    r.categoryId = s.text(live::category_id);
    r.num = s.text(live::num);
    r.streamIcon = s.text(live::stream_icon);
    r.epgChannelId = s.text(live::epg_channel_id);
    r.tvArchive = s.text(live::tv_archive) == QLatin1String("1");
    r.tvArchiveDuration = static_cast<int>(s.integer(live::tv_archive_duration));
}

// Fills a record (default-constructed) in place.
template <typename S>
void readVod(const S& s, VodItem& r) {
    r.streamId = s.text(vod::stream_id);
    r.name = shownName(s.trimmedText(vod::name), true);
    r.categoryId = s.text(vod::category_id);
    r.streamIcon = s.text(vod::stream_icon);
    r.rating = s.text(vod::rating);
    r.containerExtension = s.text(vod::container_extension);
    r.added = s.integer(vod::added);
    r.cast = s.has(vod::cast) ? s.text(vod::cast) : s.text(vod::actors);
    r.director = s.has(vod::director) ? s.text(vod::director) : s.text(vod::directors);
    r.tmdbId = tmdbText(s.trimmedInteger(vod::tmdb), s.trimmedInteger(vod::tmdb_id));
    TitleKeyYear named = titles::titleKeyYear(r.name);
    r.year = firstYear({s.year(vod::year), s.year(vod::release_date), s.year(vod::releasedate)}, named.year);
    r.titleKey = std::move(named.key);
}

// Fills a record (default-constructed) in place.
template <typename S>
void readSeries(const S& s, SeriesItem& r) {
    r.seriesId = s.text(series::series_id);
    r.name = shownName(s.trimmedText(series::name), true);
    r.categoryId = s.text(series::category_id);
    r.cover = s.text(series::cover);
    r.lastModified = s.integer(series::last_modified);
    r.added = s.integer(series::added);
    r.rating = s.text(series::rating);
    r.plot = s.text(series::plot);
    r.cast = s.text(series::cast);
    r.director = s.text(series::director);
    r.backdropPath = s.backdrop();
    r.tmdbId = tmdbText(s.trimmedInteger(series::tmdb), s.trimmedInteger(series::tmdb_id));
    TitleKeyYear named = titles::titleKeyYear(r.name);
    r.year = firstYear({s.year(series::releaseDate), s.year(series::release_date), s.year(series::year)}, named.year);
    r.titleKey = std::move(named.key);
}

}  // namespace catalog::fields
