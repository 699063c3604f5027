#pragma once
// The series details page's state and its episode rows, reachable by tests.
#include "app/app_session.h"
#include "core/catalog/media_info.h"
#include "core/catalog/next_up.h"
#include "platform/ui/focus_node.h"
#include "platform/ui/scroll_controller.h"
#include "platform/ui/state.h"
#include "ui/player/play_request.h"
#include "ui/player/vod_preload.h"
#include "ui/screens/details/details.h"
#include "ui/screens/details/series_details_screen.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace series_details::detail {

inline constexpr double kEpisodeWidth = 400, kEpisodeGap = 32;

// The horizontal offset that shows the episode at index as the fourth card.
double episodeRowOffset(int index);
// "T2:E5".
QString episodeLabel(const Season& season, const Episode& episode);
// The saved mark of an episode, else one made from its history entry.
std::optional<EpisodeMark> markOf(AppPrefs& prefs, const QString& seriesId, const QString& episodeId);
// The play request of episode e of season s, or none when out of range or without a client.
// Its next function builds the following episode's request from the same info when called.
std::optional<PlayRequest> requestFor(const std::shared_ptr<AppSession>& session, const SeriesItem& item,
                                      const SeriesInfo& info, int s, int e, bool ask = false,
                                      std::optional<qint64> startMs = std::nullopt);

// The episodes of one season in a horizontal row.
struct EpisodeRow {
    ui::Key key;
    Season season;
    QString fallbackImage;
    int initialIndex = 0;
    std::function<std::optional<EpisodeMark>(const QString&)> markOf;
    std::function<void(int)> onPlay;
    std::unique_ptr<ui::StateBase> createState() const;
};

class SeriesDetailsScreenState final : public ui::State<SeriesDetailsScreen> {
public:
    std::optional<SeriesInfo> info;
    int season = 0;
    bool picked = false;
    bool failed = false;
    ui::FocusNode watchNode{QStringLiteral("serie-assistir")};
    ui::FocusNode retryNode{QStringLiteral("serie-tentar")};
    std::unique_ptr<VodPreload> _pre;
    bool buttonsFocused = false;
    ui::ScrollController scroll;
    std::unique_ptr<details::detail::LineNav> _nav;
    details::detail::Related<SeriesItem> related;
    std::map<int, std::unique_ptr<ui::FocusNode>> seasonNodes;

    void onCreate() override;
    void dispose() override;
    ui::ViewPtr build(ui::BuildContext& context) override;

    QCoro::Task<void> _load();
    void _retry();
    std::optional<PlayRequest> _request(int s, int e, bool ask = false, std::optional<qint64> startMs = std::nullopt);
    void _playEpisode(int s, int e);
    void _syncPreload();
    void _buttonsFocus(bool focused);
    ui::FocusNode* _seasonNode(int index);
    void _selectSeason(int index);
    details::detail::LineNav& _lineNav();
    VodPreload& _preload();

private:
    ui::ViewPtr _buttons(AppSession& session, const std::optional<WatchEntry>& entry, const std::optional<EpisodeAt>& at);
    ui::ViewPtr _body(AppSession& session, const std::optional<EpisodeAt>& at);
};

}  // namespace series_details::detail
