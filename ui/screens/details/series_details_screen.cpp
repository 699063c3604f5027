#include "ui/screens/details/series_details_screen.h"

#include "core/catalog/titles.h"
#include "platform/async/async.h"
#include "platform/ui/media.h"
#include "platform/ui/paragraph.h"
#include "platform/ui/ui.h"
#include "ui/kit/face.h"
#include "ui/kit/focusable.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/loading_line.h"
#include "ui/kit/net_image.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/v2_art.h"
#include "ui/kit/v2_bar.h"
#include "ui/kit/v2_button.h"
#include "ui/screens/details/series_details_state.h"
#include "ui/shell/nav.h"
#include "ui/shell/session_scope.h"

#include <algorithm>

using namespace std::chrono_literals;
using namespace details::detail;

namespace series_details::detail {

double episodeRowOffset(int index) { return index < 4 ? 0 : (index - 3) * (kEpisodeWidth + kEpisodeGap); }

QString episodeLabel(const Season& season, const Episode& episode) {
    return QStringLiteral("T%1:E%2").arg(season.number).arg(episode.episodeNum);
}

std::optional<EpisodeMark> markOf(AppPrefs& prefs, const QString& seriesId, const QString& episodeId) {
    if (std::optional<EpisodeMark> mark = prefs.episodeMark(seriesId, episodeId)) return mark;
    if (std::optional<WatchEntry> entry = prefs.findHistory(QStringLiteral("episode"), episodeId))
        return EpisodeMark{.posMs = entry->posMs, .durMs = entry->durMs, .done = false};
    return std::nullopt;
}

std::optional<PlayRequest> requestFor(const std::shared_ptr<AppSession>& session, const SeriesItem& item,
                                      const SeriesInfo& info, int s, int e, bool ask, std::optional<qint64> startMs) {
    if (!session || !session->client) return std::nullopt;
    if (s < 0 || s >= int(info.seasons.size())) return std::nullopt;
    const Season& season = info.seasons[std::size_t(s)];
    if (e < 0 || e >= int(season.episodes.size())) return std::nullopt;
    const Episode& episode = season.episodes[std::size_t(e)];
    const std::optional<EpisodeMark> mark = markOf(*session->prefs, item.seriesId, episode.id);
    QStringList subtitle{episodeLabel(season, episode)};
    if (!episode.title.isEmpty()) subtitle << episode.title;
    const qint64 pos = startMs ? *startMs : (mark && mark->resumable() ? mark->posMs : 0);
    std::weak_ptr<AppSession> weak = session;
    return PlayRequest{.kind = QStringLiteral("episode"),
                       .id = episode.id,
                       .title = titles::splitYear(item.name).title,
                       .url = session->client->episodeUrl(episode.id, episode.containerExtension),
                       .subtitle = subtitle.join(QStringLiteral(" · ")),
                       .img = episode.movieImage.isEmpty() ? item.cover.toString() : episode.movieImage,
                       .posMs = pos,
                       .seriesId = item.seriesId,
                       .ask = ask,
                       // The info of this request, not the page's: the chain goes on after the
                       // page is gone, reading the preferences and the client when called.
                       .next = [weak, item, info, s, e]() -> std::optional<PlayRequest> {
                           std::vector<int> counts;
                           for (const Season& x : info.seasons) counts.push_back(int(x.episodes.size()));
                           const auto next = details::nextEpisodeAt(counts, s, e);
                           if (!next) return std::nullopt;
                           return requestFor(weak.lock(), item, info, next->second, next->first);
                       }};
}

namespace {

const QColor kCheckBlue = QColor::fromRgba(0xFF8FD3FF);

struct WatchedBadge {
    ui::Key key = ui::Key(QStringLiteral("episode-watched"));
    ui::ViewPtr build(ui::BuildContext&) const {
        return ui::Container{
            .decoration = ui::BoxDecoration{.color = QColor::fromRgbF(0, 0, 0, 0.78f), .radius = ui::BorderRadius::all(10)},
            .height = 40,
            .padding = ui::Insets{10, 0, 14, 0},
            .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                             .crossAxisAlignment = ui::CrossAxisAlignment::center,
                             .children = {KrvIcon{.name = QStringLiteral("check"), .size = 24, .color = kCheckBlue},
                                          ui::SizedBox{.width = 8},
                                          ui::Text{.text = kit::tr(QStringLiteral("watched")), .style = kit::t(20, {.w = 800})}}}};
    }
};

struct EpisodeCard {
    ui::Key key;
    int number = 0;
    QString title, meta, plot, image;
    std::optional<double> progress;
    bool watched = false;
    std::function<void()> onTap;

