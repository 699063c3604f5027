#include "ui/screens/settings/settings_screen.h"

#include "app/app_session.h"
#include "core/panel/device.h"
#include "platform/async/async.h"
#include "platform/config/config.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/scroll_reveal.h"
#include "platform/ui/ui.h"
#include "ui/input/pin.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/date_text.h"
#include "ui/kit/krv_clock.h"
#include "ui/kit/krv_env.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/toast.h"
#include "ui/kit/v2_button.h"
#include "ui/screens/settings/history_panel.h"
#include "ui/screens/settings/settings_rows.h"
#include "ui/shell/session_scope.h"

#include <map>
#include <set>

using namespace std::chrono_literals;
using namespace settings_screen::detail;

namespace {

const QColor kLightRed = QColor::fromRgba(0xFFFF8A92);

QString tr(const char* key, const kit::TrArgs& args = {}) { return kit::tr(QString::fromLatin1(key), args); }
// The texts that quote the default parental PIN.
QString trPin(const char* key) { return tr(key, {{QStringLiteral("pin"), config::defaultParentalPin()}}); }

constexpr Item kAllItems[] = {Item::language, Item::parental, Item::hideLive, Item::hideMovies, Item::hideSeries, Item::live,
                              Item::video,    Item::history,  Item::refresh,  Item::lists,      Item::account};

QString hideKind(Item item) {
    return item == Item::hideLive ? QStringLiteral("live") : item == Item::hideMovies ? QStringLiteral("movie") : QStringLiteral("series");
}

QString updateStatusKey(UpdateCheckResult r) {
    switch (r) {
    case UpdateCheckResult::available: return QStringLiteral("fl_upd_found");
    case UpdateCheckResult::noOffer: return QStringLiteral("fl_upd_none");
    case UpdateCheckResult::failed: return QStringLiteral("fl_upd_check_failed");
    case UpdateCheckResult::unsupported: return QStringLiteral("fl_upd_unsupported");
    case UpdateCheckResult::disabled: return QStringLiteral("fl_upd_store_hint");
    case UpdateCheckResult::busy:
    case UpdateCheckResult::deferred: return QStringLiteral("fl_upd_check_busy");
    }
    return QStringLiteral("fl_upd_check_failed");
}

ui::ViewPtr gap(double h) { return ui::SizedBox{.height = h}; }

class SettingsScreenState final : public ui::State<SettingsScreen> {
public:
    SettingsScreenState() {
        for (Item item : kAllItems) _menuNodes[item] = std::make_unique<ui::FocusNode>(QStringLiteral("settings-") + itemName(item));
    }

    void dispose() override {
        for (auto& [item, node] : _menuNodes) node->dispose();
        _panelFirst.dispose();
    }

