// The live page's browsing face: which categories and channels are listed, the page layout,
// the category column, the channel rows, the search and the browsing keys with their
// debounces.
#include "core/catalog/titles.h"
#include "platform/async/async.h"
#include "platform/ui/focus_manager.h"
#include "platform/ui/focus_view.h"
#include "platform/ui/lazy_list.h"
#include "platform/ui/ui.h"
#include "ui/input/pin.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/content.h"
#include "ui/kit/face.h"
#include "ui/kit/focusable.h"
#include "ui/kit/krv_clock.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/net_image.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/v2_bar.h"
#include "ui/kit/v2_item.h"
#include "ui/kit/v2_search.h"
#include "ui/screens/live/live_screen.h"

using namespace live::detail;

namespace {

// Chooses the channels to list, lays out the browsing page and turns focus and keys into a
// category, a search or a preview. The category key drives it all: it is a catalogue category id
// or one of these three marks, and _channels turns it into channels. The column, its count and the
// key handlers share shownChannels. Focus on a category or row starts a debounce, so passing over
// items quickly does little work. Moving focus between the columns takes two steps, scrolling
// first and requesting focus after the frame, because a focus node has to be attached to a built
// item.
const QString kRecent = QStringLiteral("#recent"), kFav = QStringLiteral("#fav"), kSearch = QStringLiteral("#search");

}  // namespace

// Fits the logo whole into a square and gives the channel's initials as the fallback. The decode
// width is separate from the drawn side: the channel rows draw at 56 and decode at 112, twice the
// side.
ui::ViewPtr live::detail::channelLogo(const LiveGroup& g, double side, double radius, int decodeWidth, double fallbackSize) {
    return ui::SizedBox{.width = side,
                        .height = side,
                        .child = ui::ClipRRect{.radius = ui::BorderRadius::all(radius),
                                               .child = NetImage{.url = g.logo(),
                                                                 .fallback = live_groups::channelInitials(g.name),
                                                                 .fit = ui::BoxFit::contain,
                                                                 .cacheWidth = decodeWidth,
                                                                 .fallbackSize = fallbackSize}}};
}

