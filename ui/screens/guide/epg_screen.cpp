/*
 * Shows one channel's programme guide as three columns: days, the chosen day's programmes, and
 * details of one programme. _load fetches the guide once and picks the starting day; after that
 * build regroups the stored programmes by day on each pass and derives live, future and replayable
 * from the current time. Focusing a row changes the detail panel, and choosing a day clears that
 * focus. Activating a row goes to _open, which returns to what is below, starts a catch-up
 * playback or shows a toast. The helpers in guide::detail hold the date and layout rules and keep
 * no state.
 */
#include "ui/screens/guide/epg_screen.h"

#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "platform/ui/ui.h"
#include "ui/kit/content.h"
#include "ui/kit/date_text.h"
#include "ui/kit/focusable.h"
#include "ui/kit/krv_clock.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/loading_line.h"
#include "ui/kit/net_image.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/toast.h"
#include "ui/kit/v2_badge.h"
#include "ui/kit/v2_item.h"
#include "ui/shell/nav.h"
#include "ui/shell/session_scope.h"

#include <map>

using namespace std::chrono_literals;
using guide::detail::Day;

namespace guide::detail {

// Local calendar date as an identity, for example "2024-3-5". The parts are not padded, so keys
// may be compared for equality but do not sort by date.
QString dayKey(const QDateTime& t) {
    const QDate d = t.toLocalTime().date();
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day());
}

QString ddmm(const QDateTime& t) {
    const QDate d = t.toLocalTime().date();
    return QStringLiteral("%1/%2").arg(d.day(), 2, 10, QLatin1Char('0')).arg(d.month(), 2, 10, QLatin1Char('0'));
}

// Counts calendar days in local time, not spans of 24 hours: a programme from 23:50 seen at 00:10
// is already "yesterday". Future days give a negative difference and so fall through to the
// weekday name, as do days more than one back.
QString dayLabel(const QDateTime& t, const QDateTime& now) {
    const QDate day = t.toLocalTime().date();
    const qint64 d = day.daysTo(now.toLocalTime().date());
    if (d == 0) return kit::tr(QStringLiteral("today"));
    if (d == 1) return kit::tr(QStringLiteral("yesterday"));
    const QStringList names = kit::tr(QStringLiteral("weekday_long")).split(QLatin1Char(','));
    // The translated list has to begin with Sunday, since 7 % 7 = 0 and Monday stays 1. A list
    // that is too short yields an empty label rather than an out-of-range read.
    return names.value(day.dayOfWeek() % 7);  // Qt: Monday 1 .. Sunday 7
}

// Opens a new day whenever the key differs from that of the last one, so programmes of one day
// must stand next to each other in the input; they are not sorted here. A programme running past
// midnight belongs to the day it starts. A Day is created only together with its first item, so no
// day is empty, which build relies on when it picks an item for the panel.
std::vector<Day> days(const std::vector<EpgItem>& programmes) {
    std::vector<Day> out;
    for (const EpgItem& p : programmes) {
        const QString key = dayKey(p.start);
        if (out.empty() || out.back().key != key) out.push_back(Day{p.start, {}, key});
        out.back().items.push_back(p);
    }
    return out;
}

// A channel with no variants, or with a duration below 1, counts as having 7 days.
int archiveDays(const LiveGroup& group) {
    const int d = group.variants.empty() ? 0 : group.first().tvArchiveDuration;
    return d < 1 ? 7 : d;
}

// The programme must be over; one ending exactly now passes. Its age is measured from its start in
// completed days of 86400 seconds: with a 7-day archive, a start 6 days 23 hours ago gives 6 and
// is allowed, and a start exactly 7 days ago gives 7 and is refused.
bool canReplay(const LiveGroup& group, const EpgItem& item, const QDateTime& now) {
    if (!group.tvArchive || item.stop > now) return false;
    const qint64 wholeDays = item.start.secsTo(now) / 86400;
    return wholeDays < archiveDays(group);
}

// For a width of 1920 this gives 591.36; 1280 would give 394.24 and is raised to 420.
double panelWidth(double w) { return std::clamp(0.308 * w, 420.0, 592.0); }

// Leaves two rows visible above the live one: index 10 starts at 8 * 92 = 736. The 92 must match
// the list's itemExtent. Indexes 0 to 2, and -1 for no live programme, start at the top.
double initialOffset(int liveIndex) { return liveIndex < 3 ? 0 : (liveIndex - 2) * 92.0; }

}  // namespace guide::detail

