/*
 * Lists watched films, episodes and recent live channels under a filter, and removes one or all of
 * them after a question. Each build reads the lists afresh from the preferences, so the state
 * holds only the filter, a busy flag and the scroll position. A tap goes through startRemove() to
 * the coroutine remove(), where a channel, an entry or neither decides what is deleted. After a
 * write the session's listeners are notified, and a successful one also returns the panel to its
 * top.
 */
#include "ui/screens/settings/history_panel.h"

#include "app/app_session.h"
#include "platform/async/async.h"
#include "platform/ui/ui.h"
#include "ui/kit/face.h"
#include "ui/kit/focusable.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/toast.h"
#include "ui/kit/v2_button.h"
#include "ui/screens/settings/settings_rows.h"
#include "ui/shell/session_scope.h"

namespace {

QString tr(const char* key, const kit::TrArgs& args = {}) { return kit::tr(QString::fromLatin1(key), args); }

// One remembered item; activating it asks to remove it.
struct HistoryRow {
    ui::Key key;
    QString title, subtitle;
    std::function<void()> onTap;
    ui::ViewPtr build(ui::BuildContext&) const {
        // The face can be built after this row object is gone, so it carries its own copies of
        // both texts.
        auto face = [title = title, subtitle = subtitle](ui::BuildContext&, bool h) {
            // One animated amount drives the background, both texts and the icon, so that the
            // contrast between them holds throughout the change.
            return kit::animatedFace(h, [=](double a) -> ui::ViewPtr {
                const QColor dark = C::bg;
                auto line = [](const QString& text, const ui::TextStyle& style) {
                    return ui::Text{.text = text, .style = style, .maxLines = 1, .overflow = ui::TextOverflow::ellipsis, .softWrap = false};
                };
                // The gap of 12 between rows belongs to each row, since the column that holds them
                // sets no spacing.
                return ui::Padding{
                    .padding = {0, 0, 0, 12},
                    .child = ui::Container{
                        .decoration = ui::BoxDecoration{.color = kit::mix(C::w(0.06), Qt::white, a), .radius = ui::BorderRadius::all(16)},
                        .padding = ui::Insets::symmetric(20, 16),
                        .child = ui::Row{.children = {ui::Expanded{.child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                                                        .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                                                        .children = {ui::keyed(QStringLiteral("title"), line(title, kit::t(24, {.color = kit::mix(Qt::white, dark, a), .w = 700}))),
                                                                                                     ui::SizedBox{.height = 6},
                                                                                                     ui::keyed(QStringLiteral("subtitle"), line(subtitle, kit::t(20, {.color = kit::mix(C::muted, C::valueOnLight, a), .w = 500})))}}},
                                                      ui::SizedBox{.width = 16},
                                                      KrvIcon{.name = QStringLiteral("trash"), .size = 28, .color = kit::mix(Qt::white, dark, a)}}}}};
            });
        };
        return Focusable{.key = key, .builder = face, .onTap = onTap, .revealAlignment = 0.5, .scrollOnFocus = true, .revealIfHidden = true, .revealMargin = 72};
    }
};

