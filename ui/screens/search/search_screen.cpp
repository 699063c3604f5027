/*
 * Turns submitted text into rows of channel, film and series cards. A pause in typing or the
 * search key stores the trimmed text, raises a generation number and starts the person search.
 * Each rebuild then folds the text, renews the index if its source lists were replaced, and walks
 * it with the current filter. Matches by name, cast and director therefore show first, and the
 * credits add more titles when they arrive. The index holds parallel vectors addressed by
 * position, so building and walking must visit the lists in the same order.
 */
#include "ui/screens/search/search_screen.h"

#include "core/catalog/titles.h"
#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "platform/ui/scroll_controller.h"
#include "platform/ui/scroll_reveal.h"
#include "platform/ui/text_editing_controller.h"
#include "platform/ui/ui.h"
#include "ui/kit/content.h"
#include "ui/kit/krv_clock.h"
#include "ui/kit/poster_card.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/v2_search.h"
#include "ui/kit/wide_card.h"
#include "ui/shell/nav.h"
#include "ui/shell/session_scope.h"

using namespace std::chrono_literals;

namespace search_screen::detail {

namespace {

// Per numbered category: kept out of this walk (hidden, or adult while locked).
std::vector<char> blockedCategories(const SearchIndex& index, const QSet<QString>& hidden,
                                    const std::vector<Category>& categories, bool adultUnlocked) {
    // While adult content is unlocked this set is empty and only the hidden ids block.
    const QSet<QString> adult = adultUnlocked ? QSet<QString>() : content::adultCategoryIds(categories);
    // Numbers are shared by all three kinds, so the table covers ids of the other kinds too. It is
    // made anew per kind, so hiding id 5 for films leaves id 5 of series open.
    std::vector<char> blocked(std::size_t(index.categoryNumbers.size()), 0);
    for (auto it = index.categoryNumbers.begin(); it != index.categoryNumbers.end(); ++it)
        blocked[std::size_t(it.value())] = hidden.contains(it.key()) || adult.contains(it.key());
    return blocked;
}

// person_search::matchesCatalogText over folded forms made once per list.
template <typename Item>
void findTitles(const std::vector<Item>& items, const std::vector<QString>& names, const std::vector<QString>& people,
                const std::vector<int>& categoryOf, const std::vector<char>& blocked, const PersonCredits& credits,
                const QString& kind, const QString& folded, std::vector<const Item*>& out) {
    // The length limit applies to the person form of the text, not to the folded text: a form of
    // two characters leaves cast and director untested, though names and credits may still match.
    const QString person = person_search::personText(folded);
    const bool byPerson = person.size() >= 3;
    // Without credits no title matches by them, and the walk reads no other text of a title.
    const bool byCredits = !credits.empty();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The first 40 matches in catalogue order win; there is no ranking, so the walk can stop
        // here.
        if (int(out.size()) >= kMaxTitles) break;
        const Item& item = items[i];
        if (blocked[std::size_t(categoryOf[i])]) continue;
        // The plain substring tests come first, so the credits are asked only about a title that
        // neither its name nor its people matched.
        if (names[i].contains(folded) || (byPerson && people[i].contains(person)) ||
            (byCredits && credits.matches(kind, item.tmdbId, item.name, item.year, item.titleKey)))
            out.push_back(&item);
    }
}

}  // namespace

