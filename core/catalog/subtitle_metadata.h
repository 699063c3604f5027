#pragma once
// Which subtitle tracks the media engine marks as forced, read through its track-list
// properties with a short time limit (the track menu waits for the answer).
#include <QString>
#include <chrono>
#include <functional>
#include <qcoro/qcorotask.h>
#include <set>

namespace subtitle_metadata {

// Reads one engine property as text (the caller's player back end).
using PropertyReader = std::function<QCoro::Task<QString>(QString property)>;

inline constexpr std::chrono::milliseconds kQueryLimit{400};
inline constexpr int kMaxTracks = 64;

// The candidate ids whose "track-list/N/forced" is "yes" among the "sub" entries. Empty at once
// for no candidates; empty when the list count is outside 1..64, a read fails or the query does
// not finish within 400 ms (an abandoned query stops at its next read).
QCoro::Task<std::set<QString>> mpvForcedSubtitleIds(PropertyReader read, std::set<QString> ids);

}  // namespace subtitle_metadata