    ui::ViewPtr build(ui::BuildContext& context) override {
        SessionScope::of(context);
        TvKeys::modoControle();
        const double windowWidth = ui::MediaScope::of(context).size.width();
        ui::ViewPtr page = ui::LayoutBuilder{.builder = [this, windowWidth](ui::BuildContext& c, const ui::BoxConstraints& bc) {
            return frame(c, Layout::of(windowWidth, QSizeF(bc.maxWidth, bc.maxHeight)));
        }};
        return ui::PopGuard{.canPop = [this] { return onBack(); },
                            .child = ui::DecoratedBox{.decoration = ui::BoxDecoration{.color = C::bg}, .child = page}};
    }

private:
    ui::ViewPtr frame(ui::BuildContext& context, const Layout& l) {
        AppSession& session = SessionScope::read(context);
        _compact = l.compact;
        _panelInset = l.panelPadding;
        ui::Views header;
        if (l.compact && _inPanel) {
            header.push_back(V2Button{.key = ui::Key(QStringLiteral("settings-back")),
                                      .label = tr("fl_back"),
                                      .onTap = [this] { backToMenu(); },
                                      .padding = 20});
            header.push_back(ui::SizedBox{.width = 24});
        }
        header.push_back(ui::Text{.key = ui::Key(QStringLiteral("settings-title")),
                                  .text = tr("settings"),
                                  .style = kit::t(l.compact ? 40 : 56, {.height = 1.1, .w = 800})});
        header.push_back(ui::Spacer{});
        if (!l.compact) header.push_back(KrvClock{.timeSize = 34, .dateSize = 22, .stacked = false, .showDate = false});
        ui::Views layers{ui::Positioned{.left = l.margin, .top = 56, .right = l.margin, .child = ui::Row{.children = std::move(header)}}};
        if (!(l.compact && _inPanel)) {
            layers.push_back(ui::Positioned{.key = ui::Key(QStringLiteral("settings-menu")),
                                            .left = l.margin,
                                            .top = l.top,
                                            .bottom = 0,
                                            .width = l.menuWidth,
                                            .child = menu(session)});
        }
        if (!l.compact || _inPanel) {
            // Beside the menu the panel keeps the arrows to itself: only the menu changes the
            // selected item, so Up and Down stop at the panel's ends and Left past its edge goes
            // back to the selected row. Alone on a narrow page it is left upwards for the back
            // button. Its scroll views reach the box's bottom edge and end their content the
            // padding above it: what scrolls on is cut at the panel's edge, not in mid-air with
            // the box's empty padding under it.
            const ui::GroupEdge edge = l.compact ? ui::GroupEdge::leave : ui::GroupEdge::stop;
            ui::ViewPtr box = ui::Container{.decoration = ui::BoxDecoration{.color = C::surface, .radius = ui::BorderRadius::all(28)},
                                            .padding = ui::Insets{l.panelPadding, l.panelPadding, l.panelPadding, 0},
                                            .child = ui::FocusTraversalGroup{.edges = {.horizontal = edge, .vertical = edge},
                                                                             .child = panel(session)}};
            layers.push_back(ui::Positioned{.key = ui::Key(QStringLiteral("settings-panel")),
                                            .left = l.panelLeft,
                                            .top = l.top,
                                            .right = l.margin,
                                            .bottom = l.panelBottom,
                                            .child = ui::Focus{.canRequestFocus = false,
                                                               .skipTraversal = true,
                                                               .onKey = [this, compact = l.compact](ui::FocusNode&, const ui::KeyEvent& e) {
                                                                   return compact ? ui::KeyResult::ignored : panelKey(e);
                                                               },
                                                               .onFocusChange =
                                                                   [this](bool has) {
                                                                       if (has != _panelFocused && mounted()) setState([&] { _panelFocused = has; });
                                                                   },
                                                               .child = box}});
        }
        return ui::Stack{.children = std::move(layers)};
    }

    ui::ViewPtr menu(AppSession& session) {
        ui::Views rows;
        const AppPrefs& prefs = *session.prefs;
        for (Item item : visibleItems(session)) {
            QString icon, title, description, value;
            switch (item) {
            case Item::language:
                icon = "globe", title = tr("language"), description = tr("language_desc");
                value = tr(prefs.lang() == QLatin1String("en") ? "lang_en_short" : "lang_pt_short");
                break;
            case Item::parental: icon = "lock", title = tr("parental"), description = tr("parental_desc"), value = tr("pin_on"); break;
            case Item::hideLive:
            case Item::hideMovies:
            case Item::hideSeries:
                icon = "eye-off";
                title = tr(item == Item::hideLive ? "hide_live" : item == Item::hideMovies ? "hide_movies" : "hide_series");
                description = tr("hide_desc");
                value = hiddenLabel(session, hideKind(item));
                break;
            case Item::live: {
                icon = "broadcast", title = tr("live_settings"), description = tr("live_settings_desc");
                const StreamFormat f = prefs.streamFormat();
                value = tr(f == StreamFormat::hls ? "fmt_hls_short" : f == StreamFormat::ts ? "fmt_ts_short" : "fmt_auto_short");
                break;
            }
            case Item::video: break;
            case Item::history: icon = "list", title = tr("fl_history"), description = tr("fl_history_desc"); break;
            case Item::refresh: icon = "refresh", title = tr("refresh"), description = tr("refresh_desc"); break;
            case Item::lists:
                icon = "list", title = tr("fl_lists");
                description = session.currentList ? session.currentList->name : QString();
                break;
            case Item::account: icon = "user", title = tr("account"), description = tr("account_desc"); break;
            }
            rows.push_back(MenuRow{.key = ui::Key(QStringLiteral("settings-item-") + itemName(item)),
                                   .focusNode = _menuNodes[item].get(),
                                   .icon = icon,
                                   .title = title,
                                   .description = description,
                                   .value = value,
                                   .onFocus =
                                       [this, item] {
                                           if (_selected != item) setState([&] { _selected = item; });
                                       },
                                   .onTap = [this, item] { activateMenu(item); },
                                   .autofocus = item == _selected,
                                   .selected = item == _selected});
        }
        rows.push_back(gap(56));  // with the row gap: 60 after the last row
        return ui::FocusTraversalGroup{
            .child = ui::ScrollView{.controller = &_menuScroll,
                                    .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                        .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                        .gap = 4,
                                                        .children = std::move(rows)}}};
    }