    ui::ViewPtr build(ui::BuildContext&) const {
        const EpisodeCard c = *this;
        return Focusable{
            .key = key,
            .builder = [c](ui::BuildContext&, bool h) -> ui::ViewPtr {
                ui::Views layers{ui::Positioned::fill(NetImage{.url = c.image,
                                                               .fallback = QString::number(c.number),
                                                               .fit = ui::BoxFit::cover,
                                                               .cacheWidth = 640,
                                                               .fallbackSize = 48})};
                if (c.progress)
                    layers.push_back(ui::Positioned{.left = 18, .right = 18, .bottom = 16, .height = 6,
                                                    .child = V2Bar{.value = *c.progress, .height = 6, .trackColor = C::w(0.3)}});
                if (c.watched) layers.push_back(ui::Positioned{.left = 14, .top = 14, .child = WatchedBadge{}});
                ui::Views column{V2Art{.child = ui::Stack{.fit = ui::StackFit::expand, .children = std::move(layers)},
                                       .focused = h, .radius = 16, .width = kEpisodeWidth, .height = 225},
                                 ui::SizedBox{.height = 18},
                                 ui::Text{.text = c.title, .style = kit::t(24, {.w = 700}), .maxLines = 1,
                                          .overflow = ui::TextOverflow::ellipsis, .softWrap = false}};
                if (!c.meta.isEmpty()) {
                    column.push_back(ui::SizedBox{.height = 8});
                    column.push_back(ui::Text{.text = c.meta, .style = kit::t(20, {.color = C::muted, .tabular = true}), .maxLines = 1});
                }
                if (!c.plot.isEmpty()) {
                    column.push_back(ui::SizedBox{.height = 12});
                    column.push_back(ui::Text{.text = c.plot, .style = kit::t(20, {.color = C::secondary, .w = 500}), .maxLines = 2,
                                              .overflow = ui::TextOverflow::ellipsis});
                }
                return ui::SizedBox{.width = kEpisodeWidth,
                                    .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                        .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                        .children = std::move(column)}};
            },
            .onTap = onTap,
            .revealAlignment = 0,
            .scrollOnFocus = true,
            .revealIfHidden = false,
            .revealMargin = 72};
    }
};

class EpisodeRowState final : public ui::State<EpisodeRow> {
public:
    std::unique_ptr<ui::ScrollController> _scroll;

    ui::ViewPtr build(ui::BuildContext&) override {
        if (!_scroll) _scroll = std::make_unique<ui::ScrollController>(episodeRowOffset(view().initialIndex));
        auto row = std::make_shared<EpisodeRow>(view());
        ui::ViewPtr list = ui::ListView{
            .axis = ui::Axis::horizontal,
            .itemCount = int(row->season.episodes.size()),
            .itemBuilder = [row](ui::BuildContext&, int i) -> ui::ViewPtr {
                const Episode& ep = row->season.episodes[std::size_t(i)];
                const std::optional<EpisodeMark> mark = row->markOf ? row->markOf(ep.id) : std::nullopt;
                const bool resumable = mark && mark->resumable();
                const QString name = ep.title.isEmpty() ? kit::tr(QStringLiteral("episode_n"), {{QStringLiteral("n"), ep.episodeNum}})
                                                        : ep.title;
                QStringList meta;
                if (const QString d = duration(ep.minutes); !d.isEmpty()) meta << d;
                if (resumable) meta << kit::tr(QStringLiteral("left_short"), {{QStringLiteral("t"), content::formatLeft(mark->durMs - mark->posMs)}});
                return EpisodeCard{.key = ui::Key(QStringLiteral("ep-") + ep.id),
                                   .number = ep.episodeNum,
                                   .title = QString::number(ep.episodeNum) + QStringLiteral(". ") + name,
                                   .meta = meta.join(QStringLiteral(" · ")),
                                   .plot = ep.plot,
                                   .image = ep.movieImage.isEmpty() ? row->fallbackImage : ep.movieImage,
                                   .progress = resumable ? std::optional<double>(mark->progress()) : std::nullopt,
                                   .watched = mark && mark->done,
                                   .onTap = [row, i] {
                                       if (row->onPlay) row->onPlay(i);
                                   }};
            },
            .itemExtent = kEpisodeWidth,
            .spacing = kEpisodeGap,
            .padding = ui::Insets{72, 10, 72, 0},
            .clip = false,
            .controller = _scroll.get()};
        return ui::SizedBox{.height = 383, .child = ui::FocusTraversalGroup{.debugLabel = QStringLiteral("episodes"), .child = list}};
    }
};

