/*
 * Turns the session's watch history, live channels and catalogue into the rows of the home page,
 * pairing for each title the hero record with a function that builds its card. rows() is the way
 * in: it makes continue watching and live channels anew on each call, then lets refreshLists
 * decide whether the featured and recent titles must be picked again. What is kept between calls
 * lives in the caller's Lists, so the same Lists must be passed again for the keeping to work. The
 * cards' actions hold the page's build context as a plain pointer and must not run once that
 * context is gone.
 */
#include "ui/screens/home/home_rows.h"

#include "app/prefs.h"
#include "core/catalog/titles.h"
#include "platform/async/async.h"
#include "ui/kit/content.h"
#include "ui/kit/poster_card.h"
#include "ui/kit/strings.h"
#include "ui/kit/v2_badge.h"
#include "ui/kit/wide_card.h"
#include "ui/shell/nav.h"

#include <algorithm>

namespace home::detail {

// Works on a copy, so the hero on screen stays as it is until the caller puts the result in place.
// A plot the hero already has wins over otherPlot, and applying the same details a second time
// changes nothing, so callers need not know whether they were applied before.
Hero Hero::withInfo(const QString& backdrop, const QString& otherPlot) const {
    Hero h = *this;
    if (!backdrop.isEmpty()) h.image = backdrop;
    if (h.plot.isEmpty()) h.plot = otherPlot;
    return h;
}

namespace {

QString tr(const char* key, const kit::TrArgs& args = {}) { return kit::tr(QString::fromLatin1(key), args); }

// Null and empty strings compare equal in Qt, so both go. A film without a year gives {"Filme",
// ""} and leaves one part, so that joining the parts puts no separator at the end.
QStringList nonEmpty(QStringList parts) {
    parts.removeAll(QString());
    return parts;
}

// Starts a page opener that nobody awaits.
void run(QCoro::Task<void> task, const char* name) { async::start(std::move(task), QString::fromLatin1(name)); }

// One of the two checks is enough: a plain name in an adult category is adult, and so is an adult
// name in a plain category.
bool adultItem(const std::vector<Category>& cats, const QString& categoryId, const QString& name) {
    return content::isAdultCategory(cats, categoryId) || content::isAdultText(name);
}

// A poster card of a film or a series: its title without the year, the year below it.
Item posterItem(QString key, Hero hero, const QString& image, const TitleYear& ty, const QString& rating, std::function<void()> open) {
    Item item;
    item.key = std::move(key);
    item.hero = std::move(hero);
    // The parameter key has been moved into the item by now, so the card takes its copy from
    // item.key. The card function may be called many times, once for each build of the card, so
    // open is copied into the card there, while onFocus belongs to one build and is moved.
    item.card = [image, ty, rating, open = std::move(open), key = item.key](std::function<void()> onFocus, bool autofocus,
                                                                          ui::FocusNode* node) -> ui::ViewPtr {
        return PosterCard{.key = ui::Key(key),
                          .image = image,
                          .title = ty.title,
                          .meta = nonEmpty({ty.year}),
                          .rating = rating,
                          .width = 200,
                          .onTap = open,
                          .onFocus = std::move(onFocus),
                          .autofocus = autofocus,
                          .focusNode = node,
                          .revealAlignment = 0,
                          .titleSize = 22,
                          .gap = 16};
    };
    return item;
}

// The catalogue gives no plot here, so vodId is set: the page asks for the film's details by it
// and adds them with withInfo. The "m" before the id keeps film 12 apart from series 12 ("s12")
// where the page looks for a key across its rows.
Item movieItem(ui::BuildContext* at, const VodItem& film) {
    const TitleYear ty = titles::splitYear(film.name);
    return posterItem(QStringLiteral("m") + film.streamId,
                      Hero{.title = ty.title,
                           .meta = nonEmpty({tr("movie"), ty.year}),
                           .rating = film.rating,
                           .image = film.streamIcon,
                           .vodId = film.streamId},
                      film.streamIcon, ty, film.rating, [at, film] { run(nav::openMovie(*at, film), "home_open_movie"); });
}

// The catalogue entry already holds a plot and often a backdrop, so vodId stays unset and no
// details are asked for. The hero prefers the wide backdrop and falls back to the cover; the card
// shows the cover in both cases.
Item seriesItem(ui::BuildContext* at, const SeriesItem& series) {
    const TitleYear ty = titles::splitYear(series.name);
    return posterItem(QStringLiteral("s") + series.seriesId,
                      Hero{.title = ty.title,
                           .meta = nonEmpty({tr("fl_series_one"), ty.year}),
                           .rating = series.rating,
                           .plot = series.plot,
                           .image = series.backdropPath.isEmpty() ? series.cover : series.backdropPath},
                      series.cover, ty, series.rating, [at, series] { run(nav::openSeries(*at, series), "home_open_series"); });
}

// The card copies the few texts it shows and the group's key instead of the group, which belongs
// to the live build and may be replaced while the card is still in use.
Item liveItem(ui::BuildContext* at, const LiveGroup& group) {
    Item item;
    item.key = QStringLiteral("l") + group.key;
    item.hero = Hero{.title = group.name, .meta = nonEmpty({tr("live"), group.badge})};
    const QString num = group.first().num;
    // With the channel number 12 the line reads "live · 12" in the page's language; without a
    // number the separator goes too.
    const QString subtitle = num.isEmpty() ? tr("live") : tr("live") + QStringLiteral(" \u00B7 ") + num;
    item.card = [at, key = item.key, groupKey = group.key, name = group.name, logo = group.logo(), subtitle](
                    std::function<void()> onFocus, bool autofocus, ui::FocusNode* node) -> ui::ViewPtr {
        return WideCard{.key = ui::Key(key),
                        .image = logo,
                        .title = name,
                        .subtitle = subtitle,
                        .logo = true,
                        .badge = V2Badge{.text = tr("live_badge"), .kind = BadgeKind::live},
                        .width = 400,
                        .onTap = [at, groupKey] { run(nav::openLive(*at, groupKey), "home_open_live"); },
                        .onFocus = std::move(onFocus),
                        .autofocus = autofocus,
                        .focusNode = node};
    };
    return item;
}

// Makes the wide card of a history entry; what a press does is left to the caller, since films and
// series differ there. fallbackImage is the catalogue's picture for entries that were saved
// without one.
Item resumeItem(const WatchEntry& entry, const QString& fallbackImage, std::function<void()> activate) {
    const QString subtitle = entry.kind == QLatin1String("movie") ? tr("movie") : entry.subtitle;
    // A duration below 1 is unknown and gives no text. With 6 000 000 ms in all and 1 500 000 ms
    // played, formatLeft gets 4 500 000 ms, which is 75 minutes.
    const QString left = entry.durMs < 1 ? QString()
                                          : tr("left_short", {{QStringLiteral("t"), content::formatLeft(entry.durMs - entry.posMs)}});
    Item item;
    // The kind is part of the key because a film and an episode may have the same id: "hmovie12"
    // is no other entry's key.
    item.key = QStringLiteral("h") + entry.kind + entry.id;
    const QString image = entry.img.isEmpty() ? fallbackImage : entry.img;
    item.hero = Hero{.title = entry.title,
                     .meta = nonEmpty({subtitle}),
                     .image = image,
                     .progress = entry.progress(),
                     .left = left};
    // Set for films alone: the id of another kind of entry is no film id, and the page would ask
    // for the details of the wrong title.
    if (entry.kind == QLatin1String("movie")) item.hero.vodId = entry.id;
    const double progress = entry.progress();
    item.card = [key = item.key, image, title = entry.title, line = nonEmpty({subtitle, left}).join(QStringLiteral(" \u00B7 ")),
                 progress, activate = std::move(activate)](std::function<void()> onFocus, bool autofocus,
                                                           ui::FocusNode* node) -> ui::ViewPtr {
        return WideCard{.key = ui::Key(key),
                        .image = image,
                        .title = title,
                        .subtitle = line,
                        .progress = progress,
                        .logo = false,
                        .width = 400,
                        .onTap = activate,
                        .onFocus = std::move(onFocus),
                        .autofocus = autofocus,
                        .focusNode = node};
    };
    return item;
}

// Plays a film from its saved position, without asking.
void resumeMovie(ui::BuildContext* at, const std::shared_ptr<const XtreamClient>& client, const WatchEntry& entry, const VodItem& film) {
    // Without a client there is no address to play from, so the press does nothing. The address
    // and the title come from the catalogue's film and the position from the history entry.
    if (!client) return;
    PlayRequest request{.kind = QStringLiteral("movie"),
                        .id = film.streamId,
                        .title = titles::splitYear(film.name).title,
                        .url = client->movieUrl(film.streamId, film.containerExtension),
                        .subtitle = {},
                        .img = film.streamIcon,
                        .posMs = entry.posMs,
                        .seriesId = {},
                        .ask = false,
                        .next = {}};
    run(nav::openPlayer(*at, std::move(request)), "home_resume_movie");
}

// Stands in for the featured picks when there are none: the titles of the first category, in
// catalogue order, that has something to show. Adult categories are skipped as a whole, adult
// names one by one, and the result stops at kMaxFeatured.
template <typename T>
std::vector<T> firstCat(const std::vector<Category>& cats, const std::vector<T>& items) {
    for (const Category& c : cats) {
        if (content::isAdultName(c.categoryName)) continue;
        std::vector<T> out;
        for (const T& item : items) {
            if (item.categoryId != c.categoryId || content::isAdultText(item.name)) continue;
            out.push_back(item);
            if (out.size() >= content::kMaxFeatured) break;
        }
        // A category that is empty or holds nothing but adult names leaves out empty, and the
        // search goes on with the next one.
        if (!out.empty()) return out;
    }
    return {};
}

// The 20 newest titles that are not adult, newest first. The adult check reads the name, so it
// runs only on titles taken from the top of a heap of dates, not on the whole catalogue.
template <typename T, typename Date>
std::vector<T> recent(const std::vector<T>& items, const std::vector<Category>& cats, Date date) {
    // Pointers keep the heap's moves cheap, since no title is copied before it is chosen. Titles
    // without a date (0 or less) cannot be placed in time and are left out.
    std::vector<const T*> dated;
    dated.reserve(items.size());
    for (const T& item : items)
        if (date(item) > 0) dated.push_back(&item);
    const auto older = [&date](const T* a, const T* b) { return date(*a) < date(*b); };
    // Building the heap takes linear time and each pop about log2(n) steps. For 30 000 dated
    // films, 20 pops cost some 300 steps, where a full sort would order the other 29 980 for
    // nothing.
    std::make_heap(dated.begin(), dated.end(), older);
    std::vector<T> out;
    while (!dated.empty() && out.size() < 20) {
        // pop_heap moves the newest title to the back and restores the heap over the rest, so the
        // back must be read and removed before the next pop.
        std::pop_heap(dated.begin(), dated.end(), older);
        const T* newest = dated.back();
        dated.pop_back();
        // A skipped adult title does not count towards the 20: the next newest takes its place,
        // and the result is shorter only when the heap runs out.
        if (!adultItem(cats, newest->categoryId, newest->name)) out.push_back(*newest);
    }
    return out;
}

// The kept lists outlive the call that picked the titles, so they hold values and not pointers
// into the catalogue. The pointers passed in must not be null.
template <typename T>
std::vector<T> copies(const std::vector<const T*>& items) {
    std::vector<T> out;
    for (const T* p : items) out.push_back(*p);
    return out;
}

// Makes the featured and recent titles again when something they depend on has changed. The key is
// built from cheap values, so that asking on each build of the page costs little; the catalogue's
// address in it is compared and not followed.
void refreshLists(AppSession& session, const Catalog& cat, Lists& lists) {
    ListsKey key{.catalog = &cat,
                 .updatedAt = cat.updatedAt,
                 .movies = cat.vod.size(),
                 .series = cat.series.size(),
                 .movieCats = cat.vodCats.size(),
                 .seriesCats = cat.seriesCats.size(),
                 .pending = cat.pending,
                 .featured = session.featured()};
    // Nothing changed: the titles stay, and so do the cards made from them.
    if (lists.listsKey == key) return;
    ++lists.computed;
    // The cards were made from the lists about to be replaced. Dropping them here is what tells
    // rows() to make new ones.
    lists.items.reset();
    const content::ItemFields<VodItem> movieFields{
        .categoryId = [](const VodItem& v) { return v.categoryId; },
        .name = [](const VodItem& v) { return v.name; },
        .tmdbId = [](const VodItem& v) { return v.tmdbId; },
        .titleKey = [](const VodItem& v) { return v.titleKey; },
        .year = [](const VodItem& v) { return v.year; }};
    const content::ItemFields<SeriesItem> seriesFields{
        .categoryId = [](const SeriesItem& v) { return v.categoryId; },
        .name = [](const SeriesItem& v) { return v.name; },
        .tmdbId = [](const SeriesItem& v) { return v.tmdbId; },
        .titleKey = [](const SeriesItem& v) { return v.titleKey; },
        .year = [](const SeriesItem& v) { return v.year; }};
    // The picks come as pointers and are copied. When none of the panel's picks leads to a title,
    // the row is filled from the first category that has something to show.
    lists.featuredMovies = copies(content::featuredFromTmdb(key.featured.movies, cat.vod, cat.vodCats, movieFields));
    if (lists.featuredMovies.empty()) lists.featuredMovies = firstCat(cat.vodCats, cat.vod);
    lists.featuredSeries = copies(content::featuredFromTmdb(key.featured.series, cat.series, cat.seriesCats, seriesFields));
    if (lists.featuredSeries.empty()) lists.featuredSeries = firstCat(cat.seriesCats, cat.series);
    lists.recentMovies = recent(cat.vod, cat.vodCats, [](const VodItem& v) { return v.added; });
    lists.recentSeries = recent(cat.series, cat.seriesCats, [](const SeriesItem& s) { return s.lastModified; });
    // Moved last, because the key's featured picks are still read above.
    lists.listsKey = std::move(key);
}

// make is a plain function pointer, so T follows from the list and a maker of the wrong type does
// not compile.
template <typename T>
std::vector<Item> itemsOf(ui::BuildContext* at, const std::vector<T>& list, Item (*make)(ui::BuildContext*, const T&)) {
    std::vector<Item> out;
    out.reserve(list.size());
    for (const T& v : list) out.push_back(make(at, v));
    return out;
}

}  // namespace

// Builds the rows from top to bottom. An empty result makes the page show its loading line, while
// a row with loading set shows one in its own place.
std::vector<Row> rows(ui::BuildContext& context, AppSession& session, Lists& lists) {
    std::vector<Row> out;
    if (!session.catalog) return out;
    const Catalog& cat = *session.catalog;
    ui::BuildContext* at = &context;

    // Continue watching.
    std::vector<Item> resume;
    const std::shared_ptr<const XtreamClient> client = session.client;
    for (const WatchEntry& entry : session.prefs->history()) {
        // The limit counts cards and not history entries, so an entry skipped below leaves its
        // place to an older one.
        if (int(resume.size()) >= kMaxContinue) break;
        if (entry.kind == QLatin1String("movie")) {
            // An entry whose film has left the catalogue is not shown, as there is nothing to
            // play. The action gets its own copies of the film, the entry and the client, so it
            // still works after the session has moved on to another catalogue.
            auto it = std::find_if(cat.vod.begin(), cat.vod.end(), [&entry](const VodItem& v) { return v.streamId == entry.id; });
            if (it == cat.vod.end() || adultItem(cat.vodCats, it->categoryId, it->name)) continue;
            resume.push_back(resumeItem(entry, it->streamIcon, [at, client, entry, film = *it] { resumeMovie(at, client, entry, film); }));
        } else {
            // Other entries are found by their series, and pressing one opens the page of the
            // series; only films start playing from here.
            auto it = std::find_if(cat.series.begin(), cat.series.end(),
                                   [&entry](const SeriesItem& s) { return s.seriesId == entry.seriesId; });
            if (it == cat.series.end() || adultItem(cat.seriesCats, it->categoryId, it->name)) continue;
            resume.push_back(resumeItem(entry, it->cover, [at, series = *it] { run(nav::openSeries(*at, series), "home_open_series"); }));
        }
    }
    if (!resume.empty()) out.push_back(Row{.title = tr("continue_watching"), .items = std::move(resume), .wide = true});

    // Live channels.
    const std::shared_ptr<const LiveBuild> build = session.liveBuild();
    // These point into the live build, which the shared pointer above keeps alive until the
    // function ends. The cards made from them copy what they need.
    std::vector<const LiveGroup*> groups;
    if (build) {
        // The panel's own choice of channels comes first. When it gives no group, the channels of
        // the first category that is not adult and has some are taken instead.
        groups = content::homeLiveFromPanel(session.homeLiveChannels(), build, cat.liveCats, session.qualityTags());
        if (groups.empty()) {
            for (const Category& c : cat.liveCats) {
                if (content::isAdultName(c.categoryName)) continue;
                const std::vector<LiveGroup>* list = build->byCategory.find(c.categoryId);
                if (!list || list->empty()) continue;
                for (const LiveGroup& g : *list) groups.push_back(&g);
                break;
            }
        }
    }
    std::vector<Item> live;
    for (const LiveGroup* g : groups) {
        if (live.size() >= content::kMaxHomeChannels) break;
        // The group is judged by its first stream. A skipped group does not count towards
        // kMaxHomeChannels, as the limit looks at the cards made so far.
        if (adultItem(cat.liveCats, g->first().categoryId, g->first().name)) continue;
        live.push_back(liveItem(at, *g));
    }
    if (!live.empty()) out.push_back(Row{.title = tr("live_now"), .items = std::move(live), .wide = true});

    // Must run before the check of lists.items below: it drops the cards when the titles change,
    // and a check made earlier would keep cards of the old titles.
    refreshLists(session, cat, lists);
    // Making the cards (titles split from their years, texts looked up) costs more than the
    // rest of the rows together: they are made again only with the lists, the page or the
    // language.
    const QString lang = Strings::lang().value();
    // The page counts because the cards' actions hold its context, the language because the texts
    // are already looked up in the hero and the card.
    if (!lists.items || lists.items->at != at || lists.items->lang != lang)
        lists.items = ListItems{.at = at,
                                .lang = lang,
                                .featuredMovies = itemsOf(at, lists.featuredMovies, &movieItem),
                                .recentMovies = itemsOf(at, lists.recentMovies, &movieItem),
                                .featuredSeries = itemsOf(at, lists.featuredSeries, &seriesItem),
                                .recentSeries = itemsOf(at, lists.recentSeries, &seriesItem)};
    const ListItems& items = *lists.items;
    // The row gets copies, so the kept cards are still there for the next call. Without titles the
    // row is shown as loading while its part is pending, and is left out once the part has arrived
    // empty.
    if (!items.featuredMovies.empty())
        out.push_back(Row{.title = tr("featured_movies"), .items = items.featuredMovies});
    else if (cat.pending.count(QStringLiteral("vod")))
        out.push_back(Row{.title = tr("featured_movies"), .loading = true});
    if (!items.featuredSeries.empty())
        out.push_back(Row{.title = tr("featured_series"), .items = items.featuredSeries});
    else if (cat.pending.count(QStringLiteral("series")))
        out.push_back(Row{.title = tr("featured_series"), .loading = true});
    // The recent rows have no loading form: the featured row of the same part already shows that
    // it is pending.
    if (!items.recentMovies.empty())
        out.push_back(Row{.title = tr("recent_movies"), .items = items.recentMovies});
    if (!items.recentSeries.empty())
        out.push_back(Row{.title = tr("recent_series"), .items = items.recentSeries});
    return out;
}

}  // namespace home::detail