    bool keyMode() { return TvKeys::modoControle().value() || KrvEnv::of(context()).tv; }

    // Left inside the panel moves among its controls; from its left edge it goes to the
    // selected menu row.
    ui::KeyResult panelKey(const ui::KeyEvent& e) {
        if ((!e.isDown() && !e.isRepeat()) || e.key != ui::LogicalKey::arrowLeft) return ui::KeyResult::ignored;
        if (!ui::focus::managerOf(context()).moveFocus(ui::TraversalDirection::left)) _menuNodes[_selected]->requestFocus();
        return ui::KeyResult::handled;
    }

    void activateMenu(Item item) {
        setState([&] {
            _selected = item;
            _inPanel = true;
        });
        if (!keyMode()) return;
        afterFrameWhileMounted([this, item] {
            if (_selected == item) enterPanel();
        });
    }

    void enterPanel() {
        if (_panelFirst.attached() && _panelFirst.canRequestFocus()) _panelFirst.requestFocus();
    }

    void focusSelectedRowAfterFrame() {
        afterFrameWhileMounted([this] { _menuNodes[_selected]->requestFocus(); });
    }

    void backToMenu() {
        setState([&] {
            _inPanel = false;
            _panelFocused = false;
        });
        focusSelectedRowAfterFrame();
    }

    // The page's back guard: true lets the page close.
    bool onBack() {
        if (!_panelFocused && !(_compact && _inPanel)) return true;
        if (_compact && _inPanel) {
            backToMenu();
            return false;
        }
        if (keyMode()) {
            _menuNodes[_selected]->requestFocus();
            return false;
        }
        return true;
    }

