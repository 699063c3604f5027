/*
 * Builds the browsing page for one kind of title, films or series: a list of entries (recent,
 * favourites, categories) beside or above a grid of poster cards. The selection decides which
 * titles _items takes from a cached, ordered list of entries, _shownTitles narrows them by the
 * filter text, and build places the result in the wide or the narrow layout. The entries point
 * into the session's catalogue, so the cache is keyed by the list's identity, and grid cells check
 * that key before they read an entry. Moving focus and typing change the selection after a short
 * timer, while taps and submitted text act at once. Coroutines that wait for a PIN, a dialog or
 * the network check that the page is still mounted before they change its state.
 */
#include "ui/screens/vod/vod_screen.h"

#include "core/catalog/catalog_order.h"
#include "core/catalog/titles.h"
#include "core/panel/person_search.h"
#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "platform/ui/media.h"
#include "platform/ui/scroll_controller.h"
#include "platform/ui/text_editing_controller.h"
#include "platform/ui/ui.h"
#include "ui/input/pin.h"
#include "ui/kit/content.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/loading_line.h"
#include "ui/kit/poster_card.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/v2_art.h"
#include "ui/kit/v2_button.h"
#include "ui/kit/v2_item.h"
#include "ui/kit/v2_search.h"
#include "ui/shell/nav.h"
#include "ui/shell/session_scope.h"

#include <QSet>
#include <cmath>
#include <map>

using namespace std::chrono_literals;

namespace vod_screen::detail {

// A column takes 256: 224 for the cell and 32 for the gap. There is one gap fewer than there are
// columns, so 32 is added to the width first: 1248 gives 1280 / 256 = 5 columns, 1247 still gives
// 4. The result stays within 2 to 8, so a width of 200, which computes to 0, still gives 2.
int gridColumns(double width) { return std::clamp(int(std::floor((width + 32) / 256)), 2, 8); }

namespace {

// Selection values that are not categories. They share one string space with the category ids, in
// the selection as well as in the focus node map, so a category id must not equal one of them. The
// search mark has no row in the column; it is reached through the search field.
const QString kRecent = QStringLiteral("#recent"), kFav = QStringLiteral("#fav"), kSearch = QStringLiteral("#search");

// One title of the page: its record in the catalogue and the date it is ordered by. The
// catalogue's lists are replaced whole, never changed in place, and the page orders its
// entries again when the list is another one; a copy of every record (with a callback holding
// one more) kept about 40 MB of 80,000 films on the heap while the page was open.
struct Entry {
    // One of the two pointers is set, by entryOf. The accessors below take the series when movie
    // is null, so an Entry with neither must not be asked for anything. The strings they return
    // are references into the catalogue record and last as long as it does.
    const VodItem* movie = nullptr;  // or
    const SeriesItem* series = nullptr;
    qint64 added = 0;

    const catalog::Text& id() const { return movie ? movie->streamId : series->seriesId; }
    const catalog::Text& name() const { return movie ? movie->name : series->name; }
    const catalog::Text& image() const { return movie ? movie->streamIcon : series->cover; }
    const catalog::Text& rating() const { return movie ? movie->rating : series->rating; }
    const catalog::Text& categoryId() const { return movie ? movie->categoryId : series->categoryId; }
    const catalog::Text& cast() const { return movie ? movie->cast : series->cast; }
    const catalog::Text& director() const { return movie ? movie->director : series->director; }
    const catalog::Text& tmdbId() const { return movie ? movie->tmdbId : series->tmdbId; }
    const catalog::Text& titleKey() const { return movie ? movie->titleKey : series->titleKey; }
    int year() const { return movie ? movie->year : series->year; }
    // Opens the title's page; the callback holds its own copy of the record, so a card tapped
    // after the list changed still opens what it showed.
    std::function<void(ui::BuildContext&)> opener() const {
        // The init capture copies the whole record into the callback, which is why an opener is
        // made for a card being built and not stored in each Entry.
        if (movie) return [v = *movie](ui::BuildContext& c) { async::start(nav::openMovie(c, v)); };
        return [s = *series](ui::BuildContext& c) { async::start(nav::openSeries(c, s)); };
    }
};

Entry entryOf(const VodItem& v) { return Entry{.movie = &v, .added = v.added}; }
// A series without a usable added date is ordered by its last change instead: added 0 with
// lastModified 1700000000 sorts as 1700000000, while added 5 stays 5.
Entry entryOf(const SeriesItem& s) { return Entry{.series = &s, .added = s.added >= 1 ? s.added : s.lastModified}; }

// What the ordered list was built from; the item list by identity.
struct EntriesKey {
    // Compared by address. The state holds a shared pointer to the catalogue it last built from,
    // so that address cannot be given to a newer catalogue while the key is in use.
    const Catalog* catalog = nullptr;
    QString kind;
    CatalogOrder::Value order = CatalogOrder::newest;
    // The address of the list's first element. Together with the count it tells whether the
    // entries still point into the list the session has now, without comparing any records.
    const void* items = nullptr;
    std::size_t count = 0;
    bool operator==(const EntriesKey&) const = default;
};

// The page's state. The selection, the search text, the filter and the credits are the inputs; the
// ordered entries are a cache derived from the catalogue and the stored order. The lists shown are
// computed again in each build and not kept here.
class VodScreenState final : public ui::State<VodScreen> {
public:
    // One of the marks above or a category id; empty until a catalogue has arrived.
    std::optional<QString> selection;
    // Set once the user has changed the selection through an entry. Until then the selected entry
    // asks for autofocus; afterwards a rebuild must not pull the focus back to it.
    bool picked = false;
    // The query is the trimmed text of the search over all titles; the filter is the raw text that
    // narrows the current selection. Both are folded where they are compared, so the headings and
    // messages can show them as typed.
    QString query, filter;
    ui::TextEditingController searchController, filterController;
    // The first delays a selection that follows the focus, the second a search that follows
    // typing. Both callbacks capture this, so dispose cancels them.
    Timer focusTimer, typingTimer;
    ui::ScrollController gridScroll;
    bool retryFailed = false;
    ui::FocusNode retryNode{QStringLiteral("vod-retry")};
    // Focus nodes by entry key, held through pointers so that the address given to a row stays the
    // same while the map grows. A row gets the same node in each build and so keeps its focus.
    std::map<QString, std::unique_ptr<ui::FocusNode>> nodes;
    // Describes what the entries below were built from; empty before the first build of the list.
    std::optional<EntriesKey> entriesKey;
    std::shared_ptr<const Catalog> entriesCatalog;  // keeps the records the entries point at
    // The lists handed to the grid hold pointers into this vector. Assigning a new vector ends
    // them, so the key must change whenever the contents do.
    std::vector<Entry> entries;
    // The people search's answer for the current query. It is empty while the answer is awaited,
    // and the results then rest on the catalogue's own text alone.
    PersonCredits credits;
    // Counts the searches started or cleared. An answer is used when its number is still the
    // current one.
    int searchGeneration = 0;

