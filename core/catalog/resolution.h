#pragma once
// The resolution choices of a stream: one video track per height, tallest first.
#include "platform/media/media_types.h"

#include <QString>
#include <optional>
#include <vector>

namespace resolution {

// The video tracks other than "auto" and "no" with a height of at least 1, one per height (a
// later track replaces an earlier one only with a strictly higher bitrate), tallest first;
// empty when fewer than two remain (no choice to offer).
std::vector<TrackInfo> resolutionsOf(const TrackList& tracks);
// The listed entry of the selected video track (same id, else same height); none for "auto",
// "no" or no match.
std::optional<TrackInfo> fixedResolution(const TrackSelection& selection, const std::vector<TrackInfo>& list);
// "1080p".
QString resolutionLabel(const TrackInfo& track);

}  // namespace resolution