namespace {

// One channel row; the face follows the highlighted flag.
struct ChannelRow {
    ui::Key key;
    LiveGroup group;
    // Not owned by the row: the node lives in the page's rowNodes and so outlasts a rebuild of the
    // row.
    ui::FocusNode* focusNode = nullptr;
    bool favourite = false;
    // Marks the channel that is playing; it changes only the idle colour, which fades out as the
    // highlight comes in.
    bool current = false;
    // Empty when no programme is known; the title and progress bar are then left out and the name
    // is centred alone.
    std::optional<EpgItem> now;
    std::function<void()> onFocus;
    std::function<void()> onActivate;
    ui::ViewPtr build(ui::BuildContext&) const {
        // The face is built later and repeatedly, so it works on its own copy of the row.
        const ChannelRow v = *this;
        auto face = [v](ui::BuildContext&, bool h) {
            return kit::animatedFace(h, [v, h](double a) -> ui::ViewPtr {
                const QColor idle = v.current ? QColor::fromRgba(0x1F2E7BFF) : QColor(Qt::transparent);
                ui::BoxDecoration deco{.color = kit::mix(idle, Qt::white, a), .radius = ui::BorderRadius::all(16)};
                if (a > 0) deco.shadows.push_back(ui::BoxShadow{.color = C::b(0.5 * a), .offset = {0, 6}, .blur = 14});
                ui::Views nameLine{ui::Flexible{.child = ui::Text{.text = v.group.name,
                                                                  .style = kit::t(24, {.color = kit::mix(Qt::white, C::bg, a), .w = 700}),
                                                                  .maxLines = 1,
                                                                  .overflow = ui::TextOverflow::ellipsis,
                                                                  .softWrap = false}}};
                if (v.favourite) nameLine.insert(nameLine.end(), {ui::SizedBox{.width = 8}, KrvIcon{.name = QStringLiteral("heart-fill"), .size = 26}});
                ui::Views text{ui::Row{.children = nameLine}};
                if (v.now) {
                    // The clock is read when the face is drawn, so the bar moves on at each redraw
                    // even if the programme is the same.
                    const QDateTime at = Clock::current().now();
                    text.push_back(ui::SizedBox{.height = 6});
                    text.push_back(ui::Text{.text = v.now->title,
                                            .style = kit::t(20, {.color = kit::mix(C::secondary, C::valueOnLight, a)}),
                                            .maxLines = 1,
                                            .overflow = ui::TextOverflow::ellipsis,
                                            .softWrap = false});
                    text.push_back(ui::SizedBox{.height = 10});
                    // The track colour switches at the halfway point of the highlight, while the
                    // other colours are blended.
                    text.push_back(V2Bar{.value = v.now->progress(at), .height = 4, .trackColor = a > 0.5 ? C::b(0.14) : C::w(0.12)});
                }
                // The face is 96 high and the padding below adds 4, so a row takes 100. The list's
                // itemExtent and the jump in _focusRow count in kRowPitch, so a change of height
                // here has to go with that constant.
                return ui::DecoratedBox{
                    .decoration = deco,
                    .child = ui::SizedBox{
                        .height = 96,
                        .child = ui::Padding{
                            .padding = ui::Insets::symmetric(22, 0),
                            .child = ui::Row{.children = {
                                                 ui::SizedBox{.width = 58,
                                                              .child = ui::Text{.text = v.group.first().num,
                                                                                .style = kit::t(22, {.color = kit::mix(C::muted, C::valueOnLight, a), .tabular = true, .w = 700}),
                                                                                .maxLines = 1}},
                                                 channelLogo(v.group, 56, 12, 112, 18),
                                                 ui::SizedBox{.width = 20},
                                                 ui::Expanded{.child = ui::Column{.mainAxisAlignment = ui::MainAxisAlignment::center,
                                                                                  .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                                  .children = text}}}}}}};
            });
        };
        return ui::Padding{.padding = {0, 0, 0, 4},
                           .child = Focusable{.key = key,
                                              .builder = face,
                                              .onTap = onActivate,
                                              .onFocus = onFocus,
                                              .focusNode = focusNode,
                                              .revealAlignment = 0.5,
                                              .scrollOnFocus = true,
                                              .revealIfHidden = true,
                                              .revealMargin = 72}};
    }
};

// A channel row over the short guide: it reads its programme when built and again at each
// answer the guide is told of, and rebuilds only when its own programme changed.
class GuidedRowState;
struct GuidedRow {
    ui::Key key;
    // The source of guide answers, not owned; with null the row just reads its programme when
    // created or updated.
    ui::Listenable* answers = nullptr;
    // Looks the programme up afresh at each call, so the row holds no reference into the guide's
    // cache.
    std::function<std::optional<EpgItem>()> now;
    std::function<ui::ViewPtr(const std::optional<EpgItem>&)> row;
    std::unique_ptr<ui::StateBase> createState() const;
};

// Keeps the programme last shown and one listener on the answers. The listener calls back into
// this object, so it has to be removed in dispose and moved when the source changes.
class GuidedRowState final : public ui::State<GuidedRow> {
public:
    void onCreate() override {
        _now = view().now();
        _listen();
    }
    // The new view may carry another channel's closures, so the programme is read again even when
    // the source of answers is the same.
    void onUpdate(const GuidedRow& old) override {
        _now = view().now();
        if (old.answers != view().answers) {
            // view() already returns the new view here, so the old source must come from the old
            // one; its listener would otherwise stay registered.
            _unlisten(old.answers);
            _listen();
        }
    }
    void dispose() override { _unlisten(view().answers); }
    ui::ViewPtr build(ui::BuildContext&) override { return view().row(_now); }

private:
    // Two missing programmes are equal and one missing differs from one present. Otherwise title,
    // start and stop decide, so a change in other fields alone does not rebuild the row.
    static bool same(const std::optional<EpgItem>& a, const std::optional<EpgItem>& b) {
        if (!a || !b) return !a == !b;
        return a->title == b->title && a->start == b->start && a->stop == b->stop;
    }
    void _listen() {
        if (!view().answers) return;
        _listener = view().answers->addListener([this] {
            // The notice does not say which channel was answered, so the row looks up its own
            // programme and drops the notice if nothing changed.
            std::optional<EpgItem> next = view().now();
            if (!same(next, _now)) setState([&] { _now = std::move(next); });
        });
    }
    void _unlisten(ui::Listenable* from) {
        if (from && _listener) from->removeListener(_listener);
        // Zero stands for no listener, so a second call removes nothing.
        _listener = 0;
    }
    std::optional<EpgItem> _now;
    ui::ListenerId _listener = 0;
};
std::unique_ptr<ui::StateBase> GuidedRow::createState() const { return std::make_unique<GuidedRowState>(); }

}  // namespace