namespace {

namespace g = guide::detail;

QString tr(const char* key, const kit::TrArgs& args = {}) { return kit::tr(QString::fromLatin1(key), args); }
ui::Key k(const QString& key) { return ui::Key(key); }

// Time is read through the replaceable Clock rather than from the system directly, so loading,
// building and opening follow one source.
QDateTime nowTime() { return Clock::current().now(); }

// One line of the programme list. The flags are worked out by the caller for one moment in time;
// the row only draws them and passes focus and activation on.
struct ProgrammeRow {
    ui::Key key;
    EpgItem item;
    bool live = false;
    bool future = false;
    bool replayable = false;
    bool autofocus = false;
    std::function<void()> onFocus;
    std::function<void()> onActivate;

    ui::ViewPtr build(ui::BuildContext&) const {
        // The builder is stored and called again as the highlight changes, so it captures a copy
        // of the row instead of a pointer to this short-lived value.
        ProgrammeRow self = *this;
        return ui::Padding{
            .padding = {0, 0, 0, 4},
            .child = Focusable{
                .key = key,
                .builder = [self](ui::BuildContext&, bool highlighted) -> ui::ViewPtr {
                    // The highlighted row turns white, so its texts switch to dark colours. That
                    // takes precedence over the muted title of a future programme.
                    const QColor titleColor = highlighted ? C::bg : (self.future ? C::muted : QColor(Qt::white));
                    const QColor subColor = highlighted ? C::valueOnLight : C::muted;
                    ui::Views line = {
                        ui::SizedBox{.width = 108,
                                     .child = ui::Text{.text = DateText::time(self.item.start),
                                                       .style = kit::t(24, {.color = titleColor, .tabular = true, .w = 700})}},
                        ui::Expanded{.child = ui::Column{
                                         .mainAxisAlignment = ui::MainAxisAlignment::center,
                                         .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                         .children = {ui::Text{.text = self.item.title, .style = kit::t(24, {.color = titleColor, .w = 700}),
                                                               .maxLines = 1, .overflow = ui::TextOverflow::ellipsis, .softWrap = false},
                                                      ui::Text{.text = content::formatLeft(self.item.minutes() * 60000),
                                                               .style = kit::t(20, {.color = subColor})}}}}};
                    if (self.live) line.push_back(V2Badge{.text = tr("live_badge"), .kind = BadgeKind::live});
                    if (self.replayable) {
                        line.push_back(ui::SizedBox{.width = 16});
                        line.push_back(KrvIcon{.name = QStringLiteral("replay"), .size = 30, .color = titleColor});
                    }
                    // The 88 here and the 4 of padding below make up the 92 that the list uses as
                    // itemExtent and initialOffset uses for scrolling; change them together.
                    return ui::SizedBox{
                        .height = 88,
                        .child = ui::AnimatedDecoratedBox{
                            .decoration = ui::BoxDecoration{.color = highlighted ? QColor(Qt::white) : QColor(Qt::transparent),
                                                            .radius = ui::BorderRadius::all(18),
                                                            .shadows = highlighted ? std::vector<ui::BoxShadow>{ui::BoxShadow{
                                                                                         .color = C::b(0.5), .offset = {0, 8}, .blur = 24}}
                                                                                   : std::vector<ui::BoxShadow>{}},
                            .duration = 120ms,
                            .child = ui::Padding{.padding = {24, 0, 24, 0}, .child = ui::Row{.children = std::move(line)}}}};
                },
                .onTap = onActivate,
                .onFocus = onFocus,
                .autofocus = autofocus,
                .revealAlignment = 0.5,
                .revealIfHidden = true,
                .revealMargin = 72}};
    }
};

class EpgScreenState final : public ui::State<EpgScreen> {
public:
    // Unset while the guide is loading and an empty list when nothing was found; build shows a
    // different view for each.
    std::optional<std::vector<EpgItem>> programmes;
    int dayIndex = 0;
    // The programme last focused, kept as a copy. While unset, the panel falls back to the live
    // programme of the shown day, or to its first.
    std::optional<EpgItem> focused;
    // One controller for each day opened so far, created on first show, so a day returned to has
    // its own scroll position instead of sharing one with the others.
    std::map<int, std::unique_ptr<ui::ScrollController>> dayScroll;
    // The day column's entries, so that Left from the programmes returns to the chosen day
    // rather than to whichever entry stands beside the row.
    std::vector<std::unique_ptr<ui::FocusNode>> dayNodes;

    void onCreate() override { async::start(_load(), QStringLiteral("guide_load")); }

    void dispose() override {
        for (auto& [i, c] : dayScroll) c->detach();
        for (auto& node : dayNodes) node->dispose();
    }