    // Any kind other than "movie" is treated as series throughout the page.
    bool _movies() const { return view().kind == QLatin1String("movie"); }
    // The name used for preferences, history of films and credits. It differs from _part for films
    // ("movie" here, "vod" there), so the two must not be exchanged.
    QString _kind() const { return _movies() ? QStringLiteral("movie") : QStringLiteral("series"); }
    // The name of the catalogue part, used for the pending and failed sets, the busy test and the
    // retry.
    QString _part() const { return _movies() ? QStringLiteral("vod") : QStringLiteral("series"); }
    static const std::vector<Category>& _categories(const Catalog& c, bool movies) { return movies ? c.vodCats : c.seriesCats; }

    // The first selection is made once the catalogue is there (build only reads it).
    void onDependenciesChanged() override {
        AppSession& session = SessionScope::of(context());
        // Runs again on later changes of the session, but an existing selection is kept, so a
        // refreshed catalogue does not throw the user out of the category being read.
        if (!selection && session.catalog) selection = _initial(session);
    }

    void dispose() override {
        focusTimer.cancel();
        typingTimer.cancel();
        // The nodes are members and outlive the views they were attached to, so they are taken out
        // of the focus tree here, before the state goes.
        for (auto& [key, node] : nodes) node->detach();
        retryNode.detach();
    }

    // Creates the node on first use and returns the same one afterwards. The map owns it; callers
    // get a borrowed pointer. Nodes of categories that have gone stay in the map until the state
    // is destroyed.
    ui::FocusNode* _nodeFor(const QString& key) {
        auto& node = nodes[key];
        if (!node) {
            node = std::make_unique<ui::FocusNode>();
            node->setDebugLabel(QStringLiteral("entry ") + key);
        }
        return node.get();
    }

    // The categories to list, in catalogue order, without those the user has hidden. Adult ones
    // stay in and get a lock in _entries. The session must have a catalogue.
    std::vector<Category> _cats(AppSession& session) const {
        const QStringList hidden = session.prefs->hiddenCategories(_kind());
        std::vector<Category> out;
        for (const Category& c : _categories(*session.catalog, _movies()))
            if (!hidden.contains(c.categoryId)) out.push_back(c);
        return out;
    }

    // The session must have a catalogue. The kind and the order are part of the key, so choosing
    // another order makes the cache stale just as a new list does.
    EntriesKey _entriesKeyOf(AppSession& session) const {
        const Catalog& c = *session.catalog;
        return EntriesKey{&c, _kind(), session.prefs->catalogOrder(_kind()).value(),
                          _movies() ? static_cast<const void*>(c.vod.data()) : c.series.data(), _movies() ? c.vod.size() : c.series.size()};
    }
    // The entries point into the catalogue's list they were made from: true while it is the
    // session's list still (a list replaced before the next build leaves the grid's cards
    // built until then pointing at records gone).
    bool _entriesCurrent(AppSession& session) const { return session.catalog && entriesKey == _entriesKeyOf(session); }