// Drops the categories the user has hidden and keeps the catalogue's order for the rest.
std::vector<Category> LiveScreenState::_cats(AppSession& s, const Catalog& catalog) {
    const QStringList hidden = s.prefs->hiddenCategories(QStringLiteral("live"));
    std::vector<Category> out;
    for (const Category& c : catalog.liveCats)
        if (!hidden.contains(c.categoryId)) out.push_back(c);
    return out;
}

// Prefers the recents if at least one can be shown, then the first visible category that has
// channels. With an empty category, an adult one and then one of 12 channels, the third is chosen.
QString LiveScreenState::_initialCat(AppSession& s, const Catalog& catalog, const LiveBuild& build) {
    if (!_channels(s, catalog, build, kRecent).empty()) return kRecent;
    for (const Category& c : _cats(s, catalog)) {
        // Skipped even when adult content is unlocked, so the page does not open on such a
        // category by itself.
        if (content::isAdultName(c.categoryName)) continue;
        const std::vector<LiveGroup>* groups = build.byCategory.find(c.categoryId);
        if (groups && !groups->empty()) return c.categoryId;
    }
    // The recents are the answer even when empty, so the page has a valid key to show.
    return kRecent;
}

// Judges a group by its first stream's category; once the session is unlocked no category is
// looked up.
bool LiveScreenState::_allowed(AppSession& s, const Catalog& catalog, const LiveGroup& g) {
    return s.adultUnlocked || !content::isAdultCategory(catalog.liveCats, g.first().categoryId);
}

// Keeps the order of the ids and lists a group once, at its first id. If a1 and a2 are streams of
// group A, the ids a1, b1, a2 give A, B. Ids the build does not know are skipped, so old
// favourites and recents do no harm. The groups are copied and do not depend on the build
// afterwards.
ChannelList LiveScreenState::_byIds(const QStringList& ids, const LiveBuild& build, const std::function<bool(const LiveGroup&)>& test) {
    ChannelList out;
    std::set<QString> taken;
    for (const QString& id : ids) {
        const LiveGroup* g = build.group(id);
        if (!g || taken.contains(g->key) || !test(*g)) continue;
        taken.insert(g->key);
        out.push_back(*g);
    }
    return out;
}

// Folds the names once for a build and reuses them while the user types. The returned reference
// holds until the next call that has to fold again.
const std::vector<QString>& LiveScreenState::_foldedNames(const LiveBuild& build) {
    const std::shared_ptr<const LiveBuild> folded = foldedFor.lock();
    // The locked pointer keeps the old build alive during the comparison, so an equal address
    // really means the same build.
    if (!folded || folded.get() != &build) {
        foldedNames = live_groups::foldedNames(build);
        // Only the build the page holds can be remembered. For another one the mark is cleared,
        // and the next call folds again.
        foldedFor = heldBuild.get() == &build ? heldBuild : nullptr;
    }
    return foldedNames;
}

ChannelList LiveScreenState::_channels(AppSession& s, const Catalog& catalog, const LiveBuild& build, const QString& key) {
    // The recents and favourites are the user's own picks: a hidden category leaves the
    // category column and the search, not them.
    auto allowed = [&](const LiveGroup& g) { return _allowed(s, catalog, g); };
    // The session's own recents come last, so an id in both lists keeps its earlier place; _byIds
    // removes the repeat.
    if (key == kRecent) return _byIds(_recentIds() + sessionRecents, build, allowed);
    if (key == kFav) return _byIds(s.prefs->favorites(QStringLiteral("live")), build, allowed);
    if (key == kSearch) {
        // Query and names go through the same kind of folding, without which the plain contains
        // test could miss matches.
        const QString q = titles::foldText(query);
        ChannelList out;
        // An empty string is contained in every name, so without this return an empty query would
        // list channels up to the cap.
        if (q.isEmpty()) return out;
        // Whole categories are left out at once: a channel's streams all come from its category.
        const QStringList hidden = s.prefs->hiddenCategories(QStringLiteral("live"));
        const QSet<QString> adult = s.adultUnlocked ? QSet<QString>() : content::adultCategoryIds(catalog.liveCats);
        const std::vector<QString>& names = _foldedNames(build);
        // The folded names form one flat list in the build's category order, and this is the
        // running offset into it. With categories of 3, 2 and 4 groups the starts are 0, 3 and 5.
        std::size_t at = 0;
        for (const auto& [catId, groups] : build.byCategory) {
            const std::size_t first = at;
            // Advanced before the skip below: if the second category is hidden, the third must
            // still start at 5, or groups would be matched against other channels' names.
            at += groups.size();
            if (hidden.contains(catId) || adult.contains(catId)) continue;
            for (std::size_t i = 0; i < groups.size(); ++i) {
                if (!names[first + i].contains(q)) continue;
                out.push_back(groups[i]);
                // Stops at the cap, so a one-letter query does not copy the whole catalogue;
                // categories earlier in the build win.
                if (int(out.size()) >= kSearchCap) return out;
            }
        }
        return out;
    }
    ChannelList out;
    // An unknown key or a category without channels gives an empty list. No adult test is made
    // here; for these keys the PIN question is in _selectCat.
    if (const std::vector<LiveGroup>* groups = build.byCategory.find(key))
        for (const LiveGroup& g : *groups) out.push_back(g);
    return out;
}