struct SeasonTab {
    ui::Key key;
    QString label;
    bool selected = false;
    ui::FocusNode* focusNode = nullptr;
    std::function<void()> onFocus;
    std::function<void()> onTap;

    ui::ViewPtr build(ui::BuildContext&) const {
        const QString text = label;
        const bool sel = selected;
        return Focusable{
            .key = key,
            .builder = [text, sel](ui::BuildContext&, bool h) {
                return kit::animatedFace(h, [text, sel](double a) -> ui::ViewPtr {
                    ui::BoxDecoration pill{.color = C::w(a), .radius = ui::BorderRadius::all(32)};
                    if (a > 0) pill.shadows.push_back(kit::liftShadow(a));
                    const QColor idle = sel ? QColor(Qt::white) : C::muted;
                    const QColor barColour = a > 0.5 ? C::bg : sel ? QColor(Qt::white) : QColor(Qt::transparent);
                    return ui::DecoratedBox{
                        .decoration = pill,
                        .child = ui::SizedBox{
                            .height = 64,
                            .child = ui::Padding{
                                .padding = ui::Insets::symmetric(22, 0),
                                .child = ui::Column{.mainAxisAlignment = ui::MainAxisAlignment::center,
                                                    .mainAxisSize = ui::MainAxisSize::max,
                                                    .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                                    .children = {ui::Text{.text = text,
                                                                          .style = kit::t(28, {.color = kit::mix(idle, C::bg, a), .height = 1.0,
                                                                                               .w = (sel || a > 0.5) ? 800 : 600}),
                                                                          .maxLines = 1, .softWrap = false},
                                                                 ui::SizedBox{.height = 10},
                                                                 ui::Container{.decoration = ui::BoxDecoration{.color = barColour, .radius = ui::BorderRadius::all(2)},
                                                                               .width = 40, .height = 4}}}}}};
                });
            },
            .onTap = onTap,
            .onFocus = onFocus,
            .focusNode = focusNode,
            .revealAlignment = 0,
            .scrollOnFocus = true,
            .revealIfHidden = false,
            .revealMargin = 72};
    }
};

}  // namespace

std::unique_ptr<ui::StateBase> EpisodeRow::createState() const { return std::make_unique<EpisodeRowState>(); }

void SeriesDetailsScreenState::onCreate() { async::start(_load(), QStringLiteral("series_details")); }

void SeriesDetailsScreenState::dispose() {
    if (_pre) _pre->cancel();
    watchNode.detach();
    watchNode.dispose();
    retryNode.detach();
    retryNode.dispose();
    if (_nav) _nav->dispose();
    for (auto& [i, node] : seasonNodes) {
        node->detach();
        node->dispose();
    }
}