    // Returns the ordered entries of the whole kind, building them when the key has changed. The
    // reference and pointers taken from it hold until the next rebuild. With the same list and
    // order a call costs a key comparison, which matters because build comes here each time.
    const std::vector<Entry>& _all(AppSession& session) {
        const Catalog& c = *session.catalog;
        const CatalogOrder order = session.prefs->catalogOrder(_kind());
        const EntriesKey key = _entriesKeyOf(session);
        if (entriesKey == key) return entries;
        entriesKey = key;
        // Taken along with the key: the entries made below point into this catalogue, and sharing
        // its ownership keeps the records alive after the session has moved on to another.
        entriesCatalog = session.catalog;
        std::vector<Entry> built;
        built.reserve(_movies() ? c.vod.size() : c.series.size());
        if (_movies())
            for (const VodItem& v : c.vod) built.push_back(entryOf(v));
        else
            for (const SeriesItem& s : c.series) built.push_back(entryOf(s));
        // The ordering gets at an entry through two accessors, the date and the name, so it needs
        // to know nothing of films or series.
        entries = catalog_order::orderCatalog(built, order, [](const Entry& e) { return e.added; },
                                              [](const Entry& e) { return e.name(); });
        return entries;
    }

    // Lists the titles of one selection as pointers into the ordered entries. Recent follows the
    // order of the history; the others follow the catalogue order the user chose.
    std::vector<const Entry*> _items(AppSession& session, const QString& sel) {
        const std::vector<Entry>& all = _all(session);
        const QStringList hidden = session.prefs->hiddenCategories(_kind());
        const auto& cats = _categories(*session.catalog, _movies());
        // Checks a title by its category. The mixed lists need it per title, since a favourite or
        // a search hit can come from a hidden category or from an adult one that is still locked.
        auto allowed = [&](const Entry& e) {
            return !hidden.contains(e.categoryId()) && (session.adultUnlocked || !content::isAdultCategory(cats, e.categoryId()));
        };
        std::vector<const Entry*> out;
        if (sel == kRecent) {
            // The history is walked on the outside to keep its order, so titles are looked up by
            // id here instead of scanning the whole list for each history entry. If two entries
            // share an id, the later one in the list is found.
            QHash<QString, const Entry*> byId;
            for (const Entry& e : all) byId.insert(e.id(), &e);
            // Several episodes lead to one series. A history of S1, S2, S1, given as series ids,
            // yields two cards: S1 at its first place, then S2.
            QSet<QString> taken;
            for (const WatchEntry& w : session.prefs->history()) {
                if (w.kind != (_movies() ? QLatin1String("movie") : QLatin1String("episode"))) continue;
                // An episode is looked up by its series. A watched title that is no longer in the
                // catalogue gives null and is left out.
                const Entry* e = byId.value(_movies() ? w.id : w.seriesId);
                if (!e || !allowed(*e) || taken.contains(e->id())) continue;
                taken.insert(e->id());
                out.push_back(e);
            }
        } else if (sel == kFav) {
            const QStringList favs = session.prefs->favorites(_kind());
            const QSet<QString> fav(favs.begin(), favs.end());
            for (const Entry& e : all)
                if (fav.contains(e.id()) && allowed(e)) out.push_back(&e);
        } else if (sel == kSearch) {
            // Folded once here, before the loop. A text that folds to nothing gives no results
            // instead of being matched against each title.
            const QString f = titles::foldText(query);
            if (f.isEmpty()) return out;
            // Tested once so that the credits lookup, which takes five values per title, is left
            // out of the loop while there is no answer.
            const bool byCredits = !credits.empty();  // else no title matches by them
            for (const Entry& e : all)
                if (allowed(e) && (person_search::matchesCatalogText(f, e.name(), e.cast(), e.director()) ||
                                   (byCredits && credits.matches(_kind(), e.tmdbId(), e.name(), e.year(), e.titleKey()))))
                    out.push_back(&e);
        } else {
            // No check per title here: _shownTitles has already decided whether the category as a
            // whole may be shown.
            for (const Entry& e : all)
                if (e.categoryId() == sel) out.push_back(&e);
        }
        return out;
    }

    // Recent if it has anything to show, else the first listed category that is not adult, so
    // opening the page does not land on a locked one. With neither, Recent is selected although it
    // is empty. This also fills the entries cache, through _items.
    QString _initial(AppSession& session) {
        if (!_items(session, kRecent).empty()) return kRecent;
        for (const Category& c : _cats(session))
            if (!content::isAdultName(c.categoryName)) return c.categoryId;
        return kRecent;
    }

    // Selects an entry once the focus has rested on it for 350 ms. Each move restarts the timer,
    // so running down ten rows with a held arrow key builds one grid and not ten.
    void _focusCategory(const QString& key, bool adult) {
        focusTimer.cancel();
        // Resting on an adult category must not open a PIN dialog, so those wait for a tap. The
        // timer was cancelled first, so the row just left is not selected either.
        if (adult) return;
        focusTimer.start(350ms, [this, key] {
            if (mounted()) async::start(_select(key), QStringLiteral("vod_select"));
        });
    }

