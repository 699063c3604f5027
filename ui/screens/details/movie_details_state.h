#pragma once
// The film details page's state, reachable by tests.
#include "app/app_session.h"
#include "core/catalog/media_info.h"
#include "platform/ui/scroll_controller.h"
#include "platform/ui/state.h"
#include "ui/player/vod_preload.h"
#include "ui/screens/details/details.h"
#include "ui/screens/details/movie_details_screen.h"

#include <memory>
#include <qcoro/qcorotask.h>

namespace movie_details::detail {

class MovieDetailsScreenState final : public ui::State<MovieDetailsScreen> {
public:
    MovieInfo info;
    bool loading = true;
    ui::ScrollController scroll;
    std::unique_ptr<details::detail::LineNav> _nav;
    details::detail::Related<VodItem> related;
    std::unique_ptr<VodPreload> _pre;
    bool buttonsFocused = false;

    void onCreate() override;
    void dispose() override;
    ui::ViewPtr build(ui::BuildContext& context) override;

    QCoro::Task<void> _load();
    void _play(qint64 posMs);
    void _syncPreload();
    void _buttonsFocus(bool focused);
    void _toggleFavourite();
    details::detail::LineNav& _lineNav();
    VodPreload& _preload();
    // The film's history entry when its position is at least 1 ms.
    std::optional<WatchEntry> _entry(AppSession& session) const;
    QString _url(const XtreamClient& client) const;
    ui::ViewPtr _buttons(AppSession& session);
};

}  // namespace movie_details::detail