QCoro::Task<void> SeriesDetailsScreenState::_load() {
    auto alive = keepAlive();
    auto session = SessionScope::shared(context());
    // Without an open list the series shows without seasons, and nothing is logged.
    Fetched<SeriesInfo> fetched{.info = SeriesInfo{}, .error = {}};
    if (session->client) {
        auto task = session->seriesInfo(view().item.seriesId);
        fetched = co_await task;
        // The log scrubs the text: a transport error can hold the request's address.
        if (!fetched.info)
            session->log.add(AppLog::loadError, QStringLiteral("seriesInfo: ") + fetched.error, std::nullopt,
                             QStringLiteral("series_info"));
    }
    if (!mounted()) co_return;
    if (!fetched.info) {
        setState([&] { failed = true; });
        afterFrameWhileMounted([this] {
            if (failed) retryNode.requestFocus();
        });
        co_return;
    }
    SeriesInfo loaded = std::move(*fetched.info);
    const std::optional<WatchEntry> entry = session->prefs->findSeries(view().item.seriesId);
    const std::optional<EpisodeAt> at = entry ? loaded.find(entry->id) : std::nullopt;
    setState([&] {
        info = std::move(loaded);
        season = at ? at->season : 0;
    });
    _syncPreload();
}

void SeriesDetailsScreenState::_retry() {
    setState([&] { failed = false; });
    afterFrameWhileMounted([this] { watchNode.requestFocus(); });
    async::start(_load(), QStringLiteral("series_details"));
}

std::optional<PlayRequest> SeriesDetailsScreenState::_request(int s, int e, bool ask, std::optional<qint64> startMs) {
    if (!info) return std::nullopt;
    return requestFor(SessionScope::shared(context()), view().item, *info, s, e, ask, startMs);
}

void SeriesDetailsScreenState::_playEpisode(int s, int e) {
    if (std::optional<PlayRequest> r = _request(s, e, true, 0)) async::start(nav::openPlayer(context(), std::move(*r)));
}

void SeriesDetailsScreenState::_syncPreload() {
    if (!buttonsFocused || !info || info->seasons.empty() || !mounted()) return;
    AppSession& session = SessionScope::read(context());
    const std::optional<WatchEntry> entry = session.prefs->findSeries(view().item.seriesId);
    const std::optional<EpisodeAt> at = entry ? info->find(entry->id) : std::nullopt;
    std::optional<PlayRequest> request;
    if (!at) {
        const Season& first = info->seasons.front();
        qint64 start = 0;
        if (!first.episodes.empty())
            if (auto mark = session.prefs->episodeMark(view().item.seriesId, first.episodes.front().id); mark && mark->resumable())
                start = mark->posMs;
        request = _request(0, 0, false, start);
    } else {
        request = _request(at->season, at->episode, false, entry->posMs);
    }
    if (request) _preload().focus(request->url, request->posMs);
}

void SeriesDetailsScreenState::_buttonsFocus(bool focused) {
    buttonsFocused = focused;
    if (focused)
        _syncPreload();
    else if (_pre)
        _pre->blur();
}

ui::FocusNode* SeriesDetailsScreenState::_seasonNode(int index) {
    auto& node = seasonNodes[index];
    if (!node) node = std::make_unique<ui::FocusNode>(QStringLiteral("temporada-") + QString::number(index));
    return node.get();
}

void SeriesDetailsScreenState::_selectSeason(int index) {
    if (season == index) return;
    setState([&] { season = index; });
}

LineNav& SeriesDetailsScreenState::_lineNav() {
    if (!_nav) _nav = std::make_unique<LineNav>(scroll);
    return *_nav;
}

VodPreload& SeriesDetailsScreenState::_preload() {
    if (!_pre) _pre = makePreload(*this, SessionScope::shared(context()));
    return *_pre;
}