    // Makes an entry the selection, after the PIN if it is adult. The key is taken by value
    // because the coroutine may outlive the caller's string.
    QCoro::Task<void> _select(QString key, bool adult = false) {
        // A tap also overrides a selection still waiting for the focus timer; otherwise that one
        // could replace the tapped entry a moment later.
        focusTimer.cancel();
        // Tested before the PIN is asked, so tapping the category already shown neither asks again
        // nor clears its filter.
        if (selection == key) co_return;
        auto alive = keepAlive();
        if (adult) {
            auto asked = pin::askParentalPin(context());
            const bool ok = co_await asked;
            // The page may have been left while the dialog was open. A refused PIN leaves the
            // previous selection and its filter as they were.
            if (!ok || !mounted()) co_return;
        }
        // The filter belongs to the selection it was typed in. Its text and its field's controller
        // are cleared together, or the field would show a text that is not applied.
        setState([&] {
            selection = key;
            picked = true;
            filter.clear();
            filterController.setText(QString());
        });
        // The controller is attached only while a grid is on the page; the loading, empty and
        // failed contents have none. Without the jump the new titles would start at the old scroll
        // position.
        if (gridScroll.attached()) gridScroll.jumpTo(0);
    }

    // Searches 450 ms after the last keystroke. Typing "dune" quickly runs one search for the
    // whole word, not four.
    void _changed(const QString& text) {
        typingTimer.cancel();
        typingTimer.start(450ms, [this, text] {
            if (mounted()) _runSearch(text);
        });
    }

    // Starts or clears the search over all titles. Results from the catalogue's own text appear at
    // once; _ask may add more when the people search answers.
    void _runSearch(const QString& raw) {
        focusTimer.cancel();
        // Raised before the test for empty text, so clearing the field also makes an answer still
        // under way stale.
        const int g = ++searchGeneration;
        // The old credits belong to the previous text and would otherwise add its people's titles
        // to the new results.
        credits = PersonCredits();
        // Submitting comes here directly, while the typing timer may still be running; left alone
        // it would run the same search a second time.
        typingTimer.cancel();
        const QString text = raw.trimmed();
        if (text.isEmpty()) {
            // An emptied field leaves the results for Recent. If the user has already gone to
            // another entry, that selection stays.
            if (selection == kSearch) setState([&] { selection = kRecent; });
            return;
        }
        setState([&] {
            query = text;
            selection = kSearch;
            filter.clear();
            filterController.setText(QString());
        });
        async::start(_ask(text, g), QStringLiteral("vod_search"));
    }

    // Asks the people search and puts the answer into the credits; the rebuild then matches titles
    // by them too.
    QCoro::Task<void> _ask(QString text, int g) {
        auto alive = keepAlive();
        auto session = SessionScope::shared(context());
        auto task = session->people().search(text, session->prefs->lang());
        PersonCredits answer = co_await task;
        // Drops an answer that comes after the page has gone or after another search has begun. If
        // "tom" is search 3 and "tom h" search 4, the late answer to 3 finds the counter at 4 and
        // is ignored.
        if (!mounted() || g != searchGeneration || query != text) co_return;
        setState([&] { credits = std::move(answer); });
    }

    // Shows the three orders in a dialog and stores the chosen one for this kind, so films and
    // series keep separate orders.
    QCoro::Task<void> _chooseOrder() {
        focusTimer.cancel();
        auto alive = keepAlive();
        auto session = SessionScope::shared(context());
        const CatalogOrder current = session->prefs->catalogOrder(_kind());
        // The builder captures the current order by value, as it runs while this coroutine is
        // suspended. A row closes the dialog with the order's name, which is parsed back below.
        auto answer = kit::showV2Dialog(
            context(),
            [current](ui::BuildContext&, const kit::DialogClose& close) -> ui::ViewPtr {
                ui::Views rows{ui::Text{.text = kit::tr(QStringLiteral("fl_sort_title")), .style = kit::t(34, {.w = 800})},
                               ui::SizedBox{.height = 24}};
                for (CatalogOrder o : {CatalogOrder::newest, CatalogOrder::oldest, CatalogOrder::alphabetical})
                    rows.push_back(V2Item{.key = ui::Key(QStringLiteral("order-") + o.name()),
                                          .label = kit::tr(o.labelKey()),
                                          .selected = o == current,
                                          .onTap = [close, o] { close(QVariant(o.name())); },
                                          .autofocus = o == current});
                return ui::Column{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                  .gap = 8, .children = std::move(rows)};
            },
            720);
        const ui::RouteResult r = co_await answer;
        // No result means the dialog was closed without a choice.
        if (!r || !mounted()) co_return;
        const CatalogOrder chosen = CatalogOrder::parse(r->toString());
        if (chosen == current) co_return;
        session->prefs->setCatalogOrder(_kind(), chosen);
        // No field of the state changes here. The rebuild is what makes _all find a different
        // order in the key and sort the entries again.
        setState();
        if (gridScroll.attached()) gridScroll.jumpTo(0);
    }

    // Asks the session to load this part of the catalogue again. The failure mark is cleared
    // first, so the notice goes back to its general text and says the retry failed only when this
    // attempt has.
    QCoro::Task<void> _retry() {
        auto alive = keepAlive();
        setState([&] { retryFailed = false; });
        auto session = SessionScope::shared(context());
        auto task = session->retryCatalogPart(_part());
        const bool ok = co_await task;
        if (!mounted()) co_return;
        setState([&] { retryFailed = !ok; });
    }

