#include "ui/screens/details/movie_details_screen.h"

#include "core/catalog/media_info.h"
#include "core/catalog/titles.h"
#include "platform/async/async.h"
#include "platform/ui/media.h"
#include "platform/ui/ui.h"
#include "ui/kit/date_text.h"
#include "ui/kit/fill_switcher.h"
#include "ui/kit/net_image.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/v2_bar.h"
#include "ui/kit/v2_button.h"
#include "ui/kit/v2_spinner.h"
#include "ui/player/vod_preload.h"
#include "ui/screens/details/details.h"
#include "ui/screens/details/movie_details_state.h"
#include "ui/shell/nav.h"
#include "ui/shell/session_scope.h"

using namespace std::chrono_literals;
using namespace details::detail;

namespace movie_details::detail {

void MovieDetailsScreenState::onCreate() { async::start(_load(), QStringLiteral("movie_details")); }

void MovieDetailsScreenState::dispose() {
    if (_pre) _pre->cancel();
    if (_nav) _nav->dispose();
}

QCoro::Task<void> MovieDetailsScreenState::_load() {
    auto alive = keepAlive();
    auto task = SessionScope::read(context()).movieInfo(view().item.streamId);
    Fetched<MovieInfo> fetched = co_await task;
    if (!mounted()) co_return;
    setState([&] {
        // Any failure leaves the catalogue's data.
        info = fetched.info.value_or(MovieInfo{});
        loading = false;
    });
    _syncPreload();
}

LineNav& MovieDetailsScreenState::_lineNav() {
    if (!_nav) _nav = std::make_unique<LineNav>(scroll);
    return *_nav;
}

VodPreload& MovieDetailsScreenState::_preload() {
    if (!_pre) _pre = makePreload(*this, SessionScope::shared(context()));
    return *_pre;
}

std::optional<WatchEntry> MovieDetailsScreenState::_entry(AppSession& session) const {
    std::optional<WatchEntry> entry = session.prefs->findHistory(QStringLiteral("movie"), view().item.streamId);
    if (entry && entry->posMs < 1) entry.reset();
    return entry;
}

QString MovieDetailsScreenState::_url(const XtreamClient& client) const {
    const QString ext = info.containerExtension.isEmpty() ? view().item.containerExtension.toString() : info.containerExtension;
    return client.movieUrl(view().item.streamId, ext);
}

void MovieDetailsScreenState::_play(qint64 posMs) {
    AppSession& session = SessionScope::read(context());
    if (!session.client) return;
    const VodItem& item = view().item;
    const TitleYear split = titles::splitYear(item.name);
    PlayRequest request{.kind = QStringLiteral("movie"),
                        .id = item.streamId,
                        .title = split.title,
                        .url = _url(*session.client),
                        .subtitle = split.year,
                        .img = item.streamIcon,
                        .posMs = posMs,
                        .seriesId = QString(),
                        .ask = false,
                        .next = {}};
    async::start(nav::openPlayer(context(), std::move(request)));
}

void MovieDetailsScreenState::_syncPreload() {
    if (!buttonsFocused || loading || !mounted()) return;
    AppSession& session = SessionScope::read(context());
    if (!session.client) return;
    const std::optional<WatchEntry> entry = _entry(session);
    _preload().focus(_url(*session.client), entry ? entry->posMs : 0);
}

void MovieDetailsScreenState::_buttonsFocus(bool focused) {
    buttonsFocused = focused;
    if (focused)
        _syncPreload();
    else if (_pre)
        _pre->blur();
}

void MovieDetailsScreenState::_toggleFavourite() {
    auto session = SessionScope::shared(context());
    session->prefs->toggleFavorite(QStringLiteral("movie"), view().item.streamId);
    session->notifyListeners();
}

ui::ViewPtr MovieDetailsScreenState::_buttons(AppSession& session) {
    const std::optional<WatchEntry> entry = _entry(session);
    const bool favourite = session.prefs->isFavorite(QStringLiteral("movie"), view().item.streamId);
    const qint64 resumeAt = entry ? entry->posMs : 0;
    ui::ViewPtr play = V2Button{.key = ui::Key(QStringLiteral("filme-assistir")),
                                .label = kit::tr(entry ? QStringLiteral("continue_at") : QStringLiteral("watch")),
                                .icon = QStringLiteral("play"),
                                .value = entry ? std::optional<QString>(DateText::duration(std::chrono::milliseconds(entry->posMs)))
                                               : std::nullopt,
                                .onTap = [this, resumeAt] { _play(resumeAt); },
                                .primary = true,
                                .autofocus = true};
    if (entry && entry->durMs > 0) {
        // The bar takes the width of the button: the stack is as wide as its column.
        play = ui::Stack{.children = {ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                 .children = {play, ui::SizedBox{.height = 20}}},
                                      ui::Positioned{.left = 0, .right = 0, .bottom = 0, .height = 6,
                                                     .child = ui::keyed(QStringLiteral("filme-progresso"),
                                                                        V2Bar{.value = entry->progress(), .height = 6, .trackColor = C::w(0.2)})}}};
    }
    ui::Views row{play};
    if (entry)
        row.push_back(V2Button{.key = ui::Key(QStringLiteral("filme-inicio")),
                               .label = kit::tr(QStringLiteral("from_start")),
                               .icon = QStringLiteral("restart"),
                               .onTap = [this] { _play(0); }});
    row.push_back(V2Button{.key = ui::Key(QStringLiteral("filme-lista")),
                           .label = kit::tr(favourite ? QStringLiteral("in_my_list") : QStringLiteral("my_list")),
                           .icon = favourite ? QStringLiteral("check") : QStringLiteral("plus"),
                           .onTap = [this] { _toggleFavourite(); }});
    if (loading)
        row.push_back(ui::Padding{.padding = ui::Insets{8, 20, 0, 0},
                                  .child = ui::keyed(QStringLiteral("filme-carregando"),
                                                     V2Spinner{.size = 36, .stroke = 4, .color = C::accent})});
    return buttonsRow(18, std::move(row), [this](bool has) { _buttonsFocus(has); });
}