    // ---- panel pieces
    static ui::ViewPtr title(const QString& text) {
        return ui::Text{.key = ui::Key(QStringLiteral("panel-title")), .text = text, .style = kit::t(40, {.height = 1.15, .w = 800})};
    }
    static void text(ui::Views& col, const QString& text, double top = 20, const char* key = "panel-text") {
        col.push_back(gap(top));
        col.push_back(ui::Text{.key = ui::Key(QString::fromLatin1(key)), .text = text, .style = kit::t(24, {.color = C::secondary, .height = 1.5, .w = 500})});
    }
    ui::Insets panelEnd() const { return {0, 0, 0, _panelInset}; }
    ui::ViewPtr scrollCol(ui::Views children) const {
        return ui::ScrollView{.key = ui::Key(QStringLiteral("panel-scroll")),
                              .padding = panelEnd(),
                              .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                  .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                  .children = std::move(children)}};
    }
    static ui::ViewPtr stretched(ui::Views children, double gapBetween) {
        return ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                          .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                          .gap = gapBetween,
                          .children = std::move(children)};
    }

    ui::ViewPtr panel(AppSession& session) {
        switch (_selected) {
        case Item::language: return languagePanel(session);
        case Item::parental: return parentalPanel();
        case Item::hideLive:
        case Item::hideMovies:
        case Item::hideSeries: return hidePanel(session, hideKind(_selected));
        case Item::live: return livePanel(session);
        case Item::history: return HistoryPanel{.key = ui::Key(QStringLiteral("history-panel")), .focusNode = &_panelFirst, .end = panelEnd()};
        case Item::refresh: return refreshPanel(session);
        case Item::lists: return listsPanel(session);
        case Item::account: return accountPanel();
        case Item::video: break;
        }
        return ui::SizedBox{};
    }

    ui::ViewPtr languagePanel(AppSession& session) {
        ui::Views col{title(tr("language"))};
        text(col, tr("language_panel"));
        col.push_back(gap(44));
        const QString current = session.prefs->lang() == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("pt");
        ui::Views options;
        for (const char* code : {"pt", "en"}) {
            const QString c = QString::fromLatin1(code);
            auto shared = SessionScope::shared(context());
            options.push_back(Option{.key = ui::Key(QStringLiteral("lang-") + c),
                                     .label = tr(c == QLatin1String("pt") ? "lang_pt" : "lang_en"),
                                     .selected = current == c,
                                     .onTap =
                                         [shared, c] {
                                             shared->prefs->setLang(c);
                                             Strings::lang().setValue(c);
                                             shared->notifyListeners();
                                         },
                                     .focusNode = c == QLatin1String("pt") ? &_panelFirst : nullptr,
                                     .height = 88});
        }
        col.push_back(stretched(std::move(options), 12));
        return scrollCol(std::move(col));
    }

    ui::ViewPtr parentalPanel() {
        ui::Views col{title(tr("parental"))};
        text(col, trPin("parental_panel"));
        col.push_back(gap(40));
        col.push_back(ui::Text{.text = QStringLiteral("• • • •"), .style = kit::t(48, {.spacing = 0.1, .w = 800})});
        col.push_back(gap(40));
        col.push_back(ui::Wrap{.spacing = 16,
                               .runSpacing = 16,
                               .children = {V2Button{.key = ui::Key(QStringLiteral("change-pin")),
                                                     .label = tr("change_pin"),
                                                     .icon = QStringLiteral("lock"),
                                                     .onTap = [this] { async::start(changePin(), QStringLiteral("change_pin")); },
                                                     .focusNode = &_panelFirst},
                                            V2Button{.key = ui::Key(QStringLiteral("forgot-pin")),
                                                     .label = tr("forgot_pin"),
                                                     .onTap = [this] { async::start(forgotPin(), QStringLiteral("forgot_pin")); }}}});
        return scrollCol(std::move(col));
    }

    QCoro::Task<void> changePin() {
        auto alive = keepAlive();
        auto session = SessionScope::shared(context());
        auto prefs = session->prefs;
        const QString heading = tr("change_pin");
        auto first = pin::askPinStep(context(), heading, tr("current_pin") + QStringLiteral(" · ") + tr("change_pin_text"),
                                     [prefs](const QString& p) -> std::optional<QString> {
                                         if (prefs->checkParentalPin(p)) return std::nullopt;
                                         return tr("pin_wrong");
                                     });
        const std::optional<QString> current = co_await first;
        if (!current || !mounted()) co_return;
        auto second = pin::askPinStep(context(), heading, tr("new_pin"));
        const std::optional<QString> fresh = co_await second;
        if (!fresh || !mounted()) co_return;
        const QString wanted = *fresh;
        auto third = pin::askPinStep(context(), heading, tr("confirm_pin"), [wanted](const QString& p) -> std::optional<QString> {
            if (p == wanted) return std::nullopt;
            return tr("pin_mismatch");
        });
        const std::optional<QString> confirmed = co_await third;
        if (!confirmed || !mounted()) co_return;
        if (!prefs->setParentalPin(wanted)) {
            session->log.add(AppLog::programError, QStringLiteral("parental PIN write failed"), std::nullopt, QStringLiteral("settings"));
            co_return;
        }
        if (mounted()) kit::showToast(context(), tr("pin_saved"));
    }

    // Resets the lock to the configured default without asking for the current PIN: the user
    // who forgot it has nothing else to give.
    QCoro::Task<void> forgotPin() {
        auto alive = keepAlive();
        auto session = SessionScope::shared(context());
        auto asked = confirm(context(), tr("forgot_pin"), trPin("forgot_pin_ask"), trPin("forgot_pin_confirm"), std::nullopt);
        const bool yes = co_await asked;
        if (!yes) co_return;
        const bool written = session->prefs->setParentalPin(config::defaultParentalPin());
        session->adultUnlocked = false;
        if (!written) {
            session->log.add(AppLog::programError, QStringLiteral("parental PIN reset failed"), std::nullopt, QStringLiteral("settings"));
            co_return;
        }
        if (mounted()) kit::showToast(context(), trPin("pin_reset_done"));
    }

    ui::ViewPtr hidePanel(AppSession& session, const QString& kind) {
        ui::Views col{title(tr(kind == QLatin1String("live") ? "hide_live" : kind == QLatin1String("movie") ? "hide_movies" : "hide_series"))};
        text(col, tr("hide_panel"));
        col.push_back(gap(32));
        static const std::vector<Category> kNone;
        const Catalog* catalog = session.catalog.get();
        const std::vector<Category>& cats = !catalog                     ? kNone
                                            : kind == QLatin1String("live")  ? catalog->liveCats
                                            : kind == QLatin1String("movie") ? catalog->vodCats
                                                                             : catalog->seriesCats;
        if (cats.empty()) {
            col.push_back(ui::Text{.key = ui::Key(QStringLiteral("hide-empty")), .text = tr("empty_category"), .style = kit::t(24, {.color = C::muted, .w = 500})});
        } else {
            const QStringList stored = session.prefs->hiddenCategories(kind);
            auto hidden = std::make_shared<const std::set<QString>>(stored.begin(), stored.end());
            auto shared = SessionScope::shared(context());
            auto list = std::make_shared<std::vector<Category>>(cats);
            col.push_back(ui::Expanded{.child = ui::ListView{
                                           .key = ui::Key(QStringLiteral("hide-list")),
                                           .itemCount = int(list->size()),
                                           .itemBuilder =
                                               [this, hidden, shared, list, kind](ui::BuildContext&, int i) -> ui::ViewPtr {
                                                   const Category& c = (*list)[size_t(i)];
                                                   const QString id = c.categoryId;
                                                   return CheckRow{.key = ui::Key(QStringLiteral("hide-") + id),
                                                                   .label = c.categoryName,
                                                                   .checked = hidden->count(id) > 0,
                                                                   .onTap = [hidden, shared, list, kind, id] { toggleHidden(*shared, *list, *hidden, kind, id); },
                                                                   .focusNode = i == 0 ? &_panelFirst : nullptr};
                                               },
                                           .itemExtent = 72,
                                           .spacing = 4}});
        }
        return ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = std::move(col)};
    }

    // Stores the kind's hidden ids with one id flipped, in catalogue order and only of
    // categories the catalogue still has.
    static void toggleHidden(AppSession& session, const std::vector<Category>& cats, std::set<QString> hidden, const QString& kind,
                             const QString& id) {
        if (!hidden.erase(id)) hidden.insert(id);
        QStringList ids;
        for (const Category& c : cats)
            if (hidden.count(c.categoryId) && !ids.contains(c.categoryId)) ids << c.categoryId;
        session.prefs->setHiddenCategories(kind, ids);
        session.notifyListeners();
    }

    ui::ViewPtr livePanel(AppSession& session) {
        ui::Views col{title(tr("live_settings")), gap(32),
                      ui::Text{.text = tr("stream_format"), .style = kit::t(22, {.color = C::muted, .w = 700})}, gap(16)};
        auto shared = SessionScope::shared(context());
        const StreamFormat current = session.prefs->streamFormat();
        ui::Views options;
        const std::pair<StreamFormat, const char*> formats[] = {{StreamFormat::auto_, "fmt_auto"}, {StreamFormat::hls, "fmt_hls"}, {StreamFormat::ts, "fmt_ts"}};
        for (const auto& [format, label] : formats) {
            const StreamFormat f = format;
            options.push_back(Option{.key = ui::Key(QStringLiteral("format-") + name(f)),
                                     .label = tr(label),
                                     .selected = current == f,
                                     .onTap =
                                         [shared, f] {
                                             shared->prefs->setStreamFormat(f);
                                             shared->notifyListeners();
                                         },
                                     .onFocus =
                                         [this] {
                                             if (_groupingFocused) setState([&] { _groupingFocused = false; });
                                         },
                                     .focusNode = f == StreamFormat::auto_ ? &_panelFirst : nullptr,
                                     .height = 72});
        }
        col.push_back(stretched(std::move(options), 12));
        col.push_back(gap(14));
        col.push_back(Toggle{.key = ui::Key(QStringLiteral("grouping")),
                             .label = tr("group_qualities"),
                             .value = session.prefs->grouping(),
                             .onTap =
                                 [shared] {
                                     shared->prefs->setGrouping(!shared->prefs->grouping());
                                     shared->notifyListeners();
                                 },
                             .onFocus =
                                 [this] {
                                     if (!_groupingFocused) setState([&] { _groupingFocused = true; });
                                 }});
        text(col, tr(_groupingFocused ? "group_qualities_panel" : "stream_format_panel"), 24);
        return scrollCol(std::move(col));
    }

    ui::ViewPtr refreshPanel(AppSession& session) {
        ui::Views col{title(tr("refresh"))};
        text(col, tr("refresh_panel"));
        if (session.catalog && session.catalog->updatedAt) {
            col.push_back(gap(40));
            col.push_back(ui::Text{.key = ui::Key(QStringLiteral("refresh-updated-at")),
                                   .text = tr("list_updated_at", {{QStringLiteral("t"), DateText::time(*session.catalog->updatedAt)}}),
                                   .style = kit::t(26, {.color = C::secondary, .w = 700})});
        }
        col.push_back(gap(40));
        auto shared = SessionScope::shared(context());
        col.push_back(V2Button{.key = ui::Key(QStringLiteral("refresh-now")),
                               .label = tr("refresh"),
                               .icon = QStringLiteral("refresh"),
                               .onTap = [shared] { async::start(shared->refreshList(), QStringLiteral("refresh_list")); },
                               .primary = true,
                               .focusNode = &_panelFirst});
        return scrollCol(std::move(col));
    }

    ui::ViewPtr listsPanel(AppSession& session) {
        ui::Views options;
        const std::vector<PanelList> lists = session.panelData ? session.panelData->lists : std::vector<PanelList>{};
        const QString currentId = session.currentList ? session.currentList->id : QString();
        auto shared = SessionScope::shared(context());
        for (size_t i = 0; i < lists.size(); ++i) {
            const PanelList entry = lists[i];
            const QString label = entry.name.isEmpty() ? tr("fl_lists") + QLatin1Char(' ') + QString::number(i + 1) : entry.name;
            const bool current = session.currentList && entry.id == currentId;
            options.push_back(Option{.key = ui::Key(QStringLiteral("list-%1").arg(i + 1)),
                                     .label = label,
                                     .selected = current,
                                     .onTap =
                                         [shared, entry, current] {
                                             if (current) return;
                                             if (auto* nav = TvKeys::rootNavigator().currentState<ui::NavigatorState>()) nav->popUntilFirst();
                                             async::start(shared->changeList(entry), QStringLiteral("change_list"));
                                         },
                                     .focusNode = i == 0 ? &_panelFirst : nullptr,
                                     .height = 88});
        }
        return ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                          .children = {title(tr("fl_lists")), gap(40),
                                       ui::Expanded{.child = ui::ScrollView{.key = ui::Key(QStringLiteral("lists-scroll")), .padding = panelEnd(), .child = stretched(std::move(options), 12)}}}};
    }

    // ---- account
    static ui::ViewPtr fact(const char* key, const QString& label, const QString& value, double width = 340) {
        return ui::Container{.key = ui::Key(QString::fromLatin1(key)),
                             .width = width,
                             .padding = ui::Insets{0, 0, 16, 24},
                             .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                 .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                 .children = {ui::Text{.text = label, .style = kit::t(22, {.color = C::muted, .w = 500})}, gap(14),
                                                              ui::keyed(QStringLiteral("value"),
                                                                        ui::Text{.text = value, .style = kit::t(28, {.height = 1.1, .tabular = true, .w = 800})})}}};
    }

    ui::ViewPtr accountPanel() {
        return ui::LayoutBuilder{.key = ui::Key(QStringLiteral("account-panel")), .builder = [this](ui::BuildContext& c, const ui::BoxConstraints& bc) {
                                     AppSession& s = SessionScope::read(c);
                                     ui::ViewPtr head = accountHead(s, bc.maxWidth);
                                     ui::ViewPtr body = accountBody(s);
                                     if (bc.maxHeight >= 420)
                                         return ui::ViewPtr(ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                       .children = {head, ui::Expanded{.child = ui::ScrollView{.key = ui::Key(QStringLiteral("account-body-scroll")), .padding = panelEnd(), .child = body}}}});
                                     return ui::ViewPtr(ui::ScrollView{.key = ui::Key(QStringLiteral("account-scroll")),
                                                                       .padding = panelEnd(),
                                                                       .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                                                           .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                                           .children = {head, body}}});
                                 }};
    }

    ui::ViewPtr accountHead(const AppSession& s, double innerWidth) {
        ui::Views col{title(tr("account"))};
        if (s.loginSource == LoginSource::partner && !s.partnerName.isEmpty()) {
            col.push_back(gap(8));
            col.push_back(ui::RichText{.key = ui::Key(QStringLiteral("account-partner")),
                                       .spans = {ui::TextSpan{.text = tr("account_partner") + QStringLiteral(": "), .style = {}},
                                                 ui::TextSpan{.text = s.partnerName, .style = ui::TextStyle{.weight = 800, .color = QColor(Qt::white)}}},
                                       .style = kit::t(24, {.color = C::secondary, .w = 500})});
        }
        col.push_back(gap(24));
        const double w = innerWidth >= 560 ? innerWidth / 2 : innerWidth;
        const QString missing = tr("fl_account_missing");
        col.push_back(ui::Wrap{.children = {fact("account-mac", tr("mac_address"), s.macAddress.isEmpty() ? missing : DeviceIdentity::display(s.macAddress), w),
                                            fact("account-key", tr("device_key"), s.deviceKey.isEmpty() ? missing : s.deviceKey, w)}});
        return ui::Column{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::start, .children = std::move(col)};
    }

    ui::ViewPtr accountBody(AppSession& s) {
        ui::Views col{fact("account-version", tr("app_version"), versionText(s)),
                      V2Button{.key = ui::Key(QStringLiteral("account-copy")), .label = tr("fl_account_copy"), .onTap = [this] { copy(); }, .focusNode = &_panelFirst},
                      gap(20)};
        if (s.autoUpdateOn()) {
            col.push_back(V2Button{.key = ui::Key(QStringLiteral("account-check")),
                                   .label = tr("fl_upd_check"),
                                   .icon = QStringLiteral("refresh"),
                                   .onTap = [this] { async::start(checkUpdate(), QStringLiteral("update_check")); },
                                   .busy = _checking});
            col.push_back(gap(16));
            col.push_back(ui::Padding{.key = ui::Key(QStringLiteral("account-update-status")),
                                      .child = ui::Text{.key = _statusKey,
                                                        .text = kit::tr(_updateStatus.isEmpty() ? QStringLiteral("fl_upd_check_hint") : _updateStatus),
                                                        .style = kit::t(22, {.color = C::secondary, .height = 1.35, .w = 500})}});
        }
        col.push_back(gap(28));
        if (s.loginSource == LoginSource::partner) {
            col.push_back(V2Button{.key = ui::Key(QStringLiteral("account-logout")),
                                   .label = tr("logout"),
                                   .icon = QStringLiteral("logout"),
                                   .onTap = [this] { async::start(logout(), QStringLiteral("partner_logout")); },
                                   .busy = _loggingOut});
        } else if (s.canRemoveList()) {
            col.push_back(V2Button{.key = ui::Key(QStringLiteral("account-remove")),
                                   .label = tr("remove_list"),
                                   .icon = QStringLiteral("trash"),
                                   .onTap = [this] { async::start(removeList(), QStringLiteral("remove_list")); },
                                   .busy = _removing});
        }
        if (!_message.isEmpty()) {
            col.push_back(gap(20));
            col.push_back(ui::Text{.key = ui::Key(QStringLiteral("account-message")), .text = _message, .style = kit::t(22, {.color = kLightRed, .w = 700})});
        }
        col.push_back(gap(28));
        col.push_back(ui::Container{.decoration = ui::BoxDecoration{.color = C::w(0.08)}, .height = 2});
        col.push_back(gap(28));
        col.push_back(ui::Row{.children = {KrvIcon{.name = QStringLiteral("info"), .size = 28, .color = C::accentLight}, ui::SizedBox{.width = 14},
                                           ui::Expanded{.child = ui::Text{.text = tr("account_help"), .style = kit::t(22, {.color = C::secondary, .w = 500})}}}});
        col.push_back(gap(14));
        col.push_back(ui::Text{.text = tr("tmdb_credit"), .style = kit::t(20, {.color = C::secondary, .w = 500})});
        return ui::Column{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::start, .children = std::move(col)};
    }

    void copy() {
        ui::clipboard::setText(copyText(SessionScope::read(context())));
        if (mounted()) kit::showToast(context(), tr("fl_account_copied"));
    }

    QCoro::Task<void> checkUpdate() {
        auto alive = keepAlive();
        auto session = SessionScope::shared(context());
        setState([&] {
            _checking = true;
            _updateStatus.clear();
        });
        auto check = session->checkUpdate(true);
        const UpdateCheckResult result = co_await check;
        if (!mounted()) co_return;
        setState([&] {
            _checking = false;
            _updateStatus = updateStatusKey(result);
        });
        afterFrameWhileMounted([this] {
            ui::Element* e = _statusKey.currentElement();
            if (e && e->renderBox()) ui::scroll::ensureVisible(*e->renderBox(), 1.0, 200ms);
        });
    }

    QCoro::Task<void> logout() {
        auto alive = keepAlive();
        auto session = SessionScope::shared(context());
        auto asked = confirm(context(), tr("logout_title"), tr("logout_text"), tr("logout"), QStringLiteral("logout"));
        if (!co_await asked || !mounted()) co_return;
        setState([&] {
            _loggingOut = true;
            _message.clear();
        });
        auto call = session->logoutPartner();
        const std::optional<QString> error = co_await call;
        if (!mounted()) co_return;
        setState([&] {
            _loggingOut = false;
            _message = error ? kit::tr(*error) : QString();
        });
    }

    QCoro::Task<void> removeList() {
        auto alive = keepAlive();
        auto session = SessionScope::shared(context());
        auto asked = confirm(context(), tr("remove_title"), tr("remove_text"), tr("remove_confirm"), QStringLiteral("trash"));
        if (!co_await asked || !mounted()) co_return;
        setState([&] {
            _removing = true;
            _message.clear();
        });
        auto call = session->removeList();
        const std::optional<QString> error = co_await call;
        if (!mounted()) co_return;
        setState([&] {
            _removing = false;
            _message = error ? kit::tr(*error) : QString();
        });
        if (error && !session->canRemoveList()) focusSelectedRowAfterFrame();
    }

    Item _selected = Item::language;
    std::map<Item, std::unique_ptr<ui::FocusNode>> _menuNodes;
    ui::FocusNode _panelFirst{QStringLiteral("panel-first")};
    bool _loggingOut = false;
    bool _removing = false;
    QString _message;
    bool _groupingFocused = false;
    bool _inPanel = false;
    bool _checking = false;
    ui::ScrollController _menuScroll;
    QString _updateStatus;
    ui::GlobalKey _statusKey;
    bool _panelFocused = false;
    bool _compact = false;  // of the last layout
    double _panelInset = 0;  // the panel's padding, of the last layout
};

}  // namespace

