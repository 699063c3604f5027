#pragma once
// The search page: live channels, films and series of the open list found by a typed text.
// Films and series match by title, cast and director, and by the credits the panel's person
// search returns for the text. The results follow the submitted text: 350 ms after the last
// keystroke, or at once on the search key.
//
//   async::start(nav::openSearch(context, QStringLiteral("Keanu Reeves")));
#include "core/catalog/catalog.h"
#include "core/catalog/live_groups.h"
#include "core/panel/person_search.h"
#include "platform/ui/state.h"
#include "platform/ui/view.h"

#include <QHash>
#include <QSet>
#include <memory>
#include <vector>

struct SearchScreen {
    QString query;  // searched at once when not blank
    std::unique_ptr<ui::StateBase> createState() const;
};

namespace search_screen::detail {

inline constexpr int kMaxChannels = 30, kMaxTitles = 40;

// What one walk over the catalogue may show: hidden categories per kind and the adult lock.
struct SearchFilter {
    QSet<QString> hiddenLive, hiddenMovie, hiddenSeries;
    bool adultUnlocked = false;
};

// The results of one folded text; the pointers are into the catalogue and the live build the
// walk was given.
struct SearchResults {
    std::vector<const LiveGroup*> channels;
    std::vector<const VodItem*> films;
    std::vector<const SeriesItem*> series;
    bool empty() const { return channels.empty() && films.empty() && series.empty(); }
};

// The folded names (and people of films and series) of one catalogue and live build, made
// once and searched at every rebuild; valid while the lists it was made from stand.
struct SearchIndex {
    const Catalog* catalog = nullptr;
    const LiveBuild* live = nullptr;
    const VodItem* vod = nullptr;
    std::size_t vodCount = 0;
    const SeriesItem* series = nullptr;
    std::size_t seriesCount = 0;
    std::vector<QString> liveNames;  // in walk order of the live build
    std::vector<QString> vodNames, vodPeople, seriesNames, seriesPeople;
    // Category ids and quality-set keys numbered once, so a walk tests small integers.
    QHash<QString, int> categoryNumbers;
    std::vector<int> liveCategory, liveSet, vodCategory, seriesCategory;
    int setCount = 0;

    static SearchIndex build(const Catalog& catalog, const LiveBuild* live);
    bool madeFrom(const Catalog& catalog, const LiveBuild* live) const;
};

// Walks the live build and the catalogue for the folded text (no results below 2 characters).
SearchResults findResults(const Catalog& catalog, const LiveBuild* live, const SearchIndex& index,
                          const SearchFilter& filter, const PersonCredits& credits, const QString& folded);

}  // namespace search_screen::detail