class HistoryPanelState final : public ui::State<HistoryPanel> {
public:
    ui::ViewPtr build(ui::BuildContext& context) override {
        AppSession& session = SessionScope::of(context);
        const AppPrefs& prefs = *session.prefs;
        // A snapshot for this build only. Handlers made from it must copy what they need, because
        // it ends with the call.
        const std::vector<WatchEntry> history = prefs.history();
        const QStringList recents = prefs.recentsLive();
        ui::Views col{ui::Text{.text = tr("fl_history"), .style = kit::t(40, {.height = 1.1, .w = 800})}, ui::SizedBox{.height = 16},
                      ui::Text{.text = tr("fl_history_panel"), .style = kit::t(22, {.color = C::secondary, .height = 1.3, .w = 500})},
                      ui::SizedBox{.height = 20}};
        ui::Views chips;
        // Each word is the filter's value and also the ending of a button key and a string key:
        // "movies" gives "history-filter-movies" and "fl_history_movies". A new filter needs that
        // string and a branch in the tests below.
        for (const char* f : {"all", "movies", "series", "live"}) {
            const QString value = QString::fromLatin1(f);
            // Only the "all" chip carries the panel's focus node, so remove() puts the focus there
            // whichever filter is chosen.
            chips.push_back(V2Button{.key = ui::Key(QStringLiteral("history-filter-") + value),
                                     .label = kit::tr(QStringLiteral("fl_history_") + value),
                                     .onTap = [this, value] { setState([&] { _filter = value; }); },
                                     .primary = _filter == value,
                                     .height = 52,
                                     .padding = 18,
                                     .fontSize = 22,
                                     .focusNode = value == QLatin1String("all") ? view().focusNode : nullptr});
        }
        col.push_back(ui::Wrap{.spacing = 10, .runSpacing = 10, .children = std::move(chips)});
        col.push_back(ui::SizedBox{.height = 16});
        // Looks at the full lists, not at the filtered rows. With only films remembered and the
        // "live" filter on, no row shows, yet the clear button works and would clear the films.
        const bool empty = history.empty() && recents.isEmpty();
        // The handler is empty while there is nothing to clear or a removal is running. Three
        // empty arguments mean "remove everything" to remove().
        col.push_back(V2Button{.key = ui::Key(QStringLiteral("history-clear")),
                               .label = tr("fl_history_clear"),
                               .icon = QStringLiteral("trash"),
                               .onTap = empty || _busy ? std::function<void()>() : [this] { startRemove({}, {}, {}); },
                               .height = 56,
                               .padding = 20,
                               .fontSize = 22});
        col.push_back(ui::SizedBox{.height = 20});
        ui::Views rows;
        for (const WatchEntry& e : history) {
            const bool movie = e.kind == QLatin1String("movie");
            // The filter is called "series" but the entries it admits are of kind "episode". An
            // entry of any other kind shows under "all" alone, and under "live" no entry passes.
            if (!(_filter == QLatin1String("all") || (_filter == QLatin1String("movies") && movie) ||
                  (_filter == QLatin1String("series") && e.kind == QLatin1String("episode"))))
                continue;
            const QString title = e.title.isEmpty() ? e.id : e.title;
            // The kind comes first and the entry's own subtitle follows if there is one; without
            // it the join adds no dot.
            QStringList sub{tr(movie ? "fl_history_movies" : "fl_history_series")};
            if (!e.subtitle.isEmpty()) sub << e.subtitle;
            // Kind and id together form the key, so a film and an episode with the same id stay
            // distinct rows. The handler takes a copy of the entry, which remove() later needs.
            rows.push_back(HistoryRow{.key = ui::Key(e.kind + QLatin1Char(':') + e.id),
                                      .title = title,
                                      .subtitle = sub.join(QStringLiteral(" · ")),
                                      .onTap = [this, e, title] { startRemove({}, e, title); }});
        }
        // Under "all" the channels come after all films and episodes; the two lists are not merged
        // by time.
        if (_filter == QLatin1String("all") || _filter == QLatin1String("live")) {
            auto build = session.liveBuild();
            for (const QString& id : recents) {
                // A channel that the live build does not hold, or any channel while there is no
                // build, is still listed under a title made from its id, and so can still be
                // removed.
                const LiveGroup* g = build ? build->group(id) : nullptr;
                const QString title = g ? g->name : tr("fl_history_channel", {{QStringLiteral("id"), id}});
                rows.push_back(HistoryRow{.key = ui::Key(QStringLiteral("live:") + id),
                                          .title = title,
                                          .subtitle = tr("fl_history_live"),
                                          .onTap = [this, id, title] { startRemove(id, {}, title); }});
            }
        }
        // Tests the filtered rows, so this message can also mean that only the chosen kind has
        // nothing.
        if (rows.empty()) {
            col.push_back(ui::Text{.key = ui::Key(QStringLiteral("history-empty")), .text = tr("fl_history_empty"), .style = kit::t(24, {.color = C::muted, .w = 500})});
        } else {
            col.push_back(ui::Column{.key = ui::Key(QStringLiteral("history-rows")),
                                     .mainAxisSize = ui::MainAxisSize::min,
                                     .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                     .children = std::move(rows)});
        }
        return ui::ScrollView{.key = ui::Key(QStringLiteral("history-scroll")),
                              .controller = &_scroll,
                              .padding = view().end,
                              .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                  .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                  .children = std::move(col)}};
    }