// Needs category to be set, as it is read without a check. A category that is not in the list
// gives an empty title.
QString LiveScreenState::_title(const std::vector<Category>& cats) const {
    if (*category == kRecent) return kit::tr(QStringLiteral("recent"));
    if (*category == kFav) return kit::tr(QStringLiteral("favourites"));
    if (*category == kSearch) return kit::tr(QStringLiteral("results_for"), {{QStringLiteral("q"), query}});
    for (const Category& c : cats)
        if (c.categoryId == *category) return c.categoryName;
    return QString();
}

// Must give the keys in the order in which _categoryColumn adds its items, because _channelsKey
// turns an index into a scroll position. Without a filter the recents are 0, the favourites 1 and
// the second listed category 3.
QStringList LiveScreenState::_catKeys(const std::vector<Category>& cats) const {
    QStringList keys;
    const QString filter = titles::foldText(categoryFilter);
    if (filter.isEmpty()) keys << kRecent << kFav;
    for (const Category& c : cats)
        if (titles::foldText(c.categoryName).contains(filter)) keys << c.categoryId;
    return keys;
}

// Makes the node at the first request and returns the same one later, so focus stays on a category
// when the column is rebuilt.
ui::FocusNode* LiveScreenState::_catNode(const QString& key) {
    auto& node = categoryNodes[key];
    if (!node) node = std::make_unique<ui::FocusNode>(QStringLiteral("cat-") + key);
    return node.get();
}

// Returns the row's lasting node, making it if needed. It is found by the group's key and not by
// position, so focus follows the channel when the list changes.
ui::FocusNode* LiveScreenState::_rowNode(const LiveGroup& g) {
    auto& node = rowNodes[g.key];
    if (node) return node.get();
    node = std::make_unique<ui::FocusNode>(QStringLiteral("ch-") + g.key);
    ui::FocusNode* made = node.get();
    // Only built rows need a node: once the rows ever shown outnumber those a screen holds, the
    // nodes of rows no longer built are dropped after the frame (every built row is attached by
    // then), so a long browse keeps the map at about the rows on screen.
    if (rowNodes.size() > std::size_t(kRowNodesKept) && !rowNodeSweep) {
        // Set until the sweep has run, so that many rows built in one frame ask for it once.
        rowNodeSweep = true;
        afterFrameWhileMounted([this] { _dropUnbuiltRowNodes(); });
    }
    return made;
}

void LiveScreenState::_dropUnbuiltRowNodes() {
    rowNodeSweep = false;
    std::erase_if(rowNodes, [](const auto& entry) {
        // An attached node belongs to a built row, which still holds a plain pointer to it, so it
        // has to stay.
        if (entry.second->attached()) return false;
        entry.second->dispose();
        return true;
    });
}

