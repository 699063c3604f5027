#pragma once
// Film and series details, fetched on demand by a details screen ("get_vod_info",
// "get_series_info") and read leniently: no reader fails on provider data.
#include "platform/json/json.h"

#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class XtreamClient;

struct MovieInfo {
    QString plot;
    QString genre;  // pieces joined with " · "
    QString director;
    QString cast;
    int minutes = 0;
    QString year;  // four digits or ""
    QString age;
    QString backdropPath;
    QString containerExtension;

    static MovieInfo fromJson(const Json& answer);
    bool operator==(const MovieInfo&) const = default;
};

struct Episode {
    QString id;
    int episodeNum = 0;
    int season = 0;
    QString title;
    QString containerExtension;
    QString movieImage;
    QString plot;
    int minutes = 0;

    static Episode fromJson(const Json& obj, int season, int index);
    bool operator==(const Episode&) const = default;
};

struct Season {
    int number = 0;
    std::vector<Episode> episodes;  // ascending episode number

    bool operator==(const Season&) const = default;
};

// Where an episode sits: index within its season's episodes, and the season's index.
struct EpisodeAt {
    int episode = 0;
    int season = 0;

    bool operator==(const EpisodeAt&) const = default;
};

struct SeriesInfo {
    QString plot;
    QString backdropPath;
    QString cast;
    QString director;
    std::vector<Season> seasons;  // ascending season number, none empty

    static SeriesInfo fromJson(const Json& answer);
    std::optional<EpisodeAt> find(const QString& episodeId) const;
    bool operator==(const SeriesInfo&) const = default;
};

// What asking the provider for a title's details gave: the details, or none and why.
template <typename T>
struct Fetched {
    std::optional<T> info;
    QString error;  // with no info: the failure's text (it may hold the request's address)
};

namespace media_info {

// A film's details ("get_vod_info"). An answer that is no JSON object holds no details: empty
// ones, not a failure. A failed request gives none; so does no client, asking nothing.
QCoro::Task<Fetched<MovieInfo>> fetchMovie(std::shared_ptr<const XtreamClient> client, QString vodId);
// A series' details ("get_series_info"). A failed request, an answer that is no JSON object
// ("not a series answer") and no client (asking nothing) give none.
QCoro::Task<Fetched<SeriesInfo>> fetchSeries(std::shared_ptr<const XtreamClient> client, QString seriesId);

}  // namespace media_info

namespace media_info::detail {
// The value when it is an object, else an empty object.
const Json& map(const Json& value);
// For a list: "" when empty, else the trimmed text of its first element; else the trimmed text.
QString first(const Json& value);
// Running time in minutes from "duration" (h:mm[:ss]) or "duration_secs".
int minutes(const Json& info);
}  // namespace media_info::detail
