// The provider requests of the screens, made with the open list's client. A task holds the
// client it started with, never the session: a list opened meanwhile leaves it on the old one.
#include "app/app_session.h"

QCoro::Task<GuideFetch> AppSession::guide(QString streamId, EpgRequest request) {
    // Each answer is read on the skew of the login at hand when it arrives.
    std::weak_ptr<AppSession> weak = weak_from_this();
    auto skew = [weak] {
        const std::shared_ptr<AppSession> s = weak.lock();
        return s && s->auth ? s->auth->clockSkew : 0;
    };
    return epg::fetchGuide(client, request, std::move(streamId), std::move(skew));
}

QCoro::Task<Fetched<MovieInfo>> AppSession::movieInfo(QString vodId) { return media_info::fetchMovie(client, std::move(vodId)); }

QCoro::Task<Fetched<SeriesInfo>> AppSession::seriesInfo(QString seriesId) {
    return media_info::fetchSeries(client, std::move(seriesId));
}