// The index stores folded copies of the texts but only the addresses of the catalogue and the live
// build, so it keeps neither alive. Without a live build the live vectors stay empty and setCount
// stays 0.
SearchIndex SearchIndex::build(const Catalog& catalog, const LiveBuild* live) {
    SearchIndex x;
    x.catalog = &catalog;
    x.live = live;
    // Data addresses and counts are kept as the mark by which madeFrom() recognises the same lists
    // later.
    x.vod = catalog.vod.data();
    x.vodCount = catalog.vod.size();
    x.series = catalog.series.data();
    x.seriesCount = catalog.series.size();
    // Gives each new id the next free number, counted from 0: ids "7", "9", "7" yield 0, 1, 0. The
    // numbers thus have no gaps and can index a table of categoryNumbers.size() entries.
    auto number = [&x](const QString& id) {
        auto it = x.categoryNumbers.find(id);
        if (it == x.categoryNumbers.end()) it = x.categoryNumbers.insert(id, int(x.categoryNumbers.size()));
        return it.value();
    };
    if (live) {
        QHash<QString, int> sets;
        // These names must come in the order of the loop below, because position i in liveNames,
        // liveCategory and liveSet has to mean the same group.
        x.liveNames = live_groups::foldedNames(*live);
        for (const auto& [categoryId, groups] : live->byCategory)
            for (const LiveGroup& g : groups) {
                // The category is that of the group's first channel, not the key of the map being
                // walked, so this channel decides whether the group is hidden.
                x.liveCategory.push_back(number(g.first().categoryId));
                // A group outside any quality set stands as a set of its own under its own key.
                // Two groups with set key "a" and one with only its key "b" get the numbers 0, 0,
                // 1.
                const QString& key = g.setKey ? *g.setKey : g.key;
                auto it = sets.find(key);
                if (it == sets.end()) it = sets.insert(key, int(sets.size()));
                x.liveSet.push_back(it.value());
            }
        x.setCount = int(sets.size());
    }
    // One entry goes into each film vector per item, blocked or not. Skipping an item here would
    // shift all later positions against catalog.vod.
    for (const VodItem& v : catalog.vod) {
        x.vodCategory.push_back(number(v.categoryId));
        x.vodNames.push_back(titles::foldText(v.name));
        x.vodPeople.push_back(person_search::peopleText(v.cast, v.director));
    }
    for (const SeriesItem& s : catalog.series) {
        x.seriesCategory.push_back(number(s.categoryId));
        x.seriesNames.push_back(titles::foldText(s.name));
        x.seriesPeople.push_back(person_search::peopleText(s.cast, s.director));
    }
    return x;
}

// Compares addresses and counts only, never texts, so it costs next to nothing at each rebuild. A
// default index has a null catalogue and matches no real one, which forces the first build.
bool SearchIndex::madeFrom(const Catalog& c, const LiveBuild* l) const {
    return catalog == &c && live == l && vod == c.vod.data() && vodCount == c.vod.size() && series == c.series.data() &&
           seriesCount == c.series.size();
}

// The index must have been built from this same catalogue and live build, since positions in one
// are used in the other without a check. The filter is applied here, so a changed filter needs no
// new index.
SearchResults findResults(const Catalog& catalog, const LiveBuild* live, const SearchIndex& index,
                          const SearchFilter& filter, const PersonCredits& credits, const QString& folded) {
    SearchResults r;
    if (folded.size() < 2) return r;
    if (live) {
        // Runs on across categories, as the index numbers the groups of all categories in one
        // sequence.
        std::size_t at = 0;
        const std::vector<char> blocked = blockedCategories(index, filter.hiddenLive, catalog.liveCats, filter.adultUnlocked);
        // One mark per quality set. The elements are char because the loop takes a plain reference
        // to one, which std::vector<bool> does not offer.
        std::vector<char> seen(std::size_t(index.setCount), 0);
        for (const auto& [categoryId, groups] : live->byCategory) {
            for (const LiveGroup& g : groups) {
                // The position advances before any test, so a skipped group still uses up its
                // place. The break below leaves it short, which no longer matters because the
                // outer loop then ends as well.
                const std::size_t i = at++;
                if (int(r.channels.size()) >= kMaxChannels) break;
                // A blocked group is passed over before its set is marked. If the first group of a
                // set is hidden, the next visible one can still stand for the set.
                if (blocked[std::size_t(index.liveCategory[i])]) continue;
                // Noted before the name test: only the first group of a quality set counts.
                char& noted = seen[std::size_t(index.liveSet[i])];
                // With A before B in one set and a text found only in B's name, A marks the set
                // without matching and B is passed over, so the set does not appear.
                if (noted) continue;
                noted = 1;
                if (index.liveNames[i].contains(folded)) r.channels.push_back(&g);
            }
            if (int(r.channels.size()) >= kMaxChannels) break;
        }
    }
    // Films and series are walked separately, each with its own limit, so many films cannot crowd
    // out the series.
    findTitles(catalog.vod, index.vodNames, index.vodPeople, index.vodCategory,
               blockedCategories(index, filter.hiddenMovie, catalog.vodCats, filter.adultUnlocked), credits,
               QStringLiteral("movie"), folded, r.films);
    findTitles(catalog.series, index.seriesNames, index.seriesPeople, index.seriesCategory,
               blockedCategories(index, filter.hiddenSeries, catalog.seriesCats, filter.adultUnlocked), credits,
               QStringLiteral("series"), folded, r.series);
    return r;
}

