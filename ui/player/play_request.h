#pragma once
// What the player page is asked to play. Immutable once built: the player page replaces a
// request (next episode, another stream route), never changes one.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct PlayRequest {
    QString kind;      // "movie", "episode" or "catchup"; also the watch-history kind
    QString id;        // film stream id, episode id, or "" for catch-up (nothing is saved)
    QString title;     // first line
    QString url;       // stream address
    QString subtitle;  // second line
    QString img;       // poster, episode picture or channel logo
    qint64 posMs = 0;  // start position; 0 = from the start
    QString seriesId;  // series of an episode, else ""
    bool ask = false;  // ask whether to resume when a saved point qualifies
    // The following episode's request, when there is one (only series set it).
    std::function<std::optional<PlayRequest>()> next;
};
