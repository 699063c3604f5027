#pragma once
// The records the home page is made of and the rows it shows: continue watching, live
// channels, featured and recently added films and series. The featured and recent lists run
// over whole catalogue parts, so they are kept and made again only when their inputs change.
#include "app/app_session.h"
#include "core/catalog/catalog.h"
#include "core/panel/panel_data.h"
#include "platform/ui/view.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace ui {
class FocusNode;
}

namespace home::detail {

// What the hero area shows for a card.
struct Hero {
    QString title;
    QStringList meta;  // joined on screen by " · "
    QString rating;    // "" for none
    QString plot;      // "" for none
    QString image;     // "" for none
    std::optional<double> progress;
    QString left;  // beside the progress bar
    std::optional<QString> vodId;  // films only: asks for the film's details

    // The same hero with a film's details: the backdrop replaces the image, the plot fills an
    // empty one.
    Hero withInfo(const QString& backdrop, const QString& otherPlot) const;
    bool operator==(const Hero&) const = default;
};

using CardBuilder = std::function<ui::ViewPtr(std::function<void()> onFocus, bool autofocus, ui::FocusNode* node)>;

struct Item {
    QString key;  // unique within its row, the same for the same title on every rebuild
    Hero hero;
    CardBuilder card;
};

struct Row {
    QString title;
    std::vector<Item> items;
    bool wide = false;     // 16:9 cards in columns of 432; else posters in columns of 232
    bool loading = false;  // the loading line in place of cards
};

// What the kept lists were made from: the catalogue object, its update time, the part sizes,
// the pending parts and the panel's featured picks.
struct ListsKey {
    const Catalog* catalog = nullptr;
    std::optional<QDateTime> updatedAt;
    std::size_t movies = 0, series = 0, movieCats = 0, seriesCats = 0;
    std::set<QString> pending;
    TmdbFeatured featured;
    bool operator==(const ListsKey& o) const {
        return catalog == o.catalog && updatedAt == o.updatedAt && movies == o.movies && series == o.series &&
               movieCats == o.movieCats && seriesCats == o.seriesCats && pending == o.pending &&
               featured.movies == o.featured.movies && featured.series == o.featured.series;
    }
};

// The cards of the kept lists, made for one page and one language.
struct ListItems {
    const ui::BuildContext* at = nullptr;
    QString lang;
    std::vector<Item> featuredMovies, recentMovies, featuredSeries, recentSeries;
};

struct Lists {
    std::optional<ListsKey> listsKey;
    std::vector<VodItem> featuredMovies, recentMovies;
    std::vector<SeriesItem> featuredSeries, recentSeries;
    std::optional<ListItems> items;  // dropped whenever the lists are made again
    int computed = 0;  // how often the lists were made (tests read it)
};

inline constexpr int kMaxContinue = 20;

// The rows in display order; none without a catalogue. context is the home page's (the
// cards' actions open pages from it).
std::vector<Row> rows(ui::BuildContext& context, AppSession& session, Lists& lists);

}  // namespace home::detail
