#pragma once
// The films or series page of the open list: a column of entries (Recent, Favourites, the
// provider's categories), a search over every title of the kind, a filter, a choice of
// order and a lazily built grid of posters that open the details pages.
//
//   async::start(nav::openVod(context, QStringLiteral("movie")));
#include "platform/ui/state.h"
#include "platform/ui/view.h"

#include <memory>

struct VodScreen {
    QString kind;  // "movie" or "series"
    std::unique_ptr<ui::StateBase> createState() const;
};

namespace vod_screen::detail {
// The grid's columns for the width it has: floor((w + 32) / 256), 2 to 8.
int gridColumns(double width);
inline constexpr double kCellHeight = 411, kCardWidth = 224;
// Below this page width the entries are a row of chips above the grid.
inline constexpr double kCompactWidth = 1200;
}  // namespace vod_screen::detail
