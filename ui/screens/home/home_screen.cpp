/*
 * Shows the home page: a hero picture and text at the top, the tab bar over it and the rows of
 * cards below, with the up and down keys moved between them by hand. _showNow copies the state of
 * the session into shownRows and shown, and build draws from these, so a change goes through
 * _rebuild to be seen. A card that gains focus reports its hero through its row; after a short
 * delay the page takes it over and, for a film, loads details that are kept in vodInfo. Rows are
 * found again by their title, which leads to a RowViewState that remembers its column. A coroutine
 * started after the first frame shows the session's messages one after another.
 */
#include "ui/screens/home/home_screen.h"

#include "app/prefs.h"
#include "core/catalog/media_info.h"
#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "platform/clock/timeline.h"
#include "platform/ui/ui.h"
#include "ui/kit/content.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/fill_switcher.h"
#include "ui/kit/icon_btn.h"
#include "ui/kit/krv_clock.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/krv_logo.h"
#include "ui/kit/loading_line.h"
#include "ui/kit/meta_line.h"
#include "ui/kit/net_image.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/toast.h"
#include "ui/kit/top_tab.h"
#include "ui/kit/v2_bar.h"
#include "ui/kit/v2_button.h"
#include "ui/screens/home/home_rows.h"
#include "ui/shell/nav.h"
#include "ui/shell/session_scope.h"

#include <map>

using namespace std::chrono_literals;
using home::detail::Hero;
using home::detail::Item;
using home::detail::Row;

namespace {

QString tr(const char* key) { return kit::tr(QString::fromLatin1(key)); }
ui::Key k(const char* key) { return ui::Key(QString::fromLatin1(key)); }
void run(QCoro::Task<void> task, const char* name) { async::start(std::move(task), QString::fromLatin1(name)); }

// Repeats count as presses, so holding the key keeps moving; the release is left alone.
bool isVertical(const ui::KeyEvent& e, ui::LogicalKey key) { return (e.isDown() || e.isRepeat()) && e.key == key; }

// ---- hero text

// The least space between the hero text and the rows area: the gap that rows keep between
// each other.
constexpr double kHeroGap = 40;

// Shared by the measuring and the drawing of the title. With two separate styles the measured
// height would no longer be the drawn one.
ui::TextStyle heroTitleStyle(double size) { return kit::t(size, {.height = 1.05, .w = 800}); }

// The text over the hero picture: title, meta line, plot and progress. The title has to give way
// when space is short, so its size and line count are chosen from the heights of the parts below
// it.
struct HeroText {
    ui::Key key;
    Hero hero;
    bool small = false;
    // The height down to the rows: the text never runs into the first row's heading.
    double maxHeight = ui::kInfinity;

    struct TitleFit {
        double size;
        int lines;
    };
    // A long title at full size would push the rest of the hero into the rows: it is shown
    // whole at the smaller size where that fits, else in fewer lines.
    TitleFit fitTitle(double width, double below) const {
        // The small form begins at the size that the large form falls back to, so it has no second
        // size to try and goes straight to fewer lines.
        const double full = small ? 72 : 96;
        const int most = small ? 2 : 4;
        auto fits = [&](double size, int lines) {
            return ui::measureText(hero.title, heroTitleStyle(size), width, lines).size.height() + below <= maxHeight;
        };
        // On a 1080 high page maxHeight is 388. With a two line plot about 154 go below the title
        // and 234 are left: two lines at 96 take 202 and fit, three take 302 and do not. The same
        // title at 72 needs at most 227 for three lines and is shown whole.
        if (fits(full, most)) return {full, most};
        if (!small && fits(72, most)) return {72, most};
        // Goes down to two lines. One line is returned without measuring, so that a title is still
        // shown where even that is too high.
        for (int lines = most - 1; lines > 1; --lines)
            if (fits(72, lines)) return {72, lines};
        return {72, 1};
    }

    ui::ViewPtr build(ui::BuildContext&) const {
        // The title's fit depends on the real width, which is known at layout. The builder runs
        // then, possibly after this object is gone, so it holds a copy.
        return ui::LayoutBuilder{.builder = [self = *this](ui::BuildContext&, const ui::BoxConstraints& c) { return self.content(c.maxWidth); }};
    }

