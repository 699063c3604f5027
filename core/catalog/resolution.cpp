#include "core/catalog/resolution.h"

#include <algorithm>

namespace resolution {

std::vector<TrackInfo> resolutionsOf(const TrackList& tracks) {
    std::vector<TrackInfo> kept;
    for (const TrackInfo& t : tracks.video) {
        if (t.isAuto() || t.isNo() || !t.height || *t.height < 1) continue;
        auto same = std::find_if(kept.begin(), kept.end(), [&](const TrackInfo& k) { return *k.height == *t.height; });
        if (same == kept.end())
            kept.push_back(t);
        else if (t.bitrate.value_or(0) > same->bitrate.value_or(0))
            *same = t;
    }
    std::stable_sort(kept.begin(), kept.end(), [](const TrackInfo& a, const TrackInfo& b) { return *a.height > *b.height; });
    if (kept.size() < 2) return {};
    return kept;
}

std::optional<TrackInfo> fixedResolution(const TrackSelection& selection, const std::vector<TrackInfo>& list) {
    const TrackInfo& v = selection.video;
    if (v.isAuto() || v.isNo()) return std::nullopt;
    for (const TrackInfo& t : list)
        if (t.id == v.id) return t;
    if (v.height)
        for (const TrackInfo& t : list)
            if (t.height == v.height) return t;
    return std::nullopt;
}

QString resolutionLabel(const TrackInfo& track) { return QString::number(track.height.value_or(0)) + u'p'; }

}  // namespace resolution