    // Waits for the end of the frame because it is called during a build, when the rows being
    // built may not be attached yet. The search mark has no row, so with search results the lookup
    // finds nothing and the focus is left alone.
    void _focusSelectionAfterFrame() {
        afterFrameWhileMounted([this] {
            if (!selection) return;
            auto it = nodes.find(*selection);
            if (it != nodes.end() && it->second->attached()) it->second->requestFocus();
        });
    }

    ui::ViewPtr _failedNotice(AppSession& session) {
        // There may be no sync object, which counts as not busy. While the part is loading, the
        // button has no action and the text of an earlier failure is held back.
        const bool busy = session.sync && session.sync->partBusy(_part());
        const QString text = kit::tr(retryFailed && !busy ? QStringLiteral("fl_retry_failed") : QStringLiteral("fl_list_error_text"));
        ui::ViewPtr button = V2Button{.key = ui::Key(QStringLiteral("vod-retry")),
                                      .label = kit::tr(QStringLiteral("retry")),
                                      .icon = QStringLiteral("refresh"),
                                      .onTap = busy ? std::function<void()>() : [this] { async::start(_retry(), QStringLiteral("vod_retry")); },
                                      .busy = busy,
                                      .height = 72,
                                      .focusNode = &retryNode};
        // A wrapper that takes no focus itself and sees the keys of the button inside it. Left
        // goes to the selected entry's row, wherever that is in the column, instead of a row
        // picked by position.
        button = ui::Focus{.canRequestFocus = false,
                           .skipTraversal = true,
                           .onKey = [this](ui::FocusNode&, const ui::KeyEvent& e) {
                               if (e.phase != ui::KeyPhase::down || e.key != ui::LogicalKey::arrowLeft || !selection)
                                   return ui::KeyResult::ignored;
                               auto it = nodes.find(*selection);
                               // With no row to go to, as for search results, the key is passed on
                               // and ordinary focus movement handles it.
                               if (it == nodes.end() || !it->second->attached()) return ui::KeyResult::ignored;
                               it->second->requestFocus();
                               return ui::KeyResult::handled;
                           },
                           .child = button};
        return ui::keyed(QStringLiteral("vod-failed"),
                         ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                    .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                    .gap = 16,
                                    .children = {ui::Text{.text = kit::tr(_movies() ? QStringLiteral("fl_vod_error")
                                                                                   : QStringLiteral("fl_series_list_error")),
                                                          .style = kit::t(32, {.w = 800})},
                                                 ui::Text{.text = text, .style = kit::t(24, {.color = C::secondary})},
                                                 ui::Row{.mainAxisSize = ui::MainAxisSize::min, .children = {button}}}});
    }

    // Builds the grid of cards. The session and the arguments are not there when the builders run
    // later, so what the cells need is captured: the titles and favourites through shared
    // pointers, so that copying a builder does not copy the lists.
    ui::ViewPtr _grid(AppSession& session, std::vector<const Entry*> shown) {
        const QStringList favs = session.prefs->favorites(_kind());
        auto titles = std::make_shared<std::vector<const Entry*>>(std::move(shown));
        // A set, so each cell finds out with one lookup whether it is a favourite. It is the state
        // at build time; a new build takes a new one.
        auto favSet = std::make_shared<QSet<QString>>(favs.begin(), favs.end());
        AppPrefs* prefs = session.prefs.get();
        const bool movies = _movies();
        // The grid's viewport reaches past the cards' area by the focus ring's reach, with the
        // cards padded back to their places: a card of the first row or column shows its ring
        // whole instead of cut by the viewport's edge.
        const double reach = v2_art::kFocusReach;
        // The columns are counted from this width, which is the cards' own area; the viewport
        // below is wider by the ring's reach on both sides, and its padding takes the same amount
        // off again.
        return ui::LayoutBuilder{.builder = [this, titles, favSet, prefs, movies, reach](ui::BuildContext&, const ui::BoxConstraints& c) -> ui::ViewPtr {
            return ui::Stack{.fit = ui::StackFit::expand, .children = {ui::Positioned{.left = -reach, .top = -reach, .right = -reach, .bottom = 0,
                                                                                       .child = ui::keyed(QStringLiteral("vod-grid"), ui::GridView{
                .columns = gridColumns(c.maxWidth),
                .itemCount = int(titles->size()),
                .itemBuilder = [this, titles, favSet, prefs, movies](ui::BuildContext&, int i) -> ui::ViewPtr {
                    // Must come before the entry is read. A cell can be built after the session's
                    // list or the order changed but before this page has been rebuilt; it stays
                    // blank until the rebuild brings a new list of titles.
                    if (!_entriesCurrent(SessionScope::read(context()))) return ui::SizedBox{};
                    const Entry* e = (*titles)[std::size_t(i)];
                    const TitleYear split = titles::splitYear(e->name());
                    // A film's progress is stored under its own id; a series is asked for by the
                    // series id, since what was watched is an episode.
                    const std::optional<WatchEntry> w = movies ? prefs->findHistory(QStringLiteral("movie"), e->id()) : prefs->findSeries(e->id());
                    std::optional<double> progress;
                    // Without a known duration there is no share to show, and the card gets no
                    // progress at all instead of a bar at zero.
                    if (w && w->durMs > 0) progress = w->progress();
                    return ui::Align{.alignment = ui::Alignment::topLeft(),
                                     .child = PosterCard{.key = ui::Key(QStringLiteral("poster-") + e->id()),
                                                         .image = e->image(),
                                                         .title = split.title,
                                                         .meta = split.year.isEmpty() ? QStringList() : QStringList{split.year},
                                                         .rating = e->rating(),
                                                         .width = kCardWidth,
                                                         .progress = progress,
                                                         .favourite = favSet->contains(e->id()),
                                                         .onTap = [this, open = e->opener()] { open(context()); },
                                                         .revealAlignment = 0.2,
                                                         .titleSize = 22,
                                                         .gap = 16,
                                                         .revealIfHidden = true}};
                },
                .itemExtent = kCellHeight,
                .spacing = 40,
                .crossSpacing = 32,
                .padding = ui::Insets{reach, reach, reach, 0},
                .controller = &gridScroll})}}};
        }};
    }