    ui::ViewPtr content(double width) const {
        const ui::TextStyle plotStyle = kit::t(26, {.color = C::secondary, .height = 1.4, .w = 500});
        const ui::TextStyle leftStyle = kit::t(22, {.color = C::secondary});
        const bool plotShown = !small && !hero.plot.isEmpty();
        // What follows the title: the gap and the meta line's one line box, the plot, the
        // progress line.
        double below = (small ? 18.0 : 28.0) + 24 * 1.2;
        if (plotShown) below += 24 + ui::measureText(hero.plot, plotStyle, 780, 2).size.height();
        // The bar is 6 high, so the line keeps at least that height when the text beside it is
        // empty.
        if (hero.progress) below += (small ? 20.0 : 32.0) + std::max(6.0, ui::measureText(hero.left, leftStyle).size.height());
        const TitleFit title = fitTitle(width, below);
        ui::Views col;
        col.push_back(ui::Text{.key = k("home-hero-title"),
                               .text = hero.title,
                               .style = heroTitleStyle(title.size),
                               .maxLines = title.lines,
                               .overflow = ui::TextOverflow::ellipsis});
        col.push_back(ui::SizedBox{.height = small ? 18.0 : 28.0});
        col.push_back(MetaLine{.key = k("home-hero-meta"), .parts = hero.meta, .rating = hero.rating, .size = 24});
        if (plotShown) {
            col.push_back(ui::SizedBox{.height = 24});
            col.push_back(ui::SizedBox{.width = 780,
                                       .child = ui::Text{.key = k("home-hero-plot"),
                                                         .text = hero.plot,
                                                         .style = plotStyle,
                                                         .maxLines = 2,
                                                         .overflow = ui::TextOverflow::ellipsis}});
        }
        if (hero.progress) {
            col.push_back(ui::SizedBox{.height = small ? 20.0 : 32.0});
            col.push_back(ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                                  .children = {ui::SizedBox{.width = 360, .child = V2Bar{.key = k("home-hero-bar"), .value = *hero.progress, .height = 6}},
                                               ui::SizedBox{.width = 20},
                                               ui::Text{.key = k("home-hero-left"), .text = hero.left, .style = leftStyle}}});
        }
        return ui::Column{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::start, .children = std::move(col)};
    }
};

// ---- top bar

struct TopBar {
    ui::Key key;
    bool homeAutofocus = false;
    bool compact = false;

    // The home tab does nothing when pressed, as its page is already open. It takes the first
    // focus only when homeAutofocus is set, which the page does while no row has a card to focus.
    ui::Views tabs(ui::BuildContext& context) const {
        ui::BuildContext* at = &context;
        return {TopTab{.key = k("tab-home"), .label = tr("home"), .selected = true, .onTap = {}, .autofocus = homeAutofocus},
                TopTab{.key = k("tab-live"), .label = tr("live"), .onTap = [at] { run(nav::openLive(*at), "home_tab_live"); }},
                TopTab{.key = k("tab-movies"), .label = tr("movies"),
                       .onTap = [at] { run(nav::openVod(*at, QStringLiteral("movie")), "home_tab_movies"); }},
                TopTab{.key = k("tab-series"), .label = tr("series"),
                       .onTap = [at] { run(nav::openVod(*at, QStringLiteral("series")), "home_tab_series"); }}};
    }

    ui::ViewPtr build(ui::BuildContext& context) const {
        ui::BuildContext* at = &context;
        // Made once, ahead of the choice between the two layouts, so both forms of the bar have
        // the same buttons and keys.
        ui::ViewPtr search = IconBtn{.key = k("home-search"), .icon = QStringLiteral("search"),
                                     .onTap = [at] { run(nav::openSearch(*at, QString()), "home_search"); }};
        ui::ViewPtr settings = IconBtn{.key = k("home-settings"), .icon = QStringLiteral("settings"),
                                       .onTap = [at] { run(nav::openSettings(*at), "home_settings"); }};
        ui::ViewPtr body;
        // The wide form puts everything in one line. The compact form has no clock and gives the
        // tabs a line of their own that scrolls sideways when they do not fit.
        if (!compact) {
            ui::Views line = {KrvLogo{.key = k("home-logo"), .height = 56}, ui::SizedBox{.width = 56}};
            for (ui::ViewPtr& tab : tabs(context)) line.push_back(std::move(tab));
            line.push_back(ui::Spacer{});
            line.push_back(search);
            line.push_back(ui::SizedBox{.width = 16});
            line.push_back(settings);
            line.push_back(ui::SizedBox{.width = 28});
            line.push_back(ui::Container{.decoration = ui::BoxDecoration{.color = C::w(0.18)}, .width = 2, .height = 44});
            line.push_back(ui::SizedBox{.width = 28});
            line.push_back(KrvClock{.key = k("home-clock"), .timeSize = 30, .dateSize = 20, .stacked = true, .showDate = true});
            body = ui::Row{.children = std::move(line)};
        } else {
            // The heights add up to 72 + 12 + 64 = 148, the height the page gives the compact bar;
            // change both together.
            body = ui::Column{
                .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                .children = {ui::SizedBox{.height = 72,
                                          .child = ui::Row{.children = {KrvLogo{.key = k("home-logo"), .height = 48}, ui::Spacer{}, search,
                                                                        ui::SizedBox{.width = 16}, settings}}},
                             ui::SizedBox{.height = 12},
                             ui::SizedBox{.height = 64,
                                          .child = ui::ScrollView{.axis = ui::Axis::horizontal,
                                                                  .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min, .children = tabs(context)}}}}};
        }
        // Left on the first tab and right on settings stay in the bar: the nearest card below
        // is no neighbour of the bar's ends.
        return ui::FocusTraversalGroup{.edges = {.horizontal = ui::GroupEdge::stop}, .child = body};
    }
};