ui::ViewPtr MovieDetailsScreenState::build(ui::BuildContext& context) {
    AppSession& session = SessionScope::of(context);
    const VodItem& item = view().item;
    const QSizeF page = ui::MediaScope::of(context).size;
    const bool tall = page.height() >= 1000;
    const TitleYear split = titles::splitYear(item.name);
    const VersionSplit version = titles::versionTags(split.title);
    const QString backdrop = info.backdropPath.isEmpty() ? item.streamIcon.toString() : info.backdropPath;

    std::vector<VodItem> versions, similar;
    if (session.catalog) {
        related.update(session, QStringLiteral("movie"), item, session.catalog->vod, session.catalog->vodCats, related::movieFields);
        versions = related.versions;
        similar = related.similar;
    }
    LineNav& nav = _lineNav();
    std::optional<ui::ViewPtr> cast = castLine(context, info.director.isEmpty() ? item.director.toString() : info.director,
                                               info.cast.isEmpty() ? item.cast.toString() : info.cast);
    nav.lines = {QStringLiteral("buttons")};
    if (!versions.empty()) nav.lines.push_back(QStringLiteral("versions"));
    if (cast) nav.lines.push_back(QStringLiteral("cast"));
    if (!similar.empty()) nav.lines.push_back(QStringLiteral("similar"));

    const double titleSize = tall ? 96 : 72;
    ui::Views head{
        ui::keyed(QStringLiteral("filme-titulo"),
                  ui::Text{.text = version.base,
                           .style = kit::t(titleSize, {.height = 0.98, .spacing = -0.03, .w = 800}),
                           .maxLines = 3,
                           .overflow = ui::TextOverflow::ellipsis}),
        ui::SizedBox{.height = tall ? 34.0 : 24.0},
        ui::keyed(QStringLiteral("filme-meta"),
                  MetaRow{.parts = {split.year.isEmpty() ? info.year : split.year, duration(info.minutes)},
                          .age = info.age,
                          .rating = item.rating,
                          .tags = version.tags})};
    if (!info.genre.isEmpty()) {
        head.push_back(ui::SizedBox{.height = 18});
        head.push_back(ui::keyed(QStringLiteral("filme-generos"), ui::Text{.text = info.genre, .style = kit::t(24, {.height = 1.3})}));
    }
    if (!info.plot.isEmpty()) {
        head.push_back(ui::SizedBox{.height = 30});
        head.push_back(ui::SizedBox{.width = 800,
                                    .child = ui::keyed(QStringLiteral("filme-sinopse"),
                                                       ui::Text{.text = info.plot,
                                                                .style = kit::t(26, {.color = C::secondary, .height = 1.5, .w = 500}),
                                                                .maxLines = 3,
                                                                .overflow = ui::TextOverflow::ellipsis})});
    }
    head.push_back(ui::SizedBox{.height = 48});
    head.push_back(nav.line(QStringLiteral("buttons"), _buttons(session)));

    ui::Views content{headColumn(std::move(head))};
    if (!versions.empty()) {
        std::vector<VersionEntry> entries;
        for (const VodItem& v : versions)
            entries.push_back({v.streamId, v.name, [this, v] { async::start(nav::openMovie(this->context(), v, true)); }});
        content.push_back(ui::SizedBox{.height = 34});
        content.push_back(nav.line(QStringLiteral("versions"), versionsLine(entries)));
    }
    if (cast) {
        content.push_back(ui::SizedBox{.height = versions.empty() ? 34.0 : 20.0});
        content.push_back(nav.line(QStringLiteral("cast"), *cast));
    }
    if (!similar.empty()) {
        std::vector<SimilarItem> records;
        for (const VodItem& v : similar)
            records.push_back({v.streamId, v.streamIcon, v.name, [this, v] { async::start(nav::openMovie(this->context(), v)); }});
        content.push_back(ui::SizedBox{.height = (!versions.empty() || cast) ? 26.0 : 40.0});
        content.push_back(nav.line(QStringLiteral("similar"), SimilarRow{.items = std::move(records)}));
    }

    ui::ViewPtr keys = linePage(nav, scroll, ui::Insets{0, tall ? 96.0 : 72.0, 0, 72}, std::move(content));
    const QColor clear = C::b(0);
    return ui::Stack{
        .fit = ui::StackFit::expand,
        .children = {
            ui::Positioned::fill(FillSwitcher{.key = ui::Key(QStringLiteral("filme-fundo")),
                                              .child = ui::keyed(ui::Key(backdrop),
                                                                 NetImage{.url = backdrop, .fallback = QString(), .fit = ui::BoxFit::cover,
                                                                          .cacheWidth = 1600}),
                                              .duration = 300ms}),
            ui::Positioned::fill(ui::DecoratedBox{.decoration = {.gradient = ui::LinearGradient{
                                                      .begin = ui::Alignment::centerLeft(),
                                                      .end = ui::Alignment::centerRight(),
                                                      .colors = {C::b(1), C::b(0.94), C::b(0.55), C::b(0.05)},
                                                      .stops = {0, 0.3, 0.58, 0.85}}}}),
            ui::Positioned{.left = 0, .top = page.height() * 0.59, .right = 0, .bottom = 0,
                           .child = ui::DecoratedBox{.decoration = {.gradient = ui::LinearGradient{
                                                         .begin = ui::Alignment::topCenter(),
                                                         .end = ui::Alignment::bottomCenter(),
                                                         .colors = {clear, C::b(0.9)}}}}},
            ui::Positioned::fill(keys)}};
}

}  // namespace movie_details::detail

std::unique_ptr<ui::StateBase> MovieDetailsScreen::createState() const {
    return std::make_unique<movie_details::detail::MovieDetailsScreenState>();
}
