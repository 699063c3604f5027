#pragma once
// Watch records: the watch history entries and per-episode marks in their stored JSON forms,
// their progress rules, and when the player shows the next-episode card.
#include "platform/json/json.h"

#include <QString>
#include <chrono>
#include <optional>
#include <vector>

// One film or episode of the watch history.
struct WatchEntry {
    QString kind;      // "movie" or "episode"
    QString id;        // the film's stream id or the episode's id
    QString seriesId;  // "" for a film
    QString title;
    QString subtitle;
    QString img;
    qint64 posMs = 0;
    qint64 durMs = 0;
    qint64 ts = 0;  // milliseconds since the epoch of the last save (stamped by the history write)

    // Lenient: a missing text is "", other values become text; a missing number is 0, a
    // fractional one is truncated.
    static WatchEntry fromJson(const Json& obj);
    // "kind", "id", "series_id", "title", "subtitle", "img", "pos_ms", "dur_ms", "ts", in that order.
    Json toJson() const;
    // posMs / durMs clamped to 0..1; 0 when durMs < 1.
    double progress() const;

    bool operator==(const WatchEntry&) const = default;
};

// The saved progress of one episode.
struct EpisodeMark {
    qint64 posMs = 0;  // 0 after the save that finished the episode
    qint64 durMs = 0;
    bool done = false;  // watched to the end; once set it stays set

    double progress() const;
    // Over 10 s in, a known duration and under 90 % watched; done plays no part.
    bool resumable() const;

    bool operator==(const EpisodeMark&) const = default;
};

namespace next_up {

inline constexpr int kHistoryLimit = 20;
inline constexpr int kSeriesLimit = 200;
inline constexpr int kEpisodeLimit = 2000;

// Seconds left to show on the next-episode card, or none while it stays hidden: hidden without
// a next episode, once declined, while blocked or without a duration; shown when the remaining
// time, raised to whole seconds, is between 0 and the larger of 90 s and 5 % of the duration.
std::optional<int> nextUpSecondsLeft(bool blocked, bool declined, std::chrono::milliseconds duration, bool hasNext,
                                     std::chrono::milliseconds position);

// --- The stored watch history: a JSON list of entries, newest first. ---

// Every object element read as an entry; other elements skipped; a value that is not a list
// is an empty history.
std::vector<WatchEntry> historyFromJson(const Json& value);
Json historyToJson(const std::vector<WatchEntry>& history);
// True when a save at this position counts as finished (at least 90 % of a known duration).
bool finished(const WatchEntry& entry);
// The history after saving one entry at nowMs: the entries it replaces are dropped (for an
// episode every episode of the same series, else the same kind and id); an unfinished entry
// goes to the front stamped with nowMs; at most kHistoryLimit entries are kept. An entry with
// an empty id leaves the history unchanged.
std::vector<WatchEntry> historyWithSaved(std::vector<WatchEntry> history, const WatchEntry& entry, qint64 nowMs);
// The history without an entry: for an episode with a series id every episode of that series,
// else every entry of the same kind and id. The others keep their stored values.
std::vector<WatchEntry> historyWithout(std::vector<WatchEntry> history, const WatchEntry& entry);

// --- The stored episode marks: a JSON object, series id -> {"e": {episode id: [pos, dur,
// done]}, "ts": ms}, both levels in the order of their last save, oldest first. ---

// The members of a stored object whose values are objects; anything else gives {}.
Json marksFromJson(const Json& value);
// The mark of one episode, or none when either id is empty or no readable mark is stored (a
// mark is a list of at least three elements; numbers truncated, other values read as 0; done
// when the third equals 1).
std::optional<EpisodeMark> markOf(const Json& marks, const QString& seriesId, const QString& episodeId);
// The marks after one save: finished when the player says it ended (done) or the position is at
// least 90 % of a known duration; a finished save stores position 0 and done, another keeps the
// stored done flag. The episode and its series move to the newest end, stamped with nowMs; the
// oldest episodes beyond kEpisodeLimit and the oldest series beyond kSeriesLimit go. Either id
// empty leaves the marks unchanged.
Json marksWithSaved(Json marks, const QString& seriesId, const QString& episodeId, bool done, qint64 durMs,
                    qint64 posMs, qint64 nowMs);

}  // namespace next_up
