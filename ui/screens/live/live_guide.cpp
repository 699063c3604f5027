// The live page's short guide: the bounded request queue with its back-off, the requests
// (at most three at once, the preview's first), and the preview information column with its
// favourite and programme pills.
#include "platform/async/async.h"
#include "platform/ui/focus_view.h"
#include "platform/ui/ui.h"
#include "ui/kit/content.h"
#include "ui/kit/date_text.h"
#include "ui/kit/face.h"
#include "ui/kit/focusable.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/loading_line.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/v2_bar.h"
#include "ui/screens/guide/epg_screen.h"
#include "ui/screens/live/live_screen.h"
#include "ui/shell/nav.h"
#include "ui/shell/session_scope.h"

#include <QTimer>

using namespace live::detail;

// Fetches short programme guides for channels and draws the information column for one of them. A
// channel is asked for through _wantEpg, which queues its best stream and schedules one pump;
// _pumpEpg takes ids while slots are free, and _fetchEpg stores the answer, frees its slot and
// pumps again. GuideBook holds the shared state: an id moves from the queue to inFlight and ends
// as an entry in cache or failures. _guide, _epgBusy and _previewInfo read that state to choose
// between a programme, a loading line and a message.
qint64 GuideBook::backoffMs(int failures) {
    static constexpr qint64 steps[] = {60'000, 300'000, 600'000};
    // The clamp keeps the index inside the table: 1 failure waits 60 seconds, 2 wait 300, and 3 or
    // more stay at 600. A count of 0 would land on the first step as well, not on index -1.
    return steps[std::clamp(failures - 1, 0, 2)];
}

// Returns true only when the id was really queued, which is what lets _wantEpg schedule a pump; a
// refusal costs no task. Rows may therefore ask again at each build.
bool GuideBook::want(const QString& id, qint64 nowMs) {
    if (id.isEmpty()) return false;
    // A stale entry is not removed here, so _guide goes on giving the old programmes while the new
    // request waits or runs.
    if (auto it = cache.find(id); it != cache.end() && nowMs - it->second.at < kGuideFreshMs) return false;
    // After a second failure at time T the id is refused until T + 300,000 ms. The end of the wait
    // starts nothing by itself; a later call has to ask again.
    if (auto it = failures.find(id); it != failures.end() && nowMs - it->second.at < backoffMs(it->second.n)) return false;
    if (inFlight.contains(id) || std::find(queue.begin(), queue.end(), id) != queue.end()) return false;
    // A full queue gives up its oldest id, which was asked for longest ago. The dropped id leaves
    // no mark in the book, so it can be queued again later.
    if (int(queue.size()) >= kGuideQueueCap) queue.erase(queue.begin());
    queue.push_back(id);
    return true;
}

// Moves one id from the queue to inFlight and returns it, or nothing when the slots are full or
// the queue is empty. With A, B, C queued and B as the preview, the order is B, then C, then A.
std::optional<QString> GuideBook::take(const std::optional<QString>& preview) {
    if (int(inFlight.size()) >= kGuideInFlight || queue.empty()) return std::nullopt;
    auto it = preview ? std::find(queue.begin(), queue.end(), *preview) : queue.end();
    // Without a waiting preview the newest id wins, as it was asked for last. The queue is known
    // to be non-empty here, so end() - 1 is a valid position.
    if (it == queue.end()) it = queue.end() - 1;
    // Copied before the erase, which invalidates the iterator.
    QString id = *it;
    queue.erase(it);
    inFlight.insert(id);
    return id;
}

namespace {

struct ActionPill {
    ui::Key key;
    QString label;
    QString icon;
    std::function<void()> onTap;
    // When set, the icon keeps this colour both at rest and highlighted; when empty it follows the
    // label's colour.
    std::optional<QColor> iconColor;
    ui::ViewPtr build(ui::BuildContext&) const {
        // The builder lambdas run after build has returned, so they hold a copy of the pill
        // instead of a pointer to it.
        const ActionPill v = *this;
        return Focusable{.key = key,
                         .builder = [v](ui::BuildContext&, bool h) {
                             return kit::animatedFace(h, [v](double a) -> ui::ViewPtr {
                                 // Label and pill are mixed by the same value in opposite
                                 // directions: the label starts white and the pill ends white, so
                                 // the two stay apart at both ends.
                                 const QColor content = kit::mix(QColor(Qt::white), C::bg, a);
                                 ui::BoxDecoration deco{.color = kit::mix(C::w(0.12), Qt::white, a), .radius = ui::BorderRadius::all(32)};
                                 if (a > 0) deco.shadows.push_back(ui::BoxShadow{.color = C::b(0.5 * a), .offset = {0, 6}, .blur = 14});
                                 return ui::Container{
                                     .decoration = deco,
                                     .height = 64,
                                     .padding = ui::Insets::symmetric(28, 0),
                                     .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                                                      .children = {KrvIcon{.name = v.icon, .size = 30, .color = v.iconColor.value_or(content)},
                                                                   ui::SizedBox{.width = 12},
                                                                   ui::Text{.text = v.label, .style = kit::t(24, {.color = content, .height = 1.0, .w = 700}), .maxLines = 1}}}};
                             });
                         },
                         .onTap = onTap,
                         .revealAlignment = 0.5,
                         .scrollOnFocus = true,
                         .revealIfHidden = true,
                         .revealMargin = 72};
    }
};

}  // namespace