    // Takes only the press of Left and sends focus to the entry of the day on show. Key releases
    // and other keys are reported as ignored, so they stay available to other handling. The index
    // check covers a day that has no node yet.
    ui::KeyResult onProgrammesKey(const ui::KeyEvent& e, int shownIndex) {
        if (e.isUp() || e.key != ui::LogicalKey::arrowLeft || shownIndex >= int(dayNodes.size())) return ui::KeyResult::ignored;
        dayNodes[std::size_t(shownIndex)]->requestFocus();
        return ui::KeyResult::handled;
    }

    // Runs once, from onCreate. A channel without variants asks with an empty stream id.
    QCoro::Task<void> _load() {
        // The load can outlast the screen; this keeps the object valid until the coroutine has
        // finished, even if it then only finds itself unmounted.
        auto alive = keepAlive();
        const QString streamId = view().group.variants.empty() ? QString() : view().group.best().streamId.toString();
        auto task = SessionScope::read(context()).guide(streamId, EpgRequest::fullEpg);
        GuideFetch fetched = co_await task;
        // A failure keeps what the answers gave before it.
        std::vector<EpgItem> found = std::move(fetched.items);
        if (!mounted()) co_return;
        const std::vector<Day> ds = g::days(found);
        const QString today = g::dayKey(nowTime());
        int index = 0;
        // Opens on today if the guide covers it, otherwise on the first day. An empty guide also
        // leaves 0, which is harmless because build then shows the empty text.
        for (std::size_t i = 0; i < ds.size(); ++i)
            if (ds[i].key == today) index = int(i);
        // List and index change in one step, so no build sees the new list with an index chosen
        // for another.
        setState([&] {
            programmes = std::move(found);
            dayIndex = index;
        });
    }

    // The tests run in order: a live programme first, then one still to come, and what remains has
    // ended and may be in the archive. The time is read afresh, because the row may have been
    // built while the programme was in another state.
    void _open(const EpgItem& p) {
        const QDateTime now = nowTime();
        ui::BuildContext& at = context();
        if (p.isLive(now)) {
            // The live programme is not opened again from here; the guide only asks to be closed,
            // which uncovers what lies beneath it.
            if (ui::NavigatorState* n = ui::Navigator::of(at)) n->maybePop();
            return;
        }
        if (p.start > now) {
            kit::showToast(at, tr("future_programme"));
            return;
        }
        const LiveGroup& group = view().group;
        std::shared_ptr<const XtreamClient> client = SessionScope::read(at).client;
        // Asked again although the row showed its icon by the same rule: the archive window may
        // have closed since that build. The missing client is tested first, since the address
        // below is made from its login and base.
        if (!client || !g::canReplay(group, p, now)) {
            kit::showToast(at, tr("sorry"), tr("no_archive"));
            return;
        }
        // The title falls back to the channel name when the programme has none. The subtitle has
        // the form "channel · day time", with the day worded relative to the moment of opening.
        PlayRequest request{.kind = QStringLiteral("catchup"),
                            .id = {},
                            .title = p.title.isEmpty() ? group.name : p.title,
                            .url = epg::catchUpUrl(p, client->login.password, client->base, group.best().streamId, client->login.username),
                            .subtitle = group.name + QStringLiteral(" \u00B7 ") + g::dayLabel(p.start, now) + QLatin1Char(' ') +
                                        DateText::time(p.start),
                            .img = group.logo(),
                            .posMs = 0,
                            .seriesId = {},
                            .ask = false,
                            .next = {}};
        async::start(nav::openPlayer(at, std::move(request)), QStringLiteral("guide_catchup"));
    }

    ui::ViewPtr header() {
        const LiveGroup& group = view().group;
        QString line = group.name;
        // The archive length is shown only for channels that have an archive; archiveDays alone
        // would report its default of 7 for the others too.
        if (group.tvArchive) line += QStringLiteral(" \u00B7 ") + tr("rewatch_days", {{QStringLiteral("n"), g::archiveDays(group)}});
        return ui::Row{
            .children = {ui::ClipRRect{.radius = ui::BorderRadius::all(16),
                                       .child = ui::SizedBox{.width = 72, .height = 72,
                                                             .child = NetImage{.url = group.logo(), .fallback = live_groups::channelInitials(group.name),
                                                                               .fit = ui::BoxFit::contain, .cacheWidth = 144, .fallbackSize = 26}}},
                         ui::SizedBox{.width = 24},
                         ui::Expanded{.child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                          .children = {ui::Text{.key = k(QStringLiteral("guide-title")), .text = tr("programme_title"),
                                                                                .style = kit::t(40, {.height = 1.15, .w = 800})},
                                                                       ui::Text{.key = k(QStringLiteral("guide-channel")), .text = line,
                                                                                .style = kit::t(24, {.color = C::secondary}), .maxLines = 1,
                                                                                .overflow = ui::TextOverflow::ellipsis}}}},
                         KrvClock{.timeSize = 30}}};
    }

