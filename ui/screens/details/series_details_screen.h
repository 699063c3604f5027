#pragma once
// The details page of one series: backdrop, title, year, number of seasons, rating, version
// tags and plot; Watch or Continue of an episode and My list; other versions; the season tabs
// over the episodes of the selected season with their progress and watched marks; the
// director and cast; similar series. The seasons and episodes are fetched when the page
// opens, with a retry when that fails.
//
//   async::start(nav::openSeries(context, item));
#include "core/catalog/catalog.h"
#include "platform/ui/state.h"
#include "platform/ui/view.h"

#include <memory>

struct SeriesDetailsScreen {
    ui::Key key;
    SeriesItem item;
    std::unique_ptr<ui::StateBase> createState() const;
};