ui::ViewPtr SeriesDetailsScreenState::_buttons(AppSession& session, const std::optional<WatchEntry>& entry,
                                               const std::optional<EpisodeAt>& at) {
    const QString id = view().item.seriesId;
    QString label = kit::tr(QStringLiteral("watch"));
    std::function<void()> onTap;
    if (at && entry) {
        const Season& s = info->seasons[std::size_t(at->season)];
        label = kit::tr(QStringLiteral("continue_ep"), {{QStringLiteral("ep"), episodeLabel(s, s.episodes[std::size_t(at->episode)])}});
        const EpisodeAt where = *at;
        const qint64 pos = entry->posMs;
        onTap = [this, where, pos] {
            if (auto r = _request(where.season, where.episode, false, pos)) async::start(nav::openPlayer(context(), std::move(*r)));
        };
    } else if (info && !info->seasons.empty() && !info->seasons.front().episodes.empty()) {
        const Season& s = info->seasons.front();
        label = kit::tr(QStringLiteral("watch_ep"), {{QStringLiteral("ep"), episodeLabel(s, s.episodes.front())}});
        onTap = [this] { _playEpisode(0, 0); };
    }
    const bool favourite = session.prefs->isFavorite(QStringLiteral("series"), id);
    ui::Views row{
        V2Button{.key = ui::Key(QStringLiteral("serie-assistir")),
                 .label = label,
                 .icon = QStringLiteral("play"),
                 .onTap = onTap,
                 .primary = true,
                 .busy = !info && !failed,
                 .height = 72,
                 .padding = 32,
                 .fontSize = 24,
                 .autofocus = true,
                 .focusNode = &watchNode},
        V2Button{.key = ui::Key(QStringLiteral("serie-lista")),
                 .label = kit::tr(favourite ? QStringLiteral("in_my_list") : QStringLiteral("my_list")),
                 .icon = favourite ? QStringLiteral("check") : QStringLiteral("plus"),
                 .onTap =
                     [this, id] {
                         auto s = SessionScope::shared(context());
                         s->prefs->toggleFavorite(QStringLiteral("series"), id);
                         s->notifyListeners();
                     },
                 .height = 72,
                 .padding = 32,
                 .fontSize = 24}};
    return buttonsRow(16, std::move(row), [this](bool has) { _buttonsFocus(has); });
}

ui::ViewPtr SeriesDetailsScreenState::_body(AppSession& session, const std::optional<EpisodeAt>& at) {
    LineNav& nav = _lineNav();
    auto indented = [](ui::ViewPtr child) { return ui::Padding{.padding = ui::Insets{72, 0, 72, 0}, .child = std::move(child)}; };
    if (failed) {
        ui::ViewPtr retry = V2Button{.key = ui::Key(QStringLiteral("serie-tentar")),
                                     .label = kit::tr(QStringLiteral("retry")),
                                     .icon = QStringLiteral("refresh"),
                                     .onTap = [this] { _retry(); },
                                     .height = 72,
                                     .padding = 32,
                                     .fontSize = 24,
                                     .focusNode = &retryNode};
        return nav.line(QStringLiteral("retry"),
                        indented(ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                            .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                            .children = {ui::Text{.text = kit::tr(QStringLiteral("fl_series_error")), .style = kit::t(28, {.w = 800})},
                                                         ui::SizedBox{.height = 8},
                                                         ui::Text{.text = kit::tr(QStringLiteral("fl_series_error_text")),
                                                                  .style = kit::t(24, {.color = C::muted, .height = 1.45, .w = 600})},
                                                         ui::SizedBox{.height = 24},
                                                         ui::Row{.mainAxisSize = ui::MainAxisSize::min, .children = {retry}}}}));
    }
    if (!info) return indented(ui::Align{.alignment = ui::Alignment::centerLeft(), .child = LoadingLine{.key = ui::Key(QStringLiteral("serie-carregando"))}});
    if (info->seasons.empty())
        return indented(ui::keyed(QStringLiteral("serie-sem-episodios"),
                                  ui::Text{.text = kit::tr(QStringLiteral("no_seasons")), .style = kit::t(26, {.color = C::muted})}));
    const int selected = std::clamp(season, 0, int(info->seasons.size()) - 1);
    ui::Views tabs;
    for (int i = 0; i < int(info->seasons.size()); ++i)
        tabs.push_back(SeasonTab{.key = ui::Key(QStringLiteral("temporada-") + QString::number(i)),
                                 .label = kit::tr(QStringLiteral("season_n"), {{QStringLiteral("n"), info->seasons[std::size_t(i)].number}}),
                                 .selected = i == selected,
                                 .focusNode = _seasonNode(i),
                                 .onFocus = [this, i] { _selectSeason(i); },
                                 .onTap = [this, i] { _selectSeason(i); }});
    ui::ViewPtr tabRow = ui::SizedBox{
        .height = 64,
        .child = ui::FocusTraversalGroup{.debugLabel = QStringLiteral("seasons"),
                                         .child = ui::ScrollView{.axis = ui::Axis::horizontal,
                                                                 .padding = ui::Insets{72, 0, 72, 0},
                                                                 .clip = false,
                                                                 .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min, .gap = 24, .children = std::move(tabs)}}}};
    const int initial = at && at->season == selected && !picked ? at->episode : 0;
    const QString seriesId = view().item.seriesId;
    AppPrefs* prefs = session.prefs.get();
    ui::ViewPtr episodes = EpisodeRow{.key = ui::Key(QStringLiteral("season-") + QString::number(selected)),
                                      .season = info->seasons[std::size_t(selected)],
                                      .fallbackImage = view().item.cover,
                                      .initialIndex = initial,
                                      .markOf = [prefs, seriesId](const QString& id) { return markOf(*prefs, seriesId, id); },
                                      .onPlay = [this, selected](int i) {
                                          picked = true;
                                          _playEpisode(selected, i);
                                      }};
    return ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                      .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                      .children = {nav.line(QStringLiteral("seasons"), tabRow, [this, selected] { return _seasonNode(selected); }),
                                   ui::SizedBox{.height = 12},
                                   nav.line(QStringLiteral("episodes"), episodes)}};
}