namespace {

// One row of results: its title over a horizontal list of cards, a traversal group of its own,
// brought into view in the page's list when focus enters it.
struct ResultRow {
    ui::Key key;
    QString title;
    // Height of the card strip alone; the title and the gaps of 22 and 40 around the strip come on
    // top.
    double height = 0;
    ui::Views cards;
    double cardWidth = 0;

    ui::ViewPtr build(ui::BuildContext& context) const {
        // The focus callback runs after this build has returned, so it keeps the context's address
        // and asks for the render box only then, when the row has been laid out.
        ui::BuildContext* at = &context;
        // The list may ask for a card after this ResultRow is gone, so the builder shares
        // ownership of the cards instead of referring to the member.
        auto cardsCopy = std::make_shared<ui::Views>(cards);
        ui::ViewPtr list = ui::ListView{
            .axis = ui::Axis::horizontal,
            .itemCount = int(cards.size()),
            .itemBuilder = [cardsCopy](ui::BuildContext&, int i) { return (*cardsCopy)[std::size_t(i)]; },
            .itemExtent = cardWidth,
            .spacing = 32,
            .padding = ui::Insets{72, 0, 72, 0},
            .clip = false};
        // This node takes no focus itself; it only listens for focus entering or leaving the cards
        // below it.
        return ui::Focus{
            .canRequestFocus = false,
            .skipTraversal = true,
            .onFocusChange =
                [at](bool has) {
                    if (!has) return;
                    if (ui::RenderBox* box = at->renderBox()) ui::scroll::revealIfHidden(*box, 0, 180ms);
                },
            .child = ui::Column{
                .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                .children = {ui::Padding{.padding = ui::Insets{72, 0, 72, 0},
                                         .child = ui::Text{.text = title, .style = kit::t(30, {.w = 800}), .maxLines = 1,
                                                           .overflow = ui::TextOverflow::ellipsis}},
                             ui::SizedBox{.height = 22},
                             ui::SizedBox{.height = height,
                                          .child = ui::FocusTraversalGroup{.debugLabel = title, .child = list}},
                             ui::SizedBox{.height = 40}}}};
    }
};

// Holds what must outlast a rebuild. The results themselves are not stored: body() works them out
// anew from the text, the credits and the index.
class SearchScreenState final : public ui::State<SearchScreen> {
public:
    ui::TextEditingController controller;
    // The submitted text, trimmed; it can lag behind what the field shows while the timer runs.
    QString text;
    // Belongs to the current text and is emptied with it, until the person search answers.
    PersonCredits credits;
    // Number of the latest submission, by which a late answer to an older one is recognised.
    int generation = 0;
    Timer typing;
    ui::ScrollController scroll;

    // Text and generation are set directly, without setState, as the first build is still to come.
    // A blank query starts no search and leaves the hint showing.
    void onCreate() override {
        const QString q = view().query.trimmed();
        if (q.isEmpty()) return;
        controller.setText(q);
        text = q;
        ++generation;
        async::start(_ask(q, generation), QStringLiteral("search"));
    }

    void dispose() override { typing.cancel(); }