std::unique_ptr<ui::StateBase> SettingsScreen::createState() const { return std::make_unique<SettingsScreenState>(); }

namespace settings_screen::detail {

QString itemName(Item item) {
    switch (item) {
    case Item::language: return QStringLiteral("language");
    case Item::parental: return QStringLiteral("parental");
    case Item::hideLive: return QStringLiteral("hideLive");
    case Item::hideMovies: return QStringLiteral("hideMovies");
    case Item::hideSeries: return QStringLiteral("hideSeries");
    case Item::live: return QStringLiteral("live");
    case Item::video: return QStringLiteral("video");
    case Item::history: return QStringLiteral("history");
    case Item::refresh: return QStringLiteral("refresh");
    case Item::lists: return QStringLiteral("lists");
    case Item::account: return QStringLiteral("account");
    }
    return {};
}

std::vector<Item> visibleItems(const AppSession& session) {
    const bool lists = session.panelData && session.panelData->lists.size() >= 2;
    std::vector<Item> items;
    for (Item item : kAllItems)
        if (item != Item::video && (item != Item::lists || lists)) items.push_back(item);
    return items;
}

Layout Layout::of(double windowWidth, QSizeF available) {
    Layout l;
    l.compact = windowWidth < 1200;
    l.tall = available.height() >= 1000;
    l.margin = l.compact ? 32 : 72;
    l.menuWidth = l.compact ? available.width() - 64 : std::clamp(0.44 * available.width(), 640.0, 848.0);
    l.top = l.tall ? 176 : 140;
    l.panelLeft = l.compact ? l.margin : l.menuWidth + 144;
    l.panelBottom = l.compact ? 32 : l.tall ? 180 : 40;
    l.panelPadding = l.compact ? 32 : 56;
    return l;
}

QString hiddenLabel(const AppSession& session, const QString& kind) {
    const qsizetype n = session.prefs->hiddenCategories(kind).size();
    if (n == 0) return tr("hidden_none");
    if (n == 1) return tr("hidden_count_1");
    return tr("hidden_count", {{QStringLiteral("n"), kit::formatCount(n)}});
}

QString platformLabel(const QString& appType) {
    static const std::map<QString, QString> labels = {
        {"windows", "Windows"}, {"androidtv", "Android TV"}, {"firetv", "Fire TV"}, {"ios", "iOS"},        {"macos", "macOS"},
        {"linux", "Linux"},     {"web", "Web"},              {"vega", "Vega OS"},   {"vidaa", "VIDAA"},    {"whaletv", "Whale OS"},
        {"titan", "Titan OS"},  {"samsung", "Samsung"},      {"lg", "LG"}};
    const auto it = labels.find(appType);
    return it == labels.end() ? QStringLiteral("Android") : it->second;
}

QString versionText(const AppSession& session) {
    return config::programVersion() + QStringLiteral(" · ") +
           platformLabel(device::appTypeFor(false, session.platform.isFireTv, false, session.platform.isTv));
}

QString copyText(const AppSession& session) {
    return tr("mac_address") + QStringLiteral(": ") + DeviceIdentity::display(session.macAddress) + QLatin1Char('\n') + tr("device_key") +
           QStringLiteral(": ") + session.deviceKey;
}

}  // namespace settings_screen::detail