    // The narrow page: the title and the search-all field, the entries as a row of chips, the
    // heading row, the filter with the order button, then the grid.
    ui::ViewPtr _compact(ui::ViewPtr title, ui::ViewPtr searchAll, ui::Views chips, ui::Views heading, ui::ViewPtr filterField,
                         ui::Views tools, ui::ViewPtr content) {
        // The filter takes the width that the order button and its gap leave; with no tools, as
        // for Recent, it fills the row.
        ui::Views filterRow{ui::Expanded{.child = std::move(filterField)}};
        for (ui::ViewPtr& v : tools) filterRow.push_back(std::move(v));
        // Search field and chips form one focus group, the filter, the tools and the grid another,
        // the same division as in the wide page.
        ui::ViewPtr top = ui::FocusTraversalGroup{
            .debugLabel = QStringLiteral("vod column"),
            .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                .children = {ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::center,
                                                     .children = {std::move(title), ui::SizedBox{.width = 32}, ui::Expanded{.child = std::move(searchAll)}}},
                                             ui::SizedBox{.height = 20},
                                             ui::keyed(QStringLiteral("vod-chips"),
                                                       ui::SizedBox{.height = 64,
                                                                    .child = ui::ScrollView{.axis = ui::Axis::horizontal,
                                                                                            .clip = false,
                                                                                            .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                                                                                                             .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                                                                                             .gap = 12,
                                                                                                             .children = std::move(chips)}}})}}};
        ui::ViewPtr rest = ui::FocusTraversalGroup{
            .debugLabel = QStringLiteral("vod content"),
            .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                .children = {ui::SizedBox{.height = 48, .child = ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::center,
                                                                                         .children = std::move(heading)}},
                                             ui::SizedBox{.height = 12},
                                             ui::SizedBox{.height = 64, .child = ui::Row{.children = std::move(filterRow)}},
                                             ui::SizedBox{.height = 24},
                                             ui::Expanded{.child = ui::Align{.alignment = ui::Alignment::topLeft(), .child = std::move(content)}}}}};
        return ui::Padding{.padding = ui::Insets{40, 32, 40, 0},
                           .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                               .children = {top, ui::SizedBox{.height = 24}, ui::Expanded{.child = rest}}}};
    }

    // The titles of the selected entry that the filter keeps (none of an adult category
    // while it is locked).
    std::vector<const Entry*> _shownTitles(AppSession& session, const QString& sel, bool isCategory, const QString& folded) {
        // Stays empty for a locked adult category. The mixed selections are not held back here,
        // because _items leaves out their locked titles one by one.
        std::vector<const Entry*> shown;
        if (!isCategory || session.adultUnlocked || !content::isAdultCategory(_categories(*session.catalog, _movies()), sel))
            shown = _items(session, sel);
        if (!folded.isEmpty()) {
            // The filter matches name, cast and director as the search does, but not the people
            // search's credits. A film found by credits alone therefore drops out when the same
            // person's name is typed into the filter.
            std::erase_if(shown, [&](const Entry* e) { return !person_search::matchesCatalogText(folded, e->name(), e->cast(), e->director()); });
        }
        return shown;
    }

    // The name is looked up among the listed categories, so one that is hidden or gone while
    // selected gives an empty heading.
    QString _heading(const QString& sel, const std::vector<Category>& cats) const {
        if (sel == kRecent) return kit::tr(QStringLiteral("recent"));
        if (sel == kFav) return kit::tr(QStringLiteral("favourites"));
        if (sel == kSearch) return kit::tr(QStringLiteral("results_for"), {{QStringLiteral("q"), query}});
        for (const Category& c : cats)
            if (c.categoryId == sel) return c.categoryName;
        return QString();
    }

    QString _countText(std::size_t n) {
        // One title has a text of its own without a number; zero takes the plural form, with a 0
        // in it.
        return n == 1 ? kit::tr(QStringLiteral("title_count_1"))
                      : kit::tr(_movies() ? QStringLiteral("titles_count") : QStringLiteral("series_count"),
                                {{QStringLiteral("n"), kit::formatCount(qint64(n))}});
    }

    // The column of entries: recent, favourites, then the categories.
    ui::Views _entries(const QString& sel, const std::vector<Category>& cats, bool compact, bool pending) {
        // The same rows serve both layouts; compact makes them inline for the row of chips. With
        // search results none of them is marked as selected.
        ui::Views column;
        // A tap starts the selection at once and passes the adult flag on for the PIN; focus goes
        // through the delay. The key and the flag are captured by value, since the arguments are
        // gone when the callbacks run.
        auto entry = [&](const QString& key, const QString& label, std::optional<QString> icon, bool adult) {
            column.push_back(V2Item{.key = ui::Key(QStringLiteral("entry-") + key),
                                    .label = label,
                                    .icon = std::move(icon),
                                    .selected = key == sel,
                                    .isInline = compact,
                                    .onTap = [this, key, adult] { async::start(_select(key, adult), QStringLiteral("vod_select")); },
                                    .onFocus = [this, key, adult] { _focusCategory(key, adult); },
                                    .focusNode = _nodeFor(key),
                                    .autofocus = !picked && key == sel && key != kFav,
                                    .height = 64,
                                    .fontSize = 24});
        };
        entry(kRecent, kit::tr(QStringLiteral("recent")), QStringLiteral("recent"), false);
        entry(kFav, kit::tr(QStringLiteral("favourites")), QStringLiteral("heart"), false);
        for (const Category& c : cats) {
            const bool adult = content::isAdultName(c.categoryName);
            entry(c.categoryId, c.categoryName, adult ? std::optional<QString>(QStringLiteral("lock")) : std::nullopt, adult);
        }
        // The categories listed so far can be incomplete while the part is loading, so the line
        // goes below them.
        if (pending) column.push_back(LoadingLine{});
        return column;
    }

    // The content: the grid, or the empty state.
    ui::ViewPtr _content(AppSession& session, std::vector<const Entry*> shown, const QString& sel, bool isCategory, const QString& folded) {
        // Chosen in this order: titles if there are any, then loading, then the failed notice,
        // then an empty message. A part that failed to refresh but still has titles therefore
        // shows them and no error.
        const Catalog& catalog = *session.catalog;
        const bool pending = catalog.pending.contains(_part()), failed = catalog.failed.contains(_part());
        ui::ViewPtr content;
        bool notice = false;
        // The list is moved into the grid, so the caller takes its count before calling this.
        if (!shown.empty()) content = _grid(session, std::move(shown));
        else if (pending && (isCategory || sel == kSearch)) content = LoadingLine{.key = ui::Key(QStringLiteral("vod-loading"))};
        else if (failed && folded.isEmpty()) {
            content = _failedNotice(session);
            notice = true;
        } else if (sel != kSearch && folded.isEmpty())
            content = ui::keyed(QStringLiteral("vod-empty"), ui::Text{.text = kit::tr(QStringLiteral("empty_category")), .style = kit::t(26, {.color = C::muted})});
        else
            content = ui::keyed(QStringLiteral("vod-empty"),
                                ui::Text{.text = kit::tr(QStringLiteral("no_results"), {{QStringLiteral("q"), folded.isEmpty() ? query : filter}}),
                                         .style = kit::t(26, {.color = C::muted})});
        // The retry button goes once the part is there: the focus it holds stays in the page,
        // on the selected entry (where Left from the button leads too).
        if (!notice && retryNode.hasPrimaryFocus()) _focusSelectionAfterFrame();
        return content;
    }

    // The wide page: the title, the search-all field and the entries in a column on the left;
    // the heading row with the filter and the order button over the grid on the right.
    ui::ViewPtr _wide(ui::ViewPtr title, ui::ViewPtr searchAll, ui::Views column, ui::Views bar, ui::ViewPtr filterField,
                      double filterWidth, double hintWidth, ui::Views tools, ui::ViewPtr content) {
        // The filter is held to the right end of the space left by the heading and the count. With
        // a base width of 330 and a hint needing 500 it may be 330 to 500 wide; with a hint
        // needing 200 it is 330.
        bar.push_back(ui::SizedBox{.width = 16});
        bar.push_back(ui::Expanded{
            .child = ui::Align{.alignment = ui::Alignment::centerRight(),
                               .child = ui::ConstrainedBox{.constraints = ui::BoxConstraints{filterWidth, std::max(filterWidth, hintWidth), 0, ui::kInfinity},
                                                           .child = std::move(filterField)}}});
        for (ui::ViewPtr& v : tools) bar.push_back(std::move(v));

        // Of the column's 544, padding takes 56 and 40, which leaves 448 for the title, the search
        // field and the rows. The rows scroll on their own, with the title and the search field
        // fixed above them.
        ui::ViewPtr left = ui::FocusTraversalGroup{
            .debugLabel = QStringLiteral("vod column"),
            .child = ui::SizedBox{
                .width = 544,
                .child = ui::Padding{
                    .padding = ui::Insets{56, 44, 40, 0},
                    .child = ui::Column{
                        .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                        .children = {std::move(title),
                                     ui::SizedBox{.height = 24},
                                     std::move(searchAll),
                                     ui::SizedBox{.height = 24},
                                     ui::Expanded{.child = ui::ScrollView{.child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                                                              .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                                              .gap = 4,
                                                                                              .children = std::move(column)}}}}}}}};
        ui::ViewPtr right = ui::FocusTraversalGroup{
            .debugLabel = QStringLiteral("vod content"),
            .child = ui::Padding{.padding = ui::Insets{0, 44, 56, 0},
                                 .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                     .children = {ui::SizedBox{.height = 64, .child = ui::Row{.children = std::move(bar)}},
                                                                  ui::SizedBox{.height = 32},
                                                                  ui::Expanded{.child = ui::Align{.alignment = ui::Alignment::topLeft(),
                                                                                                  .child = std::move(content)}}}}}};
        return ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = {left, ui::Expanded{.child = right}}};
    }

    ui::ViewPtr build(ui::BuildContext& context) override {
        AppSession& session = SessionScope::of(context);
        // An empty page until there is a catalogue. Everything below, the helpers included, reads
        // it without a further test.
        if (!session.catalog) return ui::SizedBox::expand();
        const bool pending = session.catalog->pending.contains(_part());
        // The fallback is computed and not stored, because a build must not change the selection.
        const QString sel = selection ? *selection : _initial(session);
        const std::vector<Category> cats = _cats(session);
        // Anything that is not one of the three marks is taken as a category id.
        const bool isCategory = sel != kRecent && sel != kFav && sel != kSearch;
        const QString folded = titles::foldText(filter);
        std::vector<const Entry*> shown = _shownTitles(session, sel, isCategory, folded);
        const QString heading = _heading(sel, cats);
        // Counted after the filter, so the number by the heading is the number of cards, and
        // before the list is moved away below.
        const QString count = _countText(shown.size());
        // Below 1200 wide the entries become a row of chips over the grid.
        const bool compact = ui::MediaScope::of(context).size.width() < kCompactWidth;
        ui::Views column = _entries(sel, cats, compact, pending);
        ui::ViewPtr content = _content(session, std::move(shown), sel, isCategory, folded);

        ui::Views bar{ui::keyed(QStringLiteral("vod-heading"), ui::Text{.text = heading, .style = kit::t(34, {.w = 800}), .maxLines = 1,
                                                                         .overflow = ui::TextOverflow::ellipsis}),
                      ui::SizedBox{.width = 16},
                      ui::keyed(QStringLiteral("vod-count"), ui::Text{.text = count, .style = kit::t(22, {.color = C::muted})})};
        // Kept as a V2Search and not turned into a view at once, because the wide layout asks it
        // for the width of its hint further down. The key holds the selection, so each entry has a
        // filter field of its own.
        const V2Search filterSearch{.key = ui::Key(QStringLiteral("filter-") + sel),
                                    .hint = sel == kSearch ? kit::tr(QStringLiteral("search_in_results"))
                                                           : kit::tr(QStringLiteral("search_in"), {{QStringLiteral("c"), heading}}),
                                    .controller = &filterController,
                                    .onChanged = [this](const QString& t) { setState([&] { filter = t; }); }};
        ui::ViewPtr filterField = filterSearch;
        ui::Views tools;
        // Recent follows the history, so an order for the catalogue would change nothing there and
        // the button is left out.
        if (sel != kRecent) {
            tools.push_back(ui::SizedBox{.width = 16});
            tools.push_back(V2Button{.key = ui::Key(QStringLiteral("catalog-order")),
                                     .label = kit::tr(session.prefs->catalogOrder(_kind()).labelKey()),
                                     .icon = QStringLiteral("sort"),
                                     .onTap = [this] { async::start(_chooseOrder(), QStringLiteral("vod_order")); },
                                     .height = 64,
                                     .fontSize = 22});
        }
        // Typing goes through the delay, submitting searches at once; both end in _runSearch.
        ui::ViewPtr searchAll = ui::keyed(QStringLiteral("vod-search"),
                                          V2Search{.hint = kit::tr(_movies() ? QStringLiteral("search_all_movies")
                                                                             : QStringLiteral("search_all_series")),
                                                   .controller = &searchController,
                                                   .onChanged = [this](const QString& t) { _changed(t); },
                                                   .onSubmitted = [this](const QString& t) { _runSearch(t); }});
        ui::ViewPtr pageTitle = ui::Text{.text = kit::tr(_movies() ? QStringLiteral("movies") : QStringLiteral("series")),
                                         .style = kit::t(48, {.w = 800})};
        // The parts are moved into the layout that is returned, so they must not be used after
        // this call; the wide layout is reached only when this one is not taken.
        if (compact) return _compact(std::move(pageTitle), std::move(searchAll), std::move(column), std::move(bar),
                                     std::move(filterField), std::move(tools), std::move(content));
        // The filter is 420 wide, 330 beside the order button, and wider where the row has
        // room for its whole hint (the hint names the category, and names run long).
        const double filterWidth = sel == kRecent ? 420.0 : 330.0;
        return _wide(std::move(pageTitle), std::move(searchAll), std::move(column), std::move(bar), std::move(filterField), filterWidth,
                     filterSearch.hintWidth(), std::move(tools), std::move(content));
    }
};

}  // namespace

}  // namespace vod_screen::detail

std::unique_ptr<ui::StateBase> VodScreen::createState() const { return std::make_unique<vod_screen::detail::VodScreenState>(); }