    // Draws the focused or default programme. The description takes the height left over and fades
    // out when it is too long, so the archive note under it keeps its place at the bottom.
    ui::ViewPtr detailPanel(const std::optional<EpgItem>& p, const QDateTime& now) {
        if (!p) return ui::SizedBox{};
        ui::Views col = {
            ui::Text{.key = k(QStringLiteral("guide-detail-title")), .text = p->title, .style = kit::t(36, {.height = 1.2, .w = 800}),
                     .maxLines = 3, .overflow = ui::TextOverflow::ellipsis},
            ui::SizedBox{.height = 16},
            ui::Text{.key = k(QStringLiteral("guide-detail-when")),
                     .text = g::dayLabel(p->start, now) + QStringLiteral(" \u00B7 ") + DateText::time(p->start) + QStringLiteral(" \u2013 ") +
                             DateText::time(p->stop) + QStringLiteral(" \u00B7 ") + content::formatLeft(p->minutes() * 60000),
                     .style = kit::t(22, {.color = C::secondary})},
            ui::SizedBox{.height = 24},
            ui::Expanded{.child = ui::ClipRRect{.child = ui::Text{.text = p->description, .style = kit::t(24, {.color = C::secondary, .height = 1.45, .w = 500}),
                                                                 .overflow = ui::TextOverflow::fade}}}};
        // The date is the start plus the archive length, the same limit that canReplay applies: a
        // start on 3 March with 7 days reads "10/03". The count is widened to 64 bits before
        // multiplying, so a very long archive does not overflow int.
        if (g::canReplay(view().group, *p, now)) {
            const int days = g::archiveDays(view().group);
            col.push_back(ui::Container{.margin = {0, 20, 0, 20}, .decoration = ui::BoxDecoration{.color = C::w(0.08)}, .height = 1});
            col.push_back(ui::Row{.children = {KrvIcon{.name = QStringLiteral("replay"), .size = 28}, ui::SizedBox{.width = 12},
                                               ui::Expanded{.child = ui::Text{.key = k(QStringLiteral("guide-available")),
                                                                              .text = tr("available_until", {{QStringLiteral("date"), g::ddmm(p->start.addSecs(qint64(days) * 86400))}}),
                                                                              .style = kit::t(22, {.color = C::secondary})}}}});
        }
        return ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = std::move(col)};
    }

    ui::ViewPtr build(ui::BuildContext& context) override {
        const double w = ui::MediaScope::of(context).size.width();
        const double panel = g::panelWidth(w);
        // Read once per build, so the rows, day labels and panel agree on what is live, past or
        // future.
        const QDateTime now = nowTime();
        ui::Views layers = {ui::Positioned{.left = 72, .top = 44, .right = 72, .child = header()}};
        if (!programmes) {
            layers.push_back(ui::Positioned{.left = 72, .top = 176, .child = LoadingLine{.key = k(QStringLiteral("guide-loading"))}});
        } else if (programmes->empty()) {
            layers.push_back(ui::Positioned{.left = 72, .top = 176,
                                            .child = ui::Text{.key = k(QStringLiteral("guide-empty")), .text = tr("no_epg"),
                                                              .style = kit::t(28, {.color = C::secondary})}});
        } else {
            const std::vector<Day> ds = g::days(*programmes);
            // Keeps the index within the days that exist; the list is known to be non-empty in
            // this branch, so the upper bound is at least 0.
            const int shownIndex = std::clamp(dayIndex, 0, int(ds.size()) - 1);
            const Day& day = ds[std::size_t(shownIndex)];
            // The first live programme wins if several overlap. It stays -1 on days without one,
            // and the uses below turn that into the first row.
            int liveIndex = -1;
            for (std::size_t i = 0; i < day.items.size() && liveIndex < 0; ++i)
                if (day.items[i].isLive(now)) liveIndex = int(i);
            std::optional<EpgItem> panelItem = focused;
            if (!panelItem) panelItem = day.items[std::size_t(std::max(liveIndex, 0))];

            ui::Views dayItems;
            // The list of nodes only grows. The day entries hold raw pointers to these nodes and
            // build runs often, so existing nodes are reused and keep their focus across rebuilds.
            while (dayNodes.size() < ds.size())
                dayNodes.push_back(std::make_unique<ui::FocusNode>(QStringLiteral("guide-day-%1").arg(dayNodes.size())));
            // Choosing a day also drops the focused programme; otherwise the panel would go on
            // describing one from the day just left.
            for (std::size_t i = 0; i < ds.size(); ++i)
                dayItems.push_back(V2Item{.key = k(QStringLiteral("guide-day-%1").arg(i)),
                                          .label = g::dayLabel(ds[i].date, now),
                                          .value = g::ddmm(ds[i].date),
                                          .selected = int(i) == dayIndex,
                                          .onTap = [this, i] { setState([&] { dayIndex = int(i); focused.reset(); }); },
                                          .focusNode = dayNodes[i].get(),
                                          .height = 72,
                                          .fontSize = 24});
            // Up on the first day and Down on the last stay in the column: a programme row
            // partly in sight beside it is no neighbour of the column's ends.
            layers.push_back(ui::Positioned{.left = 72, .top = 176, .bottom = 40, .width = 300,
                                            .child = ui::FocusTraversalGroup{.edges = {.vertical = ui::GroupEdge::stop}, .child = ui::ScrollView{
                                                .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = std::move(dayItems)}}}});

            // The starting offset is used only when the day is first shown. Later builds,
            // including those caused by moving focus, find the controller already there and leave
            // the scroll position alone.
            auto& controller = dayScroll[shownIndex];
            if (!controller) controller = std::make_unique<ui::ScrollController>(g::initialOffset(liveIndex));
            // The row builder is called after build has returned, when the local day list is gone,
            // so it shares ownership of this copy.
            auto items = std::make_shared<const std::vector<EpgItem>>(day.items);
            const int autofocusIndex = std::max(liveIndex, 0);
            // The left edge 404 is the day column's 72 + 300 plus a gap of 32, and the same gap is
            // kept before the panel. At width 1920 this leaves 1920 - 72 - 591.36 - 32 - 404 =
            // 820.64; on a very narrow canvas the width stops at 0 instead of going negative.
            layers.push_back(ui::Positioned{
                .left = 404, .top = 176, .bottom = 40, .width = std::max(0.0, w - 72 - panel - 32 - 404),
                .child = ui::Focus{
                    .debugLabel = QStringLiteral("guide-programmes"),
                    .canRequestFocus = false,
                    .skipTraversal = true,
                    .onKey = [this, shownIndex](ui::FocusNode&, const ui::KeyEvent& e) { return onProgrammesKey(e, shownIndex); },
                    .child = ui::FocusTraversalGroup{.child = ui::ListView{
                    .key = k(QStringLiteral("day-%1").arg(shownIndex)),
                    .itemCount = int(items->size()),
                    .itemBuilder = [this, items, now, autofocusIndex](ui::BuildContext&, int i) -> ui::ViewPtr {
                        const EpgItem& p = (*items)[std::size_t(i)];
                        // Both callbacks capture the programme by value, so they do not depend on
                        // the list when they run. Focusing a row rebuilds the screen, which is how
                        // the panel follows the selection. Focus on entry goes to the live row, or
                        // to the first if there is none.
                        return ProgrammeRow{.key = k(QStringLiteral("programme-%1").arg(i)),
                                            .item = p,
                                            .live = p.isLive(now),
                                            .future = p.start > now,
                                            .replayable = g::canReplay(view().group, p, now),
                                            .autofocus = i == autofocusIndex,
                                            .onFocus = [this, p] { setState([&] { focused = p; }); },
                                            .onActivate = [this, p] { _open(p); }};
                    },
                    .itemExtent = 92,
                    .controller = controller.get()}}}});
            layers.push_back(ui::Positioned{
                .top = 176, .right = 72, .bottom = 72, .width = panel,
                .child = ui::Container{.key = k(QStringLiteral("guide-panel")),
                                       .decoration = ui::BoxDecoration{.color = C::panel, .radius = ui::BorderRadius::all(24)},
                                       .padding = ui::Insets::all(48),
                                       .child = detailPanel(panelItem, now)}});
        }
        return ui::DecoratedBox{.decoration = ui::BoxDecoration{.color = C::bg},
                                .child = ui::Stack{.fit = ui::StackFit::expand, .children = std::move(layers)}};
    }
};

}  // namespace

std::unique_ptr<ui::StateBase> EpgScreen::createState() const { return std::make_unique<EpgScreenState>(); }