ui::ViewPtr SeriesDetailsScreenState::build(ui::BuildContext& context) {
    AppSession& session = SessionScope::of(context);
    const SeriesItem& item = view().item;
    const QSizeF page = ui::MediaScope::of(context).size;
    const bool tall = page.height() >= 1000;
    const TitleYear split = titles::splitYear(item.name);
    const VersionSplit version = titles::versionTags(split.title);
    const std::optional<WatchEntry> entry = session.prefs->findSeries(item.seriesId);
    const std::optional<EpisodeAt> at = entry && info ? info->find(entry->id) : std::nullopt;
    const QString backdrop = info && !info->backdropPath.isEmpty() ? info->backdropPath
                             : !item.backdropPath.isEmpty()        ? item.backdropPath.toString()
                                                                   : item.cover.toString();
    const QString plot = item.plot.isEmpty() && info ? info->plot : item.plot.toString();
    const ui::TextStyle titleStyle = kit::t(tall ? 88 : 68, {.height = 0.98, .spacing = -0.03, .w = 800});
    const bool longTitle = tall && titleLines(version.base, kit::t(88, {.height = 0.98, .spacing = -0.03, .w = 800}),
                                              std::min(page.width() - 144, 1320.0)) > 2;

    std::vector<SeriesItem> versions, similar;
    if (session.catalog) {
        related.update(session, QStringLiteral("series"), item, session.catalog->series, session.catalog->seriesCats, related::seriesFields);
        versions = related.versions;
        similar = related.similar;
    }
    const QString director = item.director.isEmpty() && info ? info->director : item.director.toString();
    const QString castText = item.cast.isEmpty() && info ? info->cast : item.cast.toString();
    std::optional<ui::ViewPtr> cast = castLine(context, director, castText);
    const bool seasonsShown = !failed && info && !info->seasons.empty();
    LineNav& nav = _lineNav();
    nav.lines = {QStringLiteral("buttons")};
    if (!versions.empty()) nav.lines.push_back(QStringLiteral("versions"));
    if (failed) nav.lines.push_back(QStringLiteral("retry"));
    if (seasonsShown) {
        nav.lines.push_back(QStringLiteral("seasons"));
        nav.lines.push_back(QStringLiteral("episodes"));
    }
    if (cast) nav.lines.push_back(QStringLiteral("cast"));
    if (!similar.empty()) nav.lines.push_back(QStringLiteral("similar"));

    QStringList metaParts{split.year};
    if (info && !info->seasons.empty())
        metaParts << (info->seasons.size() == 1 ? kit::tr(QStringLiteral("season_count_1"))
                                                : kit::tr(QStringLiteral("seasons_count"), {{QStringLiteral("n"), kit::formatCount(qint64(info->seasons.size()))}}));
    ui::Views head{ui::keyed(QStringLiteral("serie-titulo"),
                             ui::Text{.text = version.base, .style = titleStyle, .maxLines = 3, .overflow = ui::TextOverflow::ellipsis}),
                   ui::SizedBox{.height = 28},
                   ui::keyed(QStringLiteral("serie-meta"), MetaRow{.parts = metaParts, .age = QString(), .rating = item.rating, .tags = version.tags})};
    if (!plot.isEmpty()) {
        head.push_back(ui::SizedBox{.height = 24});
        head.push_back(ui::SizedBox{.width = 820,
                                    .child = ui::keyed(QStringLiteral("serie-sinopse"),
                                                       ui::Text{.text = plot,
                                                                .style = kit::t(26, {.color = C::secondary, .height = 1.5, .w = 500}),
                                                                .maxLines = longTitle ? 2 : 4,
                                                                .overflow = ui::TextOverflow::ellipsis})});
    }
    head.push_back(ui::SizedBox{.height = 36});
    head.push_back(nav.line(QStringLiteral("buttons"), _buttons(session, entry, at)));

    ui::Views header{headColumn(std::move(head))};
    if (!versions.empty()) {
        std::vector<VersionEntry> entries;
        for (const SeriesItem& v : versions)
            entries.push_back({v.seriesId, v.name, [this, v] { async::start(nav::openSeries(this->context(), v, true)); }});
        header.push_back(ui::SizedBox{.height = 18});
        header.push_back(nav.line(QStringLiteral("versions"), versionsLine(entries)));
    }
    const double minHeight = tall ? (longTitle ? 498.0 : 474.0) + (versions.empty() ? 0.0 : 86.0) : 0.0;
    ui::Views content{ui::keyed(QStringLiteral("serie-cabecalho"),
                                ui::ConstrainedBox{.constraints = {.minHeight = minHeight},
                                                   .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                                       .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                       .children = std::move(header)}}),
                      ui::SizedBox{.height = 32},
                      _body(session, at)};
    if (cast) {
        content.push_back(ui::SizedBox{.height = 26});
        content.push_back(nav.line(QStringLiteral("cast"), *cast));
    }
    if (!similar.empty()) {
        std::vector<SimilarItem> records;
        for (const SeriesItem& v : similar)
            records.push_back({v.seriesId, v.cover, v.name, [this, v] { async::start(nav::openSeries(this->context(), v)); }});
        content.push_back(ui::SizedBox{.height = cast ? 26.0 : 32.0});
        content.push_back(nav.line(QStringLiteral("similar"), SimilarRow{.items = std::move(records)}));
    }

    const double top = !tall ? 56 : longTitle ? 72 : 96;
    ui::ViewPtr keys = linePage(nav, scroll, ui::Insets{0, top, 0, 48}, std::move(content));
    const double backWidth = page.width() * 0.78, backHeight = backWidth * 844 / 1500;
    return ui::Stack{
        .fit = ui::StackFit::expand,
        .children = {
            ui::Positioned{.top = 0, .right = 0, .width = backWidth, .height = backHeight,
                           .child = ui::keyed(ui::Key(backdrop), NetImage{.url = backdrop, .fallback = QString(), .fit = ui::BoxFit::cover,
                                                                          .cacheWidth = 1600})},
            ui::Positioned{.left = 0, .top = 0, .right = 0, .height = backHeight,
                           .child = ui::DecoratedBox{.decoration = {.gradient = ui::LinearGradient{
                                                         .begin = ui::Alignment::centerLeft(),
                                                         .end = ui::Alignment::centerRight(),
                                                         .colors = {C::b(1), C::b(1), C::b(0.8), C::b(0.1)},
                                                         .stops = {0, 0.22, 0.42, 0.8}}}}},
            ui::Positioned{.left = 0, .top = backHeight * 0.45, .right = 0, .height = backHeight * 0.55 + 2,
                           .child = ui::DecoratedBox{.decoration = {.gradient = ui::LinearGradient{
                                                         .begin = ui::Alignment::topCenter(),
                                                         .end = ui::Alignment::bottomCenter(),
                                                         .colors = {C::b(0), C::b(1)}}}}},
            ui::Positioned::fill(keys)}};
}

}  // namespace series_details::detail

std::unique_ptr<ui::StateBase> SeriesDetailsScreen::createState() const {
    return std::make_unique<series_details::detail::SeriesDetailsScreenState>();
}