// Stacks the header, the two columns and, when there is room and a channel, the information below
// the video. The shown channels are not passed in: _channelColumn reads them from the page.
ui::ViewPtr LiveScreenState::_page(AppSession& s, const Catalog& catalog, const LiveBuild& build, const std::vector<Category>& cats,
                                   const QString&, const LiveGeometry& geo, const QString& title,
                                   const std::optional<LiveGroup>& target) {
    ui::Views layers;
    layers.push_back(ui::Positioned{
        .left = geo.margin, .top = geo.headerTop, .right = geo.margin, .height = 64,
        .child = ui::Row{.children = {ui::Expanded{.child = ui::Text{.text = kit::tr(QStringLiteral("live")),
                                                                     .style = kit::t(48, {.height = 1.0, .spacing = -0.015, .w = 800}),
                                                                     .maxLines = 1}},
                                      KrvClock{.timeSize = 34, .dateSize = 22, .stacked = false, .showDate = true}}}});
    layers.push_back(ui::Positioned{.left = geo.margin, .top = geo.listTop, .bottom = 0, .width = geo.categoryWidth,
                                    .child = ui::keyed("live-cats", _categoryColumn(s, catalog, build, cats))});
    // Narrow geometry could give a negative width, which is raised to zero.
    layers.push_back(ui::Positioned{.left = geo.channelLeft, .top = geo.listTop, .bottom = 0, .width = std::max(0.0, geo.channelWidth),
                                    .child = ui::keyed("live-channels", _channelColumn(s, title))});
    if (!geo.compact && target) {
        const bool fav = s.prefs->isFavorite(QStringLiteral("live"), target->first().streamId);
        // Starts at the video's lower edge. Below a page height of 1000 the compact form is used,
        // which leaves out the following programmes.
        layers.push_back(ui::Positioned{.left = geo.videoLeft, .top = geo.videoTop + geo.videoHeight, .bottom = 0, .width = geo.videoWidth,
                                        .child = ui::keyed("live-info", _previewInfo(s, *target, fav, geo.height < 1000))});
    }
    return ui::Stack{.fit = ui::StackFit::expand, .children = std::move(layers)};
}

ui::ViewPtr LiveScreenState::_categoryColumn(AppSession& s, const Catalog& catalog, const LiveBuild& build, const std::vector<Category>& cats) {
    std::weak_ptr<LiveScreenState> w = weak();
    ui::Views items;
    const QString filter = titles::foldText(categoryFilter);
    // The selected category takes focus by itself only if the page was opened without a given
    // group and no category has been chosen yet. Later rebuilds would otherwise pull focus back
    // from the rows or the search. The favourites item is excluded from this below.
    const bool takeFocus = !view().groupKey && !categoryChosen;
    auto item = [&](const QString& key, const QString& label, std::optional<QString> icon, int count, bool adult) {
        items.push_back(V2Item{.key = ui::Key(QStringLiteral("cat-") + key),
                               .label = label,
                               .icon = std::move(icon),
                               .value = kit::formatCount(count),
                               .selected = key == *category,
                               .onTap = [w, key, adult] {
                                   if (auto t = w.lock()) async::start(t->_selectCat(key, adult), QStringLiteral("live: category"));
                               },
                               .onFocus = [w, key, adult] {
                                   if (auto t = w.lock()) t->_focusCat(key, adult);
                               },
                               .focusNode = _catNode(key),
                               .autofocus = takeFocus && key == *category && key != kFav});
    };
    // Typing a filter hides the recents and favourites, as in _catKeys.
    if (filter.isEmpty()) {
        // The list is built just to be counted, so the number leaves out channels that are gone or
        // not allowed and matches what opening the item shows.
        item(kRecent, kit::tr(QStringLiteral("recent")), std::nullopt, int(_channels(s, catalog, build, kRecent).size()), false);
        item(kFav, kit::tr(QStringLiteral("favourites")), std::nullopt, int(_channels(s, catalog, build, kFav).size()), false);
    }
    for (const Category& c : cats) {
        if (!titles::foldText(c.categoryName).contains(filter)) continue;
        // Decided by the category's name; it adds the lock icon and makes a tap ask for the PIN.
        const bool adult = content::isAdultName(c.categoryName);
        const std::vector<LiveGroup>* groups = build.byCategory.find(c.categoryId);
        item(c.categoryId, c.categoryName, adult ? std::optional<QString>(QStringLiteral("lock")) : std::nullopt,
             groups ? int(groups->size()) : 0, adult);
    }
    // This node cannot take focus itself; it is there to receive the keys that the focused item
    // leaves unhandled.
    ui::ViewPtr list = ui::Focus{.debugLabel = QStringLiteral("live-cat-list"),
                                 .canRequestFocus = false,
                                 .onKey = [w](ui::FocusNode&, const ui::KeyEvent& e) {
                                     auto t = w.lock();
                                     return t ? t->_catsKey(e) : ui::KeyResult::ignored;
                                 },
                                 .child = ui::ScrollView{.controller = &categoryScroll,
                                                         .padding = {0, 4, 0, 40},
                                                         .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                             .children = std::move(items)}}};
    return ui::FocusTraversalGroup{
        .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                            .children = {V2Search{.key = ui::Key("live-cat-search"),
                                                  .hint = kit::tr(QStringLiteral("search_category")),
                                                  .controller = &categorySearch,
                                                  .onChanged = [w](const QString& text) {
                                                      // The category filter is applied at each change
                                                      // without a debounce, unlike the channel search.
                                                      if (auto t = w.lock()) t->setState([&] { t->categoryFilter = text; });
                                                  },
                                                  .height = 64,
                                                  .fontSize = 24},
                                         ui::SizedBox{.height = 24}, ui::Expanded{.child = list}}}};
}