    // Each change restarts the wait: changes at 0, 200 and 400 ms lead to one submission at 750
    // ms, with the last text.
    void _changed(const QString& t) {
        typing.cancel();
        typing.start(350ms, [this, t] {
            if (mounted()) _submit(t);
        });
    }

    // Reached from the timer and from the search key. Cancelling first keeps a pending timer from
    // submitting a second time after the key.
    void _submit(const QString& t) {
        typing.cancel();
        const int g = ++generation;
        const QString trimmed = t.trimmed();
        // Both change in one step, so no rebuild pairs the new text with credits found for the old
        // one.
        setState([&] {
            text = trimmed;
            credits = PersonCredits();
        });
        async::start(_ask(trimmed, g), QStringLiteral("search"));
    }

    // The person search of one submission; only the latest submission's answer applies.
    QCoro::Task<void> _ask(QString query, int g) {
        // The state and the session are held across the wait, since the page may be closed before
        // the answer comes. The query is taken by value for the same reason.
        auto alive = keepAlive();
        auto session = SessionScope::shared(context());
        auto task = session->people().search(query, session->prefs->lang());
        PersonCredits answer = co_await task;
        // If submission 3 answers after submission 4 has begun, g is 3 and generation is 4, so the
        // answer is dropped.
        if (!mounted() || g != generation) co_return;
        setState([&] { credits = std::move(answer); });
    }

    ui::ViewPtr build(ui::BuildContext& context) override {
        AppSession& session = SessionScope::of(context);
        ui::ViewPtr header = ui::Padding{
            .padding = ui::Insets{72, 44, 72, 0},
            .child = ui::Row{.children = {
                ui::Text{.text = kit::tr(QStringLiteral("search")), .style = kit::t(48, {.w = 800})},
                ui::SizedBox{.width = 48},
                ui::Expanded{.child = ui::keyed(QStringLiteral("search-field"),
                                                V2Search{.hint = kit::tr(QStringLiteral("search")),
                                                         .controller = &controller,
                                                         .onChanged = [this](const QString& t) { _changed(t); },
                                                         .onSubmitted = [this](const QString& t) { _submit(t); },
                                                         .autofocus = true,
                                                         .height = 76,
                                                         .fontSize = 28})},
                ui::SizedBox{.width = 48},
                KrvClock{.timeSize = 34, .dateSize = 22, .showDate = false}}}};
        return ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                          .children = {header, ui::SizedBox{.height = 40}, ui::Expanded{.child = body(session)}}};
    }

    ui::ViewPtr message(const char* key, const QString& shown, QColor color) const {
        return ui::Align{.alignment = ui::Alignment::topLeft(),
                         .child = ui::Padding{.padding = ui::Insets{72, 0, 72, 0},
                                              .child = ui::keyed(QString::fromLatin1(key),
                                                                 ui::Text{.text = shown, .style = kit::t(26, {.color = color})})}};
    }

