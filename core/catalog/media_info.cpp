#include "core/catalog/media_info.h"

#include "core/catalog/xtream.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <map>

namespace {

QString trimmedText(const Json& obj, std::string_view key) { return json::text(obj, key).trimmed(); }

// A decimal integer with an optional sign; none otherwise.
std::optional<int> strictInt(const QString& text) {
    const QByteArray b = text.toLatin1();
    std::string_view s(b.constData(), static_cast<size_t>(b.size()));
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    int v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

const Json& emptyObject() {
    static const Json empty = Json::object();
    return empty;
}

const Json& memberOr(const Json& obj, std::string_view key) {
    const Json* m = json::member(obj, key);
    static const Json null;
    return m ? *m : null;
}

// One details request: the answer (none when it is no JSON object), or the failure's text.
struct DetailsAnswer {
    std::optional<Json> json;
    std::optional<QString> error;
};

QCoro::Task<DetailsAnswer> askDetails(std::shared_ptr<const XtreamClient> client, bool series, QString id) {
    DetailsAnswer out;
    if (!client) {
        out.error = QStringLiteral("no provider");
        co_return out;
    }
    try {
        auto task = series ? client->seriesInfo(id) : client->vodInfo(id);
        out.json = co_await task;
    } catch (const std::exception& e) {
        out.error = QString::fromStdString(e.what());
    } catch (...) {
        out.error = QStringLiteral("unknown error");
    }
    co_return out;
}

}  // namespace

namespace media_info {

QCoro::Task<Fetched<MovieInfo>> fetchMovie(std::shared_ptr<const XtreamClient> client, QString vodId) {
    auto task = askDetails(std::move(client), false, std::move(vodId));
    const DetailsAnswer answer = co_await task;
    Fetched<MovieInfo> out;
    if (answer.error) out.error = *answer.error;
    else out.info = answer.json ? MovieInfo::fromJson(*answer.json) : MovieInfo{};
    co_return out;
}

QCoro::Task<Fetched<SeriesInfo>> fetchSeries(std::shared_ptr<const XtreamClient> client, QString seriesId) {
    auto task = askDetails(std::move(client), true, std::move(seriesId));
    const DetailsAnswer answer = co_await task;
    Fetched<SeriesInfo> out;
    if (answer.error) out.error = *answer.error;
    else if (!answer.json) out.error = QStringLiteral("not a series answer");
    else out.info = SeriesInfo::fromJson(*answer.json);
    co_return out;
}

}  // namespace media_info

namespace media_info::detail {

const Json& map(const Json& value) { return value.is_object() ? value : emptyObject(); }

QString first(const Json& value) {
    if (value.is_array()) return value.empty() ? QString() : json::text(value.front()).trimmed();
    return json::text(value).trimmed();
}

int minutes(const Json& info) {
    static const QRegularExpression clock(QStringLiteral("^(\\d+):(\\d{2})(?::\\d{2})?$"));
    const QString duration = trimmedText(info, "duration");
    if (const auto m = clock.match(duration); m.hasMatch()) {
        bool ok = false;
        const qint64 h = m.captured(1).toLongLong(&ok);
        if (ok && h < 1'000'000) return static_cast<int>(h * 60 + m.captured(2).toInt());
    }
    const QByteArray secs = trimmedText(info, "duration_secs").toUtf8();
    const double n = json::numberFromText(std::string_view(secs.constData(), static_cast<size_t>(secs.size())), 0);
    if (n > 0 && n < 1e12) return static_cast<int>(std::round(n / 60.0));
    return 0;
}

}  // namespace media_info::detail

using media_info::detail::first;
using media_info::detail::map;

MovieInfo MovieInfo::fromJson(const Json& answer) {
    const Json& root = map(answer);
    const Json& info = map(memberOr(root, "info"));
    const Json& data = map(memberOr(root, "movie_data"));
    MovieInfo r;
    r.plot = trimmedText(info, "plot");
    if (r.plot.isEmpty()) r.plot = trimmedText(info, "description");
    QString release = trimmedText(info, "releasedate");
    if (release.isEmpty()) release = trimmedText(info, "release_date");
    static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}"));
    if (fourDigits.match(release).hasMatch()) r.year = release.left(4);
    static const QRegularExpression comma(QStringLiteral("\\s*,\\s*"));
    QStringList genres = trimmedText(info, "genre").split(comma, Qt::SkipEmptyParts);
    r.genre = genres.join(QStringLiteral(" \u00B7 "));
    r.director = trimmedText(info, "director");
    r.cast = trimmedText(info, "cast");
    if (r.cast.isEmpty()) r.cast = trimmedText(info, "actors");
    r.minutes = media_info::detail::minutes(info);
    r.age = trimmedText(info, "age");
    r.backdropPath = first(memberOr(info, "backdrop_path"));
    r.containerExtension = trimmedText(data, "container_extension");
    return r;
}

Episode Episode::fromJson(const Json& obj, int season, int index) {
    const Json& info = map(memberOr(obj, "info"));
    Episode e;
    e.id = trimmedText(obj, "id");
    e.episodeNum = strictInt(trimmedText(obj, "episode_num")).value_or(index + 1);
    e.season = strictInt(trimmedText(obj, "season")).value_or(season);
    const QStringList pieces = trimmedText(obj, "title").split(QStringLiteral(" - "));
    e.title = pieces.isEmpty() ? QString() : pieces.last().trimmed();
    e.containerExtension = trimmedText(obj, "container_extension");
    e.movieImage = trimmedText(info, "movie_image");
    e.plot = trimmedText(info, "plot");
    e.minutes = media_info::detail::minutes(info);
    return e;
}

SeriesInfo SeriesInfo::fromJson(const Json& answer) {
    const Json& root = map(answer);
    const Json& info = map(memberOr(root, "info"));
    std::map<int, std::vector<Episode>> groups;
    const Json& episodes = memberOr(root, "episodes");
    if (episodes.is_object()) {
        for (auto it = episodes.begin(); it != episodes.end(); ++it) {
            const int number = strictInt(QString::fromStdString(it.key())).value_or(0);
            auto& group = groups[number];
            if (!it.value().is_array()) continue;
            int i = 0;
            for (const Json& e : it.value()) {
                if (e.is_object()) group.push_back(Episode::fromJson(e, number, i));
                ++i;
            }
        }
    } else if (episodes.is_array()) {
        int i = 0;
        for (const Json& e : episodes) {
            if (e.is_object()) {
                Episode ep = Episode::fromJson(e, 1, i);
                groups[ep.season].push_back(std::move(ep));
            }
            ++i;
        }
    }
    SeriesInfo r;
    r.plot = trimmedText(info, "plot");
    r.backdropPath = first(memberOr(info, "backdrop_path"));
    r.cast = trimmedText(info, "cast");
    if (r.cast.isEmpty()) r.cast = trimmedText(info, "actors");
    r.director = trimmedText(info, "director");
    for (auto& [number, list] : groups) {
        if (list.empty()) continue;
        std::stable_sort(list.begin(), list.end(),
                         [](const Episode& a, const Episode& b) { return a.episodeNum < b.episodeNum; });
        r.seasons.push_back(Season{number, std::move(list)});
    }
    return r;
}

std::optional<EpisodeAt> SeriesInfo::find(const QString& episodeId) const {
    for (std::size_t s = 0; s < seasons.size(); ++s)
        for (std::size_t e = 0; e < seasons[s].episodes.size(); ++e)
            if (seasons[s].episodes[e].id == episodeId) return EpisodeAt{static_cast<int>(e), static_cast<int>(s)};
    return std::nullopt;
}