ui::ViewPtr LiveScreenState::_channelColumn(AppSession& s, const QString& title) {
    std::weak_ptr<LiveScreenState> w = weak();
    const int n = int(shownChannels.size());
    const QString count = n == 1 ? kit::tr(QStringLiteral("channel_count_1")) : kit::tr(QStringLiteral("channels_count"), {{QStringLiteral("n"), kit::formatCount(n)}});
    ui::ViewPtr body;
    if (shownChannels.empty()) {
        const QString text = *category == kSearch ? kit::tr(QStringLiteral("no_results"), {{QStringLiteral("q"), query}})
                                                  : kit::tr(QStringLiteral("empty_category"));
        body = ui::Padding{.padding = {0, 24, 0, 0},
                           .child = ui::Text{.text = text, .style = kit::t(24, {.color = C::muted}), .maxLines = 2}};
    } else {
        // Read once for the whole list and captured by the builder, so building a row does not
        // fetch the favourites again.
        const QStringList favs = s.prefs->favorites(QStringLiteral("live"));
        // The list is keyed by the category, so another category gets a new list and not the old
        // one with other rows.
        body = ui::ListView{
            .key = ui::Key(QStringLiteral("list-") + *category),
            .itemCount = n,
            .itemBuilder = [w, favs](ui::BuildContext&, int i) -> ui::ViewPtr {
                auto t = w.lock();
                // The builder runs later, when the page may be gone or the channels fewer than the
                // count it was given.
                if (!t || i >= int(t->shownChannels.size())) return ui::SizedBox{};
                const LiveGroup& g = t->shownChannels[std::size_t(i)];
                // Guides are asked for as rows are built, so a channel far down the list causes no
                // request until it is scrolled near.
                t->_wantEpg(g);
                // The reference points into shownChannels, which can be replaced before a tap or a
                // guide answer arrives, so the closures take a copy.
                const LiveGroup copy = g;
                const ui::Key key(QStringLiteral("row-") + g.key);
                ChannelRow row{.key = key,
                               .group = g,
                               .focusNode = t->_rowNode(g),
                               .favourite = favs.contains(g.first().streamId),
                               .current = t->current && t->current->key == g.key,
                               .onFocus = [w, copy] {
                                   if (auto u = w.lock()) u->_previewOnStop(copy);
                               },
                               .onActivate = [w, copy] {
                                   if (auto u = w.lock()) u->_activateChannel(copy);
                               }};
                return GuidedRow{.key = key,
                                 .answers = &t->guideAnswered,
                                 .now = [w, copy]() -> std::optional<EpgItem> {
                                     auto u = w.lock();
                                     return u ? epg::nowAndNext(u->_guide(copy), Clock::current().now()).now : std::nullopt;
                                 },
                                 .row = [row = std::move(row)](const std::optional<EpgItem>& now) -> ui::ViewPtr {
                                     // The captured row has no programme and is shared by later
                                     // rebuilds; the current one is put into a fresh copy.
                                     ChannelRow r = row;
                                     r.now = now;
                                     return r;
                                 }};
            },
            .itemExtent = kRowPitch,
            .padding = {0, 4, 0, 40},
            .controller = &channelScroll};
    }
    // Worked out at build time for the left key. Without a catalogue the list is empty, and
    // _channelsKey then ignores the key.
    const QStringList catKeys = s.catalog ? _catKeys(_cats(s, *s.catalog)) : QStringList{};
    ui::ViewPtr list = ui::Focus{.debugLabel = QStringLiteral("live-row-list"),
                                 .canRequestFocus = false,
                                 .onKey = [w, catKeys](ui::FocusNode&, const ui::KeyEvent& e) {
                                     auto t = w.lock();
                                     return t ? t->_channelsKey(e, catKeys) : ui::KeyResult::ignored;
                                 },
                                 .child = body};
    return ui::FocusTraversalGroup{
        .child = ui::Column{
            .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
            .children = {V2Search{.key = ui::Key("live-channel-search"),
                                  .hint = kit::tr(QStringLiteral("search_channel")),
                                  .controller = &channelSearch,
                                  .onChanged = [w](const QString& text) {
                                      auto t = w.lock();
                                      if (!t) return;
                                      // A search walks the visible categories, so it waits for a
                                      // pause in typing; the page is checked again when the timer
                                      // fires.
                                      t->searchDebounce.start(kSearchDebounce, [w, text] {
                                          if (auto u = w.lock(); u && u->mounted()) u->_runSearch(text);
                                      });
                                  },
                                  .onSubmitted = [w](const QString& text) {
                                      // Submitting searches at once, and _runSearch cancels the
                                      // timer still waiting from the last change.
                                      if (auto t = w.lock()) t->_runSearch(text);
                                  },
                                  .height = 64,
                                  .fontSize = 24},
                         ui::SizedBox{.height = 20},
                         ui::Row{.children = {ui::Flexible{.child = ui::keyed("live-title", ui::Text{.text = title,
                                                                                                    .style = kit::t(28, {.w = 800}),
                                                                                                    .maxLines = 1,
                                                                                                    .overflow = ui::TextOverflow::ellipsis,
                                                                                                    .softWrap = false})},
                                              ui::SizedBox{.width = 14},
                                              ui::keyed("live-count", ui::Text{.text = count, .style = kit::t(22, {.color = C::muted}), .maxLines = 1})}},
                         ui::SizedBox{.height = 12}, ui::Expanded{.child = list}}}};
}