    // Text that is too short gives the hint; a missing catalogue or no match gives the empty
    // message; otherwise up to three rows follow.
    ui::ViewPtr body(AppSession& session) {
        const QString folded = titles::foldText(text);
        if (folded.size() < 2) return message("search-hint", kit::tr(QStringLiteral("search_hint")), C::muted);
        SearchResults found;
        if (session.catalog) {
            // Stored before the index check, so that the index, the walk and the cards below all
            // work on one and the same build.
            live = session.liveBuild();
            const AppPrefs& prefs = *session.prefs;
            auto set = [](const QStringList& l) { return QSet<QString>(l.begin(), l.end()); };
            const SearchFilter filter{.hiddenLive = set(prefs.hiddenCategories(QStringLiteral("live"))),
                                      .hiddenMovie = set(prefs.hiddenCategories(QStringLiteral("movie"))),
                                      .hiddenSeries = set(prefs.hiddenCategories(QStringLiteral("series"))),
                                      .adultUnlocked = session.adultUnlocked};
            // Building folds every name in the catalogue, so it is done only when a list was
            // replaced, not for each new text.
            if (!index.madeFrom(*session.catalog, live.get())) index = SearchIndex::build(*session.catalog, live.get());
            found = findResults(*session.catalog, live.get(), index, filter, credits, folded);
        }
        if (found.empty())
            return message("search-empty", kit::tr(QStringLiteral("no_results"), {{QStringLiteral("q"), text}}), Qt::white);
        ui::Views rows;
        // A kind without matches gets no row, so no heading stands over an empty strip.
        if (!found.channels.empty()) rows.push_back(channelRow(found.channels));
        if (!found.films.empty()) rows.push_back(titleRow(found.films, "movies"));
        if (!found.series.empty()) rows.push_back(titleRow(found.series, "series"));
        return ui::ScrollView{.controller = &scroll,
                              .padding = ui::Insets{0, 0, 0, 60},
                              .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                  .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                  .children = std::move(rows)}};
    }

    ui::ViewPtr channelRow(const std::vector<const LiveGroup*>& groups) {
        ui::Views cards;
        for (const LiveGroup* g : groups) {
            // The tap handler keeps the key, not the group pointer, because a later rebuild may
            // replace the live build the pointer leads into.
            const QString key = g->key;
            cards.push_back(WideCard{.key = ui::Key(QStringLiteral("ch-") + key),
                                     .image = g->logo(),
                                     .title = g->name,
                                     .subtitle = g->first().num,
                                     .logo = true,
                                     .width = wide_card::kWidth,
                                     .onTap = [this, key] { async::start(nav::openLive(context(), key)); }});
        }
        return ResultRow{.key = ui::Key(QStringLiteral("row-live")), .title = kit::tr(QStringLiteral("live")),
                         .height = 323, .cards = std::move(cards), .cardWidth = wide_card::kWidth};
    }

    // These overloads hide the differing field names of films and series, so titleRow() can serve
    // both types.
    static QString imageOf(const VodItem& v) { return v.streamIcon; }
    static QString imageOf(const SeriesItem& s) { return s.cover; }
    // The prefix keeps a film and a series with the same id apart: "movie-12" and "series-12".
    static QString idOf(const VodItem& v) { return QStringLiteral("movie-") + v.streamId; }
    static QString idOf(const SeriesItem& s) { return QStringLiteral("series-") + s.seriesId; }
    void open(const VodItem& v) { async::start(nav::openMovie(context(), v)); }
    void open(const SeriesItem& s) { async::start(nav::openSeries(context(), s)); }

    template <typename Item>
    ui::ViewPtr titleRow(const std::vector<const Item*>& items, const char* titleKey) {
        ui::Views cards;
        for (const Item* item : items) {
            const TitleYear split = titles::splitYear(item->name);
            QStringList meta;
            if (!split.year.isEmpty()) meta << split.year;
            // The tap handler owns a copy of the item, as it may run after the catalogue that the
            // pointer leads into has been replaced.
            cards.push_back(PosterCard{.key = ui::Key(idOf(*item)),
                                       .image = imageOf(*item),
                                       .title = split.title,
                                       .meta = meta,
                                       .rating = item->rating,
                                       .width = 200,
                                       .onTap = [this, copy = *item] { open(copy); },
                                       .revealAlignment = 0,
                                       .titleSize = 22,
                                       .gap = 16});
        }
        const QString title = QString::fromLatin1(titleKey);
        // The titleKey serves twice: "movies" gives the row key "row-movies" and the string looked
        // up for the heading.
        return ResultRow{.key = ui::Key(QStringLiteral("row-") + title), .title = kit::tr(title), .height = 398,
                         .cards = std::move(cards), .cardWidth = 200};
    }

    std::shared_ptr<const LiveBuild> live;  // the build the shown channels point into
    SearchIndex index;
};

}  // namespace

}  // namespace search_screen::detail

std::unique_ptr<ui::StateBase> SearchScreen::createState() const {
    return std::make_unique<search_screen::detail::SearchScreenState>();
}
