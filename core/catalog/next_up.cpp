#include "core/catalog/next_up.h"

#include <algorithm>
#include <cmath>

namespace {

double share(qint64 posMs, qint64 durMs) {
    if (durMs < 1) return 0;
    return std::clamp(double(posMs) / double(durMs), 0.0, 1.0);
}

// A stored integer of a mark list: numbers truncated; none and other kinds read as 0.
qint64 markNumber(const Json& v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d)) return 0;
        return json::integer(v, 0);
    }
    return 0;
}

std::string key(const QString& s) { return s.toStdString(); }

}  // namespace

WatchEntry WatchEntry::fromJson(const Json& obj) {
    WatchEntry e;
    e.kind = json::text(obj, "kind");
    e.id = json::text(obj, "id");
    e.seriesId = json::text(obj, "series_id");
    e.title = json::text(obj, "title");
    e.subtitle = json::text(obj, "subtitle");
    e.img = json::text(obj, "img");
    e.posMs = json::integer(obj, "pos_ms", 0);
    e.durMs = json::integer(obj, "dur_ms", 0);
    e.ts = json::integer(obj, "ts", 0);
    return e;
}

Json WatchEntry::toJson() const {
    Json o = Json::object();
    o["kind"] = kind.toStdString();
    o["id"] = id.toStdString();
    o["series_id"] = seriesId.toStdString();
    o["title"] = title.toStdString();
    o["subtitle"] = subtitle.toStdString();
    o["img"] = img.toStdString();
    o["pos_ms"] = posMs;
    o["dur_ms"] = durMs;
    o["ts"] = ts;
    return o;
}

double WatchEntry::progress() const { return share(posMs, durMs); }

double EpisodeMark::progress() const { return share(posMs, durMs); }

bool EpisodeMark::resumable() const { return posMs > 10000 && durMs > 0 && progress() < 0.9; }

namespace next_up {

std::optional<int> nextUpSecondsLeft(bool blocked, bool declined, std::chrono::milliseconds duration, bool hasNext,
                                     std::chrono::milliseconds position) {
    if (!hasNext || declined || blocked || duration.count() <= 0) return std::nullopt;
    const qint64 remainingMs = duration.count() - position.count();
    // Raised to the next whole second (toward +infinity, also for a negative remainder).
    qint64 secondsLeft = remainingMs / 1000;
    if (remainingMs % 1000 > 0) ++secondsLeft;
    const qint64 window = std::max<qint64>(90, qint64(std::floor(double(duration.count()) * 0.05 / 1000.0)));
    if (secondsLeft >= 0 && secondsLeft <= window) return int(secondsLeft);
    return std::nullopt;
}

std::vector<WatchEntry> historyFromJson(const Json& value) {
    std::vector<WatchEntry> out;
    if (!value.is_array()) return out;
    for (const Json& el : value)
        if (el.is_object()) out.push_back(WatchEntry::fromJson(el));
    return out;
}

Json historyToJson(const std::vector<WatchEntry>& history) {
    Json list = Json::array();
    for (const WatchEntry& e : history) list.push_back(e.toJson());
    return list;
}

bool finished(const WatchEntry& entry) { return entry.durMs >= 1 && double(entry.posMs) / double(entry.durMs) >= 0.9; }

namespace {
bool replaces(const WatchEntry& fresh, const WatchEntry& old) {
    if (fresh.kind == QLatin1String("episode") && old.kind == QLatin1String("episode"))
        return old.seriesId == fresh.seriesId;
    return old.kind == fresh.kind && old.id == fresh.id;
}
}  // namespace

std::vector<WatchEntry> historyWithSaved(std::vector<WatchEntry> history, const WatchEntry& entry, qint64 nowMs) {
    if (entry.id.isEmpty()) return history;
    std::erase_if(history, [&](const WatchEntry& old) { return replaces(entry, old); });
    if (!finished(entry)) {
        WatchEntry stamped = entry;
        stamped.ts = nowMs;
        history.insert(history.begin(), std::move(stamped));
    }
    if (history.size() > std::size_t(kHistoryLimit)) history.resize(kHistoryLimit);
    return history;
}

std::vector<WatchEntry> historyWithout(std::vector<WatchEntry> history, const WatchEntry& entry) {
    if (entry.kind == QLatin1String("episode") && !entry.seriesId.isEmpty()) {
        std::erase_if(history, [&](const WatchEntry& old) {
            return old.kind == QLatin1String("episode") && old.seriesId == entry.seriesId;
        });
    } else {
        std::erase_if(history, [&](const WatchEntry& old) { return old.kind == entry.kind && old.id == entry.id; });
    }
    return history;
}

Json marksFromJson(const Json& value) {
    Json out = Json::object();
    if (!value.is_object()) return out;
    for (auto it = value.begin(); it != value.end(); ++it)
        if (it.value().is_object()) out[it.key()] = it.value();
    return out;
}

std::optional<EpisodeMark> markOf(const Json& marks, const QString& seriesId, const QString& episodeId) {
    if (seriesId.isEmpty() || episodeId.isEmpty() || !marks.is_object()) return std::nullopt;
    const Json* series = json::member(marks, key(seriesId));
    if (!series || !series->is_object()) return std::nullopt;
    const Json* episodes = json::member(*series, "e");
    if (!episodes || !episodes->is_object()) return std::nullopt;
    const Json* mark = json::member(*episodes, key(episodeId));
    if (!mark || !mark->is_array() || mark->size() < 3) return std::nullopt;
    EpisodeMark m;
    m.posMs = markNumber((*mark)[0]);
    m.durMs = markNumber((*mark)[1]);
    const Json& third = (*mark)[2];
    m.done = third.is_number() && third.get<double>() == 1.0;
    return m;
}

Json marksWithSaved(Json marks, const QString& seriesId, const QString& episodeId, bool done, qint64 durMs,
                    qint64 posMs, qint64 nowMs) {
    if (!marks.is_object()) marks = Json::object();
    if (seriesId.isEmpty() || episodeId.isEmpty()) return marks;
    const std::string sKey = key(seriesId);
    const std::string eKey = key(episodeId);

    const auto current = markOf(marks, seriesId, episodeId);

    // Taken out of the copy we own, so a long series is not copied again.
    Json series = Json::object();
    if (auto it = marks.find(sKey); it != marks.end()) {
        if (it->is_object()) series = std::move(*it);
        marks.erase(it);
    }
    Json episodes = Json::object();
    if (auto it = series.find("e"); it != series.end() && it->is_object()) episodes = std::move(*it);

    const bool isFinished = done || (durMs > 0 && double(posMs) / double(durMs) >= 0.9);
    const bool storedDone = isFinished || (current && current->done);
    const qint64 storedPos = isFinished ? 0 : posMs;

    // Re-adding at the end keeps both levels in the order of their last save.
    if (auto it = episodes.find(eKey); it != episodes.end()) episodes.erase(it);
    episodes[eKey] = Json::array({storedPos, durMs, storedDone ? 1 : 0});
    while (episodes.size() > std::size_t(kEpisodeLimit)) episodes.erase(episodes.begin());

    series["e"] = std::move(episodes);
    series["ts"] = nowMs;
    marks[sKey] = std::move(series);
    while (marks.size() > std::size_t(kSeriesLimit)) marks.erase(marks.begin());
    return marks;
}

}  // namespace next_up