// ---- one row

// The key of the item whose card gained focus, and its hero.
using HeroCallback = std::function<void(const QString& itemKey, const Hero&)>;

// What the page hands to a row on each build. Whatever must survive a rebuild (the focus nodes,
// the scroll position, the column) is in RowViewState, which the row's key keeps in place.
struct RowView {
    ui::Key key;
    Row row;
    // Lets the first card ask for the focus when it is built. The page sets it on one row at most,
    // or several cards would compete for it.
    bool focusRow = false;
    HeroCallback onHero;
    // A page covers the home page and this row's card had the focus when it did: the card's
    // place follows its key even though the row has no focus now.
    bool heldFocus = false;
    std::unique_ptr<ui::StateBase> createState() const;
};

// Compared before and after an update to see whether cards came, went or moved. A card with new
// contents under the same key counts as unchanged.
QStringList keysOf(const Row& row) {
    QStringList keys;
    for (const Item& item : row.items) keys.push_back(item.key);
    return keys;
}

// Keeps a row's place while its cards change: the column focused last and a focus node for each
// card built so far. The page moves the focus here with focusRemembered and learns through
// hasFocus which row has it.
class RowViewState final : public ui::State<RowView> {
public:
    ui::FocusNode rowNode{QStringLiteral("row")};
    ui::ScrollController scroll;
    // Nodes stay here until dispose, also when their card has scrolled away or left the row.
    // Finding a node therefore does not mean its card is on screen: its context() tells that.
    std::map<QString, std::unique_ptr<ui::FocusNode>> cardNodes;
    // Set when a card gains focus. It may lie past the end once a row without focus has become
    // shorter, so it is clamped before use.
    int column = 0;

    bool hasFocus() const { return rowNode.hasFocus(); }

    // A card gets the same node on each build, found by its key and not by its index, so the focus
    // stays with the title when cards before it come or go.
    ui::FocusNode* _node(const QString& key) {
        auto& slot = cardNodes[key];
        if (!slot) slot = std::make_unique<ui::FocusNode>(QStringLiteral("card-") + key);
        return slot.get();
    }

    // The distance from one card to the next: the card's width in build plus the spacing of 32, so
    // 400 + 32 or 200 + 32. It must change together with them, or the jump to a column lands
    // beside the card.
    double pitch() const { return view().row.wide ? 432 : 232; }

    // Focuses the card of the remembered column, scrolling to it first. Does nothing in a row
    // without cards, so callers look for a row with items beforehand.
    void focusRemembered() {
        const Row& row = view().row;
        if (row.items.empty()) return;
        // With column 7 and five posters left, c becomes 4 and the list jumps to 4 * 232 = 928, or
        // to the end of its range if that comes sooner.
        const int c = std::clamp(column, 0, int(row.items.size()) - 1);
        if (scroll.attached()) scroll.jumpTo(scroll.clamp(c * pitch()));
        const QString key = row.items[std::size_t(c)].key;
        // A card that is built takes the focus at once: the next key, even one that comes
        // before the next frame, then moves on from this row. One that the jump brings into
        // the list is built in the next frame.
        if (auto it = cardNodes.find(key); it != cardNodes.end() && it->second->context()) {
            it->second->requestFocus();
            return;
        }
        // The node is looked up again because the row may have changed within that frame. If the
        // card is still not built, the focus stays where it is.
        afterFrameWhileMounted([this, key] {
            auto it = cardNodes.find(key);
            if (it == cardNodes.end() || !it->second->context()) return;
            it->second->requestFocus();
        });
    }

    void onUpdate(const RowView& old) override {
        // When the cards change, the column is moved along for the row that has the focus or had
        // it when the page was covered. Another row keeps its number, since nobody is standing on
        // one of its cards.
        const QStringList before = keysOf(old.row), after = keysOf(view().row);
        const bool focused = hasFocus();
        if ((!focused && !view().heldFocus) || before == after) return;
        std::vector<QString> a(before.begin(), before.end()), b(after.begin(), after.end());
        // Must come before focusRemembered, which reads the column to choose its card.
        column = content::columnAfterChange(a, b, column);
        // A covered page takes no focus: the card is focused when the page shows again.
        if (focused) focusRemembered();
    }

    // Nodes and controller are members and are destroyed with this state, so they are taken out of
    // the focus tree and the list first.
    void dispose() override {
        for (auto& [key, node] : cardNodes) node->detach();
        rowNode.detach();
        scroll.detach();
    }

    // Called when a card gains focus. It passes the box of the whole row and not the card's, so
    // the heading comes into view together with the cards. There is no box before the first
    // layout, and then nothing scrolls.
    void _reveal() {
        if (ui::RenderBox* box = context().renderBox()) ui::scroll::revealAtMargin(*box, 0, 180ms, ui::Curve::easeOutCubic());
    }