void LiveScreenState::_focusCat(const QString& key, bool adult) {
    // Cancelled even for an adult category, or the one passed just before would still open while
    // focus rests on the locked one.
    catFocusDebounce.cancel();
    // Focus alone does not open an adult category; that takes a tap and the PIN.
    if (adult) return;
    // Remembered so that the right key can open it without waiting for the debounce.
    pendingCategory = key;
    std::weak_ptr<LiveScreenState> w = weak();
    catFocusDebounce.start(kCatFocusDebounce, [w, key] {
        if (auto t = w.lock(); t && t->mounted()) async::start(t->_selectCat(key), QStringLiteral("live: category"));
    });
}

// Opens a category, after the PIN if it is an adult one. A wrong or abandoned PIN leaves the page
// as it was.
QCoro::Task<void> LiveScreenState::_selectCat(QString key, bool adult) {
    catFocusDebounce.cancel();
    // The category already open is not selected again, so tapping it brings no second PIN
    // question.
    if (category && key == *category) co_return;
    std::weak_ptr<LiveScreenState> w = weak();
    if (adult) {
        auto asking = pin::askParentalPin(context());
        const bool ok = co_await asking;
        if (!ok) co_return;
    }
    // The page may have closed during the PIN question, so it is locked and checked before its
    // state is touched.
    auto self = w.lock();
    if (!self || !self->mounted()) co_return;
    self->setState([&] {
        self->category = key;
        // From here on _categoryColumn no longer asks for focus on the selected item.
        self->categoryChosen = true;
    });
}

ui::KeyResult LiveScreenState::_catsKey(const ui::KeyEvent& e) {
    if (!e.isPress() || e.key != ui::LogicalKey::arrowRight) return ui::KeyResult::ignored;
    // The highlighted category has not opened yet, and shownChannels still holds the previous
    // one's rows. It is opened now, and the first row gets focus after the frame, when the new
    // rows are there.
    if (catFocusDebounce.active() && pendingCategory) {
        const QString key = *pendingCategory;
        async::start(_selectCat(key), QStringLiteral("live: category"));
        afterFrameWhileMounted([this] {
            if (!shownChannels.empty()) _focusRow(shownChannels.front());
        });
        return ui::KeyResult::handled;
    }
    // Ignored and not handled, so the key can still be used elsewhere when there is no row to
    // enter.
    if (shownChannels.empty()) return ui::KeyResult::ignored;
    // Goes to the playing channel if it is in this list, otherwise to the first row.
    const LiveGroup* target = &shownChannels.front();
    if (current)
        for (const LiveGroup& g : shownChannels)
            if (g.key == current->key) target = &g;
    _focusRow(*target);
    return ui::KeyResult::handled;
}