private:
    // The tap handlers run the removal detached; a failure reaches the error log.
    void startRemove(std::optional<QString> channel, std::optional<WatchEntry> entry, QString title) {
        async::start(remove(std::move(channel), std::move(entry), std::move(title)), QStringLiteral("history_remove"));
    }

    // At most one of channel and entry is meant to be set; neither means all, and a channel would
    // win over an entry. The arguments are values because the coroutine outlives the tap that
    // started it.
    QCoro::Task<void> remove(std::optional<QString> channel, std::optional<WatchEntry> entry, QString title) {
        // A tap made during a running removal ends here without a second question. Nothing
        // suspends between this test and the setting of the flag, so two calls cannot both get
        // past it.
        if (_busy) co_return;
        // The state, the session and the preferences are held across the waits, as the panel may
        // be closed while the question is open.
        auto alive = keepAlive();
        auto session = SessionScope::shared(context());
        auto prefs = session->prefs;
        // Noted before the question, to tell afterwards whether the answer still concerns the same
        // list.
        const QString scope = prefs->listScope;
        const bool all = !channel && !entry;
        setState([this] { _busy = true; });
        bool ok = true;
        try {
            using settings_screen::detail::ConfirmLook;
            const ConfirmLook look{.titleSize = 40, .textHeight = 1.4, .gap = 32, .textWeight = 500, .wrap = true};
            auto asked = all ? settings_screen::detail::confirm(context(), tr("fl_history_clear_title"), tr("fl_history_clear_text"),
                                                                tr("fl_history_clear"), QStringLiteral("trash"), look)
                             : settings_screen::detail::confirm(context(), tr("fl_history_remove_title"),
                                                                tr("fl_history_remove_text", {{QStringLiteral("title"), title}}),
                                                                tr("fl_history_remove"), QStringLiteral("trash"), look);
            const bool yes = co_await asked;
            // If the list was switched from A to B while the question stood open, the scopes
            // differ and a "yes" deletes nothing in B. Closing the panel has the same effect.
            if (yes && mounted() && prefs->listScope == scope) {
                if (all) {
                    auto write = prefs->clearPlaybackHistory();
                    ok = co_await write;
                } else if (channel) {
                    // This removal gives its result at once, while the two others are awaited.
                    ok = prefs->removeRecentLive(*channel);
                } else {
                    auto write = prefs->removeHistory(*entry);
                    ok = co_await write;
                }
                // A failed write is logged but not thrown, so the code after it still runs and the
                // listeners are notified either way.
                if (!ok) session->log.add(AppLog::programError, QStringLiteral("history write failed"), std::nullopt, QStringLiteral("history_panel"));
                session->notifyListeners();
                // A failed write is no update: the focus stays where the question left it.
                if (ok && mounted()) {
                    // The focus goes back to the first chip: the panel shows from its title,
                    // not from where the removed row had scrolled it.
                    if (_scroll.attached()) _scroll.jumpTo(0);
                    // The node is optional: without one the panel still scrolls up and shows the
                    // toast, but the focus is not moved.
                    if (view().focusNode) view().focusNode->requestFocus();
                    kit::showToast(context(), tr("fl_history_done"));
                }
            }
        } catch (...) {
            // The flag must fall before the error travels on, or this panel would refuse every
            // later removal. The rethrown error reaches the task that startRemove() began.
            if (mounted()) setState([this] { _busy = false; });
            throw;
        }
        // Also reached after a "no" or a failed write, so the clear button and the rows respond
        // again.
        if (mounted()) setState([this] { _busy = false; });
    }

    // One of the four words listed in build(); it starts at "all" for each new state.
    QString _filter = QStringLiteral("all");
    // True from the opening of the question until the write has ended. It is changed through
    // setState because the clear button depends on it.
    bool _busy = false;
    ui::ScrollController _scroll;
};

}  // namespace

std::unique_ptr<ui::StateBase> HistoryPanel::createState() const { return std::make_unique<HistoryPanelState>(); }