    ui::ViewPtr build(ui::BuildContext&) override {
        const RowView& v = view();
        ui::Views col = {ui::Padding{.padding = {72, 0, 0, 0},
                                     .child = ui::Text{.text = v.row.title, .style = kit::t(30, {.height = 1.2, .w = 800}), .maxLines = 1}},
                         ui::SizedBox{.height = v.row.loading ? 4.0 : 22.0}};
        // A pending part has no cards yet: the heading stands over a loading line, with a smaller
        // gap than above cards. No card means no focus, and the page's key handling passes the row
        // by.
        if (v.row.loading) {
            col.push_back(ui::Padding{.padding = {72, 0, 0, 0}, .child = ui::Align{.alignment = ui::Alignment::centerLeft(), .child = LoadingLine{}}});
        } else {
            const double cardWidth = v.row.wide ? 400 : 200;
            // The list calls its builders after build has returned, when the view may have been
            // replaced. They share this one copy, which also keeps the number of items and the
            // items in step.
            std::shared_ptr<const Row> row = std::make_shared<const Row>(v.row);
            col.push_back(ui::SizedBox{
                .height = v.row.wide ? 323.0 : 398.0,
                .child = ui::FocusTraversalGroup{
                    .child = ui::ListView{.axis = ui::Axis::horizontal,
                                          .itemCount = int(row->items.size()),
                                          .itemBuilder = [this, row, focusRow = v.focusRow](ui::BuildContext&, int i) -> ui::ViewPtr {
                                              const Item& item = row->items[std::size_t(i)];
                                              // The column is stored first, so that the row is
                                              // right about its place whatever the callback does.
                                              // onHero is read from the view at the time of the
                                              // call, which gives the page's newest callback and
                                              // not the one from this build.
                                              auto onFocus = [this, i, key = item.key, hero = item.hero] {
                                                  column = i;
                                                  _reveal();
                                                  if (view().onHero) view().onHero(key, hero);
                                              };
                                              // Only the first card of the chosen row asks for the
                                              // first focus; later moves go through the nodes.
                                              return item.card(onFocus, focusRow && i == 0, _node(item.key));
                                          },
                                          .findIndexByKey = [row](const ui::Key& key) -> int {
                                              // Tells the list where a card went when the items
                                              // changed, so that it can keep the built card
                                              // instead of making another. A result of -1 means
                                              // the title is gone.
                                              for (std::size_t i = 0; i < row->items.size(); ++i)
                                                  if (ui::Key(row->items[i].key) == key) return int(i);
                                              return -1;
                                          },
                                          .itemExtent = cardWidth,
                                          .spacing = 32,
                                          .padding = {72, 0, 40, 0},
                                          .clip = false,
                                          .controller = &scroll}}});
        }
        col.push_back(ui::SizedBox{.height = 40});
        // This node never takes the focus itself. It is there to answer whether a card inside has
        // it, which onUpdate and the page's key handling depend on.
        return ui::Focus{.node = &rowNode,
                         .canRequestFocus = false,
                         .skipTraversal = true,
                         .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                             .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                             .children = std::move(col)}};
    }
};

std::unique_ptr<ui::StateBase> RowView::createState() const { return std::make_unique<RowViewState>(); }

// ---- fades over the hero

ui::ViewPtr fade(ui::Alignment begin, ui::Alignment end, std::vector<double> alphas, std::vector<double> stops) {
    // One colour is made for each alpha and paired with the stop at the same place, so both lists
    // need the same length.
    std::vector<QColor> colors;
    for (double a : alphas) colors.push_back(C::b(a));
    return ui::DecoratedBox{.decoration = ui::BoxDecoration{.gradient = ui::LinearGradient{.begin = begin, .end = end, .colors = colors, .stops = stops}},
                            .child = ui::SizedBox{}};
}

// ---- the page

class HomeScreenState final : public ui::State<HomeScreen>, public ui::RouteAware {
public:
    // Empty until a card has kept the focus for kHeroDelay; up to then shown falls back to the
    // first card's hero.
    std::optional<Hero> hero;
    QString heroKey;   // the item the hero was set from
    QString heroLang;  // the language its texts are in
    Timer heroTimer;
    bool showingMessage = false;
    home::detail::Lists lists;
    // By row title, so two rows must not have the same one. The key carries a row's state through
    // rebuilds even when rows above it appear or vanish; in another language the titles differ and
    // the rows start with fresh states.
    std::map<QString, ui::GlobalKey> rowKeys;
    // Backdrop and plot by film id, kept as long as the page. An entry with both texts empty still
    // counts as an answer.
    std::map<QString, std::pair<QString, QString>> vodInfo;
    ui::ScrollController rowsScroll;
    // What the page shows, made where its inputs change (build only reads them): the rows of
    // the session as it is, and the hero (the first card's until a card gives its own).
    std::vector<Row> shownRows;
    // What build draws. It is set from hero in _showNow, so writing to hero alone does not change
    // the picture.
    std::optional<Hero> shown;
    ui::ListenerId langListener = 0;
    QString focusedRow;         // the title of the row whose card gained focus last
    // Set only for a page route, and then this state is subscribed to it; the two are changed
    // together.
    ui::Route* pageRoute = nullptr;
    bool covered = false;