void LiveScreenState::_wantEpg(const LiveGroup& g) {
    const LiveStream& best = g.best();
    // The guide is requested by stream id, but a stream without a guide channel id is not asked
    // for at all.
    if (best.streamId.isEmpty() || best.epgChannelId.isEmpty()) return;
    if (!guide.want(best.streamId, Clock::current().nowMs())) return;
    // One pump serves all the ids queued before it runs: twelve rows built together queue twelve
    // ids but set one timer.
    if (pumpScheduled) return;
    pumpScheduled = true;
    // A separate task, after the current one and before the next frame: never inside build.
    std::weak_ptr<LiveScreenState> w = weak();
    QTimer::singleShot(0, [w] {
        if (auto t = w.lock()) {
            // Cleared before pumping, so that a channel wanted from now on can schedule the next
            // pump.
            t->pumpScheduled = false;
            t->_pumpEpg();
        }
    });
}

void LiveScreenState::_pumpEpg() {
    // The timer or a late answer can call this when the page is no longer mounted or the session
    // has no client.
    if (!mounted() || !_session || !_session->client) return;
    // Ends when take finds the queue empty or the slots full. Ids left behind are picked up by the
    // pump at the end of a running fetch.
    while (std::optional<QString> id = guide.take(previewStreamId))
        async::start(_fetchEpg(*id), QStringLiteral("live: short guide"));
}

// The id is taken by value because the coroutine outlives the loop variable it was called with.
// The weak pointer is made before the wait, and after it the page is reached only through self.
QCoro::Task<void> LiveScreenState::_fetchEpg(QString id) {
    std::weak_ptr<LiveScreenState> w = weak();
    auto asking = _session->guide(id, EpgRequest::shortEpg);
    // A failed second request fails the whole fetch.
    GuideFetch fetched = co_await asking;
    auto self = w.lock();
    if (!self) co_return;
    const qint64 now = Clock::current().nowMs();
    if (!fetched.failed) {
        self->guide.cache[id] = GuideEntry{.at = now, .items = std::move(fetched.items)};
        // A success forgets earlier failures, so the next failure starts again at the shortest
        // wait.
        self->guide.failures.erase(id);
    } else {
        // The old count is read before the record is replaced, so failures in a row add up. A
        // cached guide is left in place and stays on show.
        GuideFailure& f = self->guide.failures[id];
        f = GuideFailure{.at = now, .n = f.n + 1};
    }
    // Done before the mounted check and on both outcomes: an id left in inFlight would hold a slot
    // and be refused by want from then on.
    self->guide.inFlight.erase(id);
    if (!self->mounted()) co_return;
    // An answer for the previewed or zapped channel rebuilds the page. One for another channel
    // only notifies the listening rows, which compare their own programme, so scrolling does not
    // redraw the whole page for each answer.
    const bool onFace = id == self->previewStreamId || (self->zapTarget && id == self->zapTarget->best().streamId);
    if (onFace) self->setState();
    else self->guideAnswered.notifyListeners();
    self->_pumpEpg();
}