ui::KeyResult LiveScreenState::_channelsKey(const ui::KeyEvent& e, const QStringList& catKeys) {
    if (!e.isPress() || e.key != ui::LogicalKey::arrowLeft || !category) return ui::KeyResult::ignored;
    const int index = int(catKeys.indexOf(*category));
    // The search key is not among the category keys, so while results are shown the left key is
    // passed on; the same holds for a category filtered out of the column.
    if (index < 0) return ui::KeyResult::ignored;
    // Leaves 200 above the item where possible, so it does not stick to the top edge: index 5 goes
    // to 5 * kCatPitch - 200, and index 0 is clamped to the start.
    if (categoryScroll.attached()) categoryScroll.jumpTo(categoryScroll.clamp(index * kCatPitch - 200.0));
    const QString key = *category;
    // The key is copied because category may change before the frame ends.
    afterFrameWhileMounted([this, key] {
        auto it = categoryNodes.find(key);
        if (it != categoryNodes.end() && it->second->attached()) it->second->requestFocus();
    });
    return ui::KeyResult::handled;
}

// Applies a search from the timer or from submitting. Outer spaces are cut, so a text of spaces
// alone counts as empty.
void LiveScreenState::_runSearch(const QString& text) {
    searchDebounce.cancel();
    const QString q = text.trimmed();
    setState([&] {
        query = q;
        // Clearing the text leaves the results for the recents, but does not disturb a normal
        // category that is open.
        if (!q.isEmpty()) category = kSearch;
        else if (category == kSearch) category = kRecent;
    });
}

// Brings a channel's row into view and focuses it. If the row or the list is not available,
// _focusSomething stops focus from being lost.
void LiveScreenState::_focusRow(const LiveGroup& g) {
    if (!mounted()) return;
    int index = -1;
    for (int i = 0; i < int(shownChannels.size()); ++i)
        if (shownChannels[std::size_t(i)].key == g.key) index = i;
    if (index < 0 || !channelScroll.attached()) {
        _focusSomething();
        return;
    }
    // Must come before the focus request: the list is lazy, so a distant row is not built and has
    // no attached node. The next frame builds the rows at the new position.
    channelScroll.jumpTo(channelScroll.clamp(index * double(kRowPitch) - 200));
    const QString key = g.key;
    afterFrameWhileMounted([this, key] {
        auto it = rowNodes.find(key);
        // The node is looked up again by key, as it may have been dropped or never built in the
        // meantime.
        if (it != rowNodes.end() && it->second->attached()) it->second->requestFocus();
        else _focusSomething();
    });
}

void LiveScreenState::_focusSomething() {
    if (!mounted()) return;
    ui::FocusNode* primary = ui::focus::managerOf(context()).primaryFocus();
    // Focus that rests on a real item is left alone; only an empty focus or the screen's own node
    // is moved on.
    if (primary && primary != &screenNode) return;
    screenNode.nextFocus();
}

// Runs when a row gains focus and starts up to two timers: one plays the channel if focus stays
// there, the other updates the information column.
void LiveScreenState::_previewOnStop(const LiveGroup& g) {
    previewTimer.cancel();
    std::weak_ptr<LiveScreenState> w = weak();
    if (TvKeys::modoControle().value() && !fullScreen) {
        previewTimer.start(kPreviewDelay, [w, g] {
            auto t = w.lock();
            // Conditions are tested again when the timer fires, because full screen may have been
            // entered during the delay.
            if (!t || !t->mounted() || t->fullScreen) return;
            if (t->current && t->current->key == g.key) return;
            auto it = t->rowNodes.find(g.key);
            // The row must still have focus: moving into the category column cancels no preview
            // timer, so without this test the channel would play after the user had left it.
            if (it == t->rowNodes.end() || !it->second->hasFocus()) return;
            t->_play(g);
        });
    }
    rowFocusDebounce.start(kRowFocusDebounce, [w, g] {
        auto t = w.lock();
        // The information follows the highlight only while nothing is playing, so browsing past
        // other rows does not replace the details of the current channel.
        if (!t || !t->mounted() || t->current) return;
        t->setState([&] { t->infoTarget = g; });
    });
}

// The first press on a channel plays it and a second one opens it in full. After a failure the
// second press plays it again instead.
void LiveScreenState::_activateChannel(const LiveGroup& g) {
    if (!current || current->key != g.key || failed) _play(g);
    else _enterFull();
}