    // The session is read here and wherever the page asks to be built again: what the rows
    // show (the watch history, the catalogue, the language) has no notice of its own.
    void _showNow() {
        // The order matters: _rewordHero searches the new rows for the hero's item, and the first
        // card's hero must also come from them.
        shownRows = home::detail::rows(context(), SessionScope::of(context()), lists);
        _rewordHero();
        const Row* first = firstWithItems();
        shown = hero;
        if (!shown && first) shown = first->items.front().hero;
    }

    // The change runs before _showNow and inside the same setState, so the frame that follows
    // already shows its effect. Code that touches hero or covered directly gets no new picture
    // from it.
    void _rebuild(const std::function<void()>& change = {}) {
        setState([&] {
            if (change) change();
            _showNow();
        });
    }

    void onUpdate(const HomeScreen&) override { _showNow(); }

    // Runs again after a notice of the session too, because build depends on SessionScope. The
    // rows are then refreshed, while the subscription is touched only when the route is another
    // one.
    void onDependenciesChanged() override {
        _showNow();
        ui::Route* route = ui::RouteScope::of(context());
        if (route == pageRoute) return;
        // The old subscription is ended before pageRoute is overwritten. Without this the old
        // route would keep calling this state.
        if (pageRoute) nav::pageRoutes().unsubscribe(this);
        pageRoute = route && route->isPageRoute() ? route : nullptr;
        if (pageRoute) nav::pageRoutes().subscribe(this, pageRoute);
    }

    // The rebuild passes the flag on as heldFocus to the row focused last, which then follows its
    // card through changes while the page is covered.
    void didPushNext() override { _rebuild([&] { covered = true; }); }

    // On top again. When the card that had the focus left its row meanwhile (a film finished in
    // the player leaves continue watching), no control of the page gets the focus back: the
    // row focuses its remembered card instead (the first row with items when the row is gone).
    void didPopNext() override {
        // Brings the rows up to date first, as the history may have changed in the player. The
        // focus is dealt with a frame later, when the new cards exist.
        _rebuild([&] { covered = false; });
        afterFrameWhileMounted([this] {
            if (!pageRoute) return;
            const ui::FocusScopeNode& scope = pageRoute->focusScope();
            if (scope.hasFocus() && !scope.hasPrimaryFocus()) return;  // a control of the page has it
            // The navigator gives the page's focus back to the control that had it last when
            // that control is still there, possibly after this runs: that control keeps it.
            const ui::FocusNode* last = scope.focusedChild();
            if (last && last != &scope && (last->isScope() || last->isFocusable())) return;
            // No state means that no row with this title is on the page. A row that is there but
            // has lost its cards is no use either, so both lead to the first row with items.
            RowViewState* s = rowState(focusedRow);
            if (!s || s->view().row.items.empty()) {
                const Row* first = firstWithItems();
                s = first ? rowState(first->title) : nullptr;
            }
            if (s) s->focusRemembered();
        });
    }

    // The language has its own listener because the session gives no notice of it. The messages
    // wait for the first frame, so the page is on screen before a dialog can cover it.
    void onCreate() override {
        langListener = Strings::lang().addListener([this] { _rebuild(); });
        afterFrameWhileMounted([this] {
            timeline::mark("home first frame");
            run(_showMessages(), "home_messages");
        });
    }

    // The language listener, the route subscription and the timer would all call into this state
    // later, so each of them is ended here.
    void dispose() override {
        Strings::lang().removeListener(langListener);
        if (pageRoute) nav::pageRoutes().unsubscribe(this);
        pageRoute = nullptr;
        heroTimer.cancel();
        rowsScroll.detach();
    }

    // Creates the key on first use, so it belongs in build. rowState searches instead and makes no
    // entries for titles that were never shown.
    ui::Key _rowKey(const QString& title) { return rowKeys[title].key(); }
    RowViewState* rowState(const QString& title) {
        auto it = rowKeys.find(title);
        return it == rowKeys.end() ? nullptr : it->second.currentState<RowViewState>();
    }

    // The film's details asked for earlier, or none.
    const std::pair<QString, QString>* cachedInfo(const Hero& h) const {
        if (!h.vodId) return nullptr;
        auto it = vodInfo.find(*h.vodId);
        return it == vodInfo.end() ? nullptr : &it->second;
    }