// Does not check the age of an entry, so stale programmes are returned too. The shared empty list
// gives the returned reference something lasting to point to when the stream has no entry.
const std::vector<EpgItem>& LiveScreenState::_guide(const LiveGroup& g) const {
    static const std::vector<EpgItem> none;
    auto it = guide.cache.find(g.best().streamId);
    return it == guide.cache.end() ? none : it->second.items;
}

// True while the id waits or is being fetched, so the loading line also covers the time spent in
// the queue.
bool LiveScreenState::_epgBusy(const LiveGroup& g) const {
    const QString& id = g.best().streamId;
    return guide.inFlight.contains(id) || std::find(guide.queue.begin(), guide.queue.end(), id) != guide.queue.end();
}

ui::ViewPtr LiveScreenState::_previewInfo(AppSession&, const LiveGroup& target, bool favourite, bool compact) {
    // Read once, so that the choice of programme, the progress bar and the time left agree on the
    // same moment.
    const QDateTime now = Clock::current().now();
    const NowNext nn = epg::nowAndNext(_guide(target), now);
    std::weak_ptr<LiveScreenState> w = weak();
    ui::Views col;
    col.push_back(ui::SizedBox{.height = 24});
    ui::Views header;
    if (!target.first().num.isEmpty()) {
        header.push_back(ui::Padding{.padding = {0, 4, 16, 0},
                                     .child = ui::Text{.text = target.first().num, .style = kit::t(28, {.color = C::muted, .tabular = true, .w = 700}), .maxLines = 1}});
    }
    header.push_back(ui::Expanded{.child = ui::keyed("info-name", ui::Text{.text = target.name,
                                                                           .style = kit::t(36, {.height = 1.12, .spacing = -0.01, .w = 800}),
                                                                           .maxLines = 1,
                                                                           .overflow = ui::TextOverflow::ellipsis,
                                                                           .softWrap = false})});
    col.push_back(ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::start, .children = header});
    col.push_back(ui::SizedBox{.height = 22});

    ui::ViewPtr box;
    // A known current programme wins over the loading line, so a refresh in the background does
    // not blank the box.
    if (nn.now) {
        const EpgItem& p = *nn.now;
        box = ui::Column{
            .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
            .children = {ui::Text{.text = kit::tr(QStringLiteral("now")) + QStringLiteral(" · ") + DateText::time(p.start) + QStringLiteral(" – ") + DateText::time(p.stop),
                                  .style = kit::t(22, {.color = C::accentLight, .tabular = true, .w = 700}), .maxLines = 1},
                         ui::SizedBox{.height = 12},
                         ui::keyed("info-now", ui::Text{.text = p.title, .style = kit::t(28, {.height = 1.25, .w = 800}), .maxLines = 1,
                                                        .overflow = ui::TextOverflow::ellipsis, .softWrap = false}),
                         ui::SizedBox{.height = 20},
                         ui::Row{.children = {ui::Expanded{.child = V2Bar{.value = p.progress(now), .height = 6, .trackColor = C::w(0.14)}},
                                              ui::SizedBox{.width = 18},
                                              ui::Text{.text = kit::tr(QStringLiteral("left_short"), {{QStringLiteral("t"), content::formatLeft(now.msecsTo(p.stop))}}),
                                                       .style = kit::t(20, {.color = C::secondary}), .maxLines = 1}}}}};
    } else if (_epgBusy(target)) {
        box = ui::keyed("info-loading", LoadingLine{});
    } else {
        // _fetchEpg erases this record on success, so its presence means the last finished request
        // failed and not that the guide was empty.
        const bool failedGuide = guide.failures.contains(target.best().streamId);
        box = ui::keyed("info-empty", ui::Text{.text = kit::tr(failedGuide ? QStringLiteral("fl_epg_failed") : QStringLiteral("no_programme_info")),
                                               .style = kit::t(24, {.color = C::muted}), .maxLines = 2});
    }
    col.push_back(ui::Container{.decoration = ui::BoxDecoration{.color = C::surface, .radius = ui::BorderRadius::all(18)},
                                .padding = ui::Insets{28, 22, 28, 22},
                                .child = box});
    if (!nn.next.empty() && !compact) {
        col.push_back(ui::Padding{.padding = {28, 22, 28, 10},
                                  .child = ui::Text{.text = kit::tr(QStringLiteral("up_next")), .style = kit::t(22, {.color = C::muted, .w = 800}), .maxLines = 1}});
        // Shows at most three following programmes; the gap goes before the second and third, so
        // the first sits right under its heading.
        for (std::size_t i = 0; i < nn.next.size() && i < 3; ++i) {
            const EpgItem& e = nn.next[i];
            if (i > 0) col.push_back(ui::SizedBox{.height = 10});
            col.push_back(ui::Padding{.padding = ui::Insets::symmetric(28, 0),
                                      .child = ui::Row{.children = {ui::SizedBox{.width = 98, .child = ui::Text{.text = DateText::time(e.start),
                                                                                                               .style = kit::t(24, {.color = C::muted, .tabular = true, .w = 600}),
                                                                                                               .maxLines = 1, .overflow = ui::TextOverflow::clip, .softWrap = false}},
                                                                    ui::Expanded{.child = ui::Text{.text = e.title, .style = kit::t(24, {.color = C::w(0.92), .w = 600}),
                                                                                                   .maxLines = 1, .overflow = ui::TextOverflow::ellipsis, .softWrap = false}}}}});
        }
    }
    col.push_back(ui::SizedBox{.height = 26});
    // Favourites are kept under the first stream's id, the one _page and the channel rows test,
    // while the guide uses the best stream's id. Using the best one here could leave the heart
    // unchanged after a tap.
    const QString streamId = target.first().streamId;
    // A copy for the tap, which may come after the referenced group is gone.
    const LiveGroup channel = target;
    col.push_back(ui::FocusTraversalGroup{
        .child = ui::Wrap{.spacing = 16,
                          .runSpacing = 16,
                          .children = {ActionPill{.key = ui::Key("pill-fav"),
                                                  .label = kit::tr(favourite ? QStringLiteral("in_favourites") : QStringLiteral("add_favourite")),
                                                  .icon = favourite ? QStringLiteral("heart-fill") : QStringLiteral("heart"),
                                                  .onTap = [w, streamId] {
                                                      auto t = w.lock();
                                                      if (!t || !t->_session) return;
                                                      t->_session->prefs->toggleFavorite(QStringLiteral("live"), streamId);
                                                      t->_session->notifyListeners();
                                                  },
                                                  .iconColor = C::liveRed},
                                       ActionPill{.key = ui::Key("pill-guide"),
                                                  .label = kit::tr(QStringLiteral("programme")),
                                                  .icon = QStringLiteral("calendar"),
                                                  .onTap = [w, channel] {
                                                      auto t = w.lock();
                                                      if (!t || !t->mounted()) return;
                                                      if (ui::NavigatorState* nav = ui::Navigator::of(t->context()))
                                                          nav->push(nav::fadeRoute(EpgScreen{.group = channel}));
                                                  }}}}});
    col.push_back(ui::SizedBox{.height = 40});
    return ui::ScrollView{.child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = std::move(col)}};
}