    void _setHero(const QString& key, const Hero& h) {
        // Each newly focused card starts the wait again, so moving quickly along a row changes the
        // hero once, for the card where the focus stops, and asks for details once.
        heroTimer.cancel();
        heroTimer.start(home::detail::kHeroDelay, [this, key, h] {
            if (!mounted()) return;
            const auto* cached = cachedInfo(h);
            const Hero next = cached ? h.withInfo(cached->first, cached->second) : h;
            // Both are set before the rebuild, which runs _rewordHero: with the old language still
            // noted it would take the new hero for an outdated one and make it again.
            heroKey = key;
            heroLang = Strings::lang().value();
            // The first card's hero is usually on screen already: no frame for the same picture.
            if (shown == next) hero = next;
            else _rebuild([&] { hero = next; });
            // Started after hero is set, since the answer is applied only if the hero still has
            // this film's id. Details that are already kept were put in above and need no request.
            if (h.vodId && !cached) run(_loadVodInfo(*h.vodId), "home_vod_info");
        });
    }

    // The hero keeps its item, but its texts follow the language: after a change it is made
    // again from the same item of the new rows.
    void _rewordHero() {
        if (!hero || heroLang == Strings::lang().value()) return;
        // Noted before the search, so a hero whose item is no longer in the rows is looked for
        // once and then keeps its old texts.
        heroLang = Strings::lang().value();
        for (const Row& row : shownRows)
            for (const Item& item : row.items)
                if (item.key == heroKey) {
                    // The item of the new rows holds catalogue data alone, so details loaded
                    // earlier are put in again; otherwise the backdrop and the plot would vanish
                    // with a change of language.
                    const auto* cached = cachedInfo(item.hero);
                    hero = cached ? item.hero.withInfo(cached->first, cached->second) : item.hero;
                    return;
                }
    }

    // The id is taken by value because the caller's string may be gone when the coroutine goes on
    // after its wait.
    QCoro::Task<void> _loadVodInfo(QString id) {
        // Holds this state in memory across the waits. It does not keep the page on screen, hence
        // the checks of mounted() after them.
        auto alive = keepAlive();
        auto task = SessionScope::read(context()).movieInfo(id);
        const Fetched<MovieInfo> fetched = co_await task;
        // A failure is dropped: asked again the next time the card keeps focus. Empty details
        // (an answer that held none) are kept, so that the film is not asked for again.
        if (!fetched.info) co_return;
        const MovieInfo& info = *fetched.info;
        // Kept even when the focus has moved on, so coming back to the film needs no second
        // request. The hero changes only if it still shows this film.
        vodInfo[id] = {info.backdropPath, info.plot};
        if (!mounted() || !hero || hero->vodId != id) co_return;
        // The hero as shown now (its texts may have been made again in another language).
        _rebuild([&] { hero = hero->withInfo(info.backdropPath, info.plot); });
    }

    // Runs until no message is left. A waiting notice is shown as a toast first, and in each round
    // again, so one that arrives during a dialog follows once the dialog is closed.
    QCoro::Task<void> _showMessages() {
        auto alive = keepAlive();
        while (true) {
            if (showingMessage || !mounted()) co_return;
            AppSession& session = SessionScope::read(context());
            if (std::optional<QString> notice = session.takeNotice()) kit::showToast(context(), kit::tr(*notice));
            std::optional<PanelMessage> message = session.nextMessage();
            if (!message) co_return;
            // Set before the wait and cleared after the dialog, so a second call in between ends
            // at once instead of opening another dialog.
            showingMessage = true;
            // This wait comes before each message, not just the first, so between two dialogs the
            // pause is kBetweenMessages plus kFirstMessage.
            co_await Clock::delay(home::detail::kFirstMessage);
            if (!mounted()) co_return;
            // The session outlives the page: a message that was on screen when the page went
            // (the window closed, or the phase left home and closed the dialog) was seen all
            // the same.
            std::shared_ptr<AppSession> owner = SessionScope::shared(context());
            // The message and the language are copied into the builder, which may run again while
            // the dialog is open: its texts stay the same even if the setting changes.
            auto shown = kit::showV2Dialog(
                context(), [m = *message, lang = owner->prefs->lang()](ui::BuildContext&, const kit::DialogClose& close) { return messageDialog(m, lang, close); },
                900, true);
            co_await shown;
            owner->closeMessage(*message);
            if (!mounted()) co_return;
            showingMessage = false;
            co_await Clock::delay(home::detail::kBetweenMessages);
        }
    }

    static ui::ViewPtr messageDialog(const PanelMessage& m, const QString& lang, const kit::DialogClose& close) {
        // Title and body come from the message in the language passed in. An empty body leaves out
        // the gap and the scroll area with it.
        const QString body = m.bodyFor(lang);
        ui::Views col = {ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::center,
                                 .children = {KrvIcon{.key = k("home-message-icon"),
                                                      .name = m.warning ? QStringLiteral("info") : QStringLiteral("check"),
                                                      .size = 40,
                                                      .color = m.warning ? QColor::fromRgba(0xFFFFB547) : C::accentLight},
                                              ui::SizedBox{.width = 20},
                                              ui::Expanded{.child = ui::Text{.key = k("home-message-title"), .text = m.titleFor(lang),
                                                                             .style = kit::t(40, {.height = 1.15, .w = 800})}}}}};
        if (!body.isEmpty()) {
            col.push_back(ui::SizedBox{.height = 20});
            // A short text takes just the height it needs; from 520 on the text scrolls, so the
            // button below stays on the screen.
            col.push_back(ui::ConstrainedBox{
                .constraints = ui::BoxConstraints{0, ui::kInfinity, 0, 520},
                .child = ui::ScrollView{.key = k("home-message-scroll"),
                                        .shrinkWrap = true,
                                        .child = ui::Text{.key = k("home-message-body"), .text = body,
                                                          .style = kit::t(26, {.color = C::secondary, .height = 1.45, .w = 500})}}});
        }
        col.push_back(ui::SizedBox{.height = 36});
        // The button takes the focus when the dialog opens, so one press closes it without moving
        // first.
        col.push_back(ui::Align{.alignment = ui::Alignment::centerLeft(),
                                .child = V2Button{.key = k("home-message-ok"), .label = tr("msg_ok"), .onTap = [close] { close(true); },
                                                  .primary = true, .minWidth = 220, .autofocus = true}});
        return ui::Column{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = std::move(col)};
    }

    // Loading rows are passed over, as they have nothing to focus. The pointer leads into
    // shownRows and is valid only until _showNow fills it again.
    const Row* firstWithItems() const {
        for (const Row& r : shownRows)
            if (!r.items.empty()) return &r;
        return nullptr;
    }

    // Moves between rows by their order instead of by the nearest card, so a row is entered at the
    // column it remembers and not below the card just left.
    ui::KeyResult onRowsKey(const ui::KeyEvent& e) {
        const bool up = isVertical(e, ui::LogicalKey::arrowUp), down = isVertical(e, ui::LogicalKey::arrowDown);
        if (!up && !down) return ui::KeyResult::ignored;
        int current = -1;
        for (std::size_t i = 0; i < shownRows.size(); ++i) {
            RowViewState* s = rowState(shownRows[i].title);
            if (s && s->hasFocus()) current = int(i);
        }
        if (current < 0) return ui::KeyResult::ignored;
        // Walks past rows without cards: if the second row is still loading, down on the first
        // goes to the third. The key counts as handled even when the target row has no state yet.
        for (int i = current + (down ? 1 : -1); i >= 0 && i < int(shownRows.size()); i += down ? 1 : -1) {
            if (shownRows[std::size_t(i)].items.empty()) continue;
            if (RowViewState* s = rowState(shownRows[std::size_t(i)].title)) s->focusRemembered();
            return ui::KeyResult::handled;
        }
        // Down on the last row is swallowed so that the focus stays there. Up on the first row is
        // passed on, and the usual focus movement can then reach the bar above.
        return down ? ui::KeyResult::handled : ui::KeyResult::ignored;
    }

    // Down from any control of the bar enters the first row with cards at its remembered column.
    // Without such a row the key is passed on.
    ui::KeyResult onTopBarKey(const ui::KeyEvent& e) {
        if (!isVertical(e, ui::LogicalKey::arrowDown)) return ui::KeyResult::ignored;
        const Row* first = firstWithItems();
        if (!first) return ui::KeyResult::ignored;
        if (RowViewState* s = rowState(first->title)) s->focusRemembered();
        return ui::KeyResult::handled;
    }

    ui::ViewPtr build(ui::BuildContext& context) override {
        SessionScope::of(context);  // rebuilt on every notice of the session
        const QSizeF size = ui::MediaScope::of(context).size;
        const double width = size.width();
        // The layout is drawn for a height of 1080. A 720 high page gets 0.67, and from about 670
        // downwards the factor stays at 0.62, so the hero keeps a usable height.
        const double scale = std::clamp(size.height() / 1080, 0.62, 1.0);
        const bool compact = width < 1200;
        const double margin = compact ? 36 : 72;
        // A page 1920 wide gets a picture of 1440 by 810. Wider pages get the same size, kept at
        // the right edge.
        const double heroW = std::min(0.75 * width, 1440.0), heroH = 9 * heroW / 16;
        const Row* first = firstWithItems();

        ui::Views layers;
        // The picture's key is its address, so another picture is a new child for the switcher to
        // change to, while a rebuild with the same one leaves it alone.
        if (shown && !shown->image.isEmpty())
            layers.push_back(ui::Positioned{
                .top = 0, .right = 0, .width = heroW, .height = heroH,
                .child = FillSwitcher{.key = k("home-hero-image"),
                                      .child = NetImage{.key = ui::Key(shown->image), .url = shown->image, .fallback = {},
                                                        .fit = ui::BoxFit::cover, .cacheWidth = 1280},
                                      .duration = 260ms}});
        // The picture fills the right three quarters of this fade, so its left edge lies at the
        // stop 0.25. The fade still has its full alpha there, which hides the edge.
        layers.push_back(ui::Positioned{.top = 0, .right = 0, .width = heroW / 0.75, .height = heroH,
                                        .child = fade(ui::Alignment::centerLeft(), ui::Alignment::centerRight(), {1, 1, 0.82, 0.18, 0},
                                                      {0, 0.25, 0.45, 0.78, 1})});
        // Covers the lower 43 percent of the picture and 2 more, so that its bottom edge does not
        // show as a line: for a height of 810 it runs from about 462 to 812.
        layers.push_back(ui::Positioned{.left = 0, .top = 0.57 * heroH, .right = 0, .height = 0.43 * heroH + 2,
                                        .child = fade(ui::Alignment::topCenter(), ui::Alignment::bottomCenter(), {0, 1}, {0, 1})});
        layers.push_back(ui::Positioned{.left = 0, .top = 0, .right = 0, .height = 220,
                                        .child = fade(ui::Alignment::topCenter(), ui::Alignment::bottomCenter(), {0.85, 0}, {0, 1})});
        // The compact bar ends at 32 + 148 = 180 and the text begins at 216. In the wide form on a
        // 1080 high page the text begins at 200 and the rows at 628, which with the gap of 40
        // leaves 388 for the text.
        const double heroTop = compact ? 216 : 200 * scale, rowsTop = 628 * scale;
        if (shown)
            layers.push_back(ui::Positioned{.left = margin, .top = heroTop, .width = compact ? width - 2 * margin : 860,
                                            .child = HeroText{.hero = *shown, .small = compact || scale < 0.9, .maxHeight = rowsTop - kHeroGap - heroTop}});

        ui::ViewPtr rowsArea;
        // No row at all means that there is no catalogue yet or nothing to show from it; a single
        // pending part has its own loading row instead.
        if (shownRows.empty()) {
            rowsArea = ui::Align{.alignment = ui::Alignment::topLeft(),
                                 .child = ui::Padding{.padding = {72, 20, 0, 0}, .child = LoadingLine{.key = k("home-loading")}}};
        } else {
            ui::Views rowViews;
            bool focusRowGiven = false;
            for (const Row& row : shownRows) {
                // Goes to the first row that has cards, not simply to the first one, which may
                // still be loading.
                const bool focusRow = !focusRowGiven && !row.items.empty();
                focusRowGiven = focusRowGiven || focusRow;
                // The row reports with its title, which is stored at once so that didPopNext can
                // find the row again; the hero itself waits for its delay.
                rowViews.push_back(RowView{.key = _rowKey(row.title),
                                           .row = row,
                                           .focusRow = focusRow,
                                           .onHero = [this, title = row.title](const QString& key, const Hero& h) {
                                               focusedRow = title;
                                               _setHero(key, h);
                                           },
                                           .heldFocus = covered && row.title == focusedRow});
            }
            // Catches the vertical keys of the cards inside without taking the focus itself. The
            // padding of 400 at the bottom gives the last rows room to scroll up to where a
            // focused row is shown.
            rowsArea = ui::Focus{.canRequestFocus = false,
                                 .skipTraversal = true,
                                 .onKey = [this](ui::FocusNode&, const ui::KeyEvent& e) { return onRowsKey(e); },
                                 .child = ui::ScrollView{.key = k("home-rows"),
                                                         .controller = &rowsScroll,
                                                         .padding = {0, 10, 0, 400},
                                                         .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                                             .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                             .children = std::move(rowViews)}}};
        }
        // Later layers lie on top: the rows cover the end of the picture, and the bar comes last
        // so that nothing lies over it.
        layers.push_back(ui::Positioned{.left = 0, .top = rowsTop, .right = 0, .bottom = 0, .child = rowsArea});
        // The home tab takes the first focus only while no row has cards. Otherwise that belongs
        // to the first card, and both asking would leave the result to chance.
        layers.push_back(ui::Positioned{
            .left = margin, .top = compact ? 32.0 : 44.0, .right = margin, .height = compact ? 148.0 : 72.0,
            .child = ui::Focus{.canRequestFocus = false,
                               .skipTraversal = true,
                               .onKey = [this](ui::FocusNode&, const ui::KeyEvent& e) { return onTopBarKey(e); },
                               .child = TopBar{.homeAutofocus = first == nullptr, .compact = compact}}});

        ui::BuildContext* at = &context;
        // Going back from here would leave the app, so the pop is always refused and the question
        // opened in its place; what follows is up to the answer.
        return ui::PopGuard{.canPop = [at] {
                                run(kit::askExitApp(*at), "exit_question");
                                return false;
                            },
                            .child = ui::DecoratedBox{.decoration = ui::BoxDecoration{.color = C::bg},
                                                      .child = ui::Stack{.fit = ui::StackFit::expand, .children = std::move(layers)}}};
    }
};

}  // namespace

std::unique_ptr<ui::StateBase> HomeScreen::createState() const { return std::make_unique<HomeScreenState>(); }
