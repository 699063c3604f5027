// From the films and series page into the details pages and the player page, over a real
// session with the sample peers on 127.0.0.1 and real playback: a poster opens the film's
// details, resting on Watch warms the stream, Watch hands the warm player to the player page
// and Back returns to the details with the focus on Watch; a series' poster opens its details,
// the second season's tab switches the episodes and an episode opens in the player.
#include "details_fixture.h"
#include "ui/screens/details/movie_details_state.h"
#include "ui/screens/details/series_details_state.h"
#include "ui/screens/player/player_screen.h"
#include "ui/screens/vod/vod_screen.h"

namespace {

using namespace details_testing;

class DetailsJourney : public DetailsFixture {
protected:
    // The films or series page with the focus moved into its grid's first poster.
    void openGrid(const QString& kind) {
        openOverHome([kind](ui::BuildContext& c) { return nav::openVod(c, kind); });
        ASSERT_TRUE(until([&] { return t->count(ui::Finder::byKey(ui::Key(QStringLiteral("vod-grid")))) > 0; }));
        key(ui::LogicalKey::arrowRight);
        ASSERT_TRUE(focusedKey().startsWith("['poster-")) << focusedKey().toStdString();
    }
    // Back on the player page: a ready page with its controls shown hides them first.
    bool leavePlayer() {
        for (int i = 0; i < 3; ++i) {
            key(ui::LogicalKey::escape);
            if (until([&] { return t->count(ui::Finder::byType<PlayerScreen>()) == 0; }, 1s)) return true;
        }
        return false;
    }
};

TEST_F(DetailsJourney, APosterOpensTheFilmWhoseWarmedStreamThePlayerTakesAndBackReturnsToWatch) {
    openGrid("movie");
    key(ui::LogicalKey::select);
    t->pump(300ms);
    auto* film = t->state<movie_details::detail::MovieDetailsScreenState>(ui::Finder::byType<MovieDetailsScreen>());
    ASSERT_NE(film, nullptr);
    ASSERT_TRUE(until([&] { return !film->loading; }));
    EXPECT_EQ(focusedKey(), "['filme-assistir']");
    const VodItem item = ui::propsOf<MovieDetailsScreen>(t->element(ui::Finder::byType<MovieDetailsScreen>())->view().get())->item;
    const QString url = session->client->movieUrl(item.streamId, "mp4");
    ASSERT_TRUE(until([&] { return VodWarm::current && VodWarm::current->url == url; }, 3s));
    t->press(ui::LogicalKey::select);
    ASSERT_TRUE(playerShown()) << "nothing was played";
    EXPECT_EQ(played()->url, url);
    EXPECT_EQ(VodWarm::current, nullptr) << "the player page took the warm player";
    ASSERT_TRUE(waitReal([&] {
        auto* p = t->state<player_screen::detail::PlayerScreenState>(ui::Finder::byType<PlayerScreen>());
        return p && p->_warmTaken;
    }));
    ASSERT_TRUE(leavePlayer());
    t->pump(300ms);
    EXPECT_EQ(focusedKey(), "['filme-assistir']");
}

TEST_F(DetailsJourney, ASeriesPosterOpensItsDetailsWhereTheSecondSeasonsEpisodePlays) {
    // A watched episode puts the series among the recent titles, the page's first selection.
    const SeriesItem& item = session->catalog->series.front();
    WatchEntry e{.kind = "episode", .id = QString::number(item.seriesId.toString().toLongLong() * 1000 + 101), .seriesId = item.seriesId,
                 .title = item.name, .posMs = 60'000, .durMs = 2'700'000};
    async::start(prefs->saveHistory(e));
    ASSERT_TRUE(drive([&] { return prefs->findSeries(item.seriesId).has_value(); }));
    openGrid("series");
    key(ui::LogicalKey::select);
    t->pump(300ms);
    auto* show = t->state<series_details::detail::SeriesDetailsScreenState>(ui::Finder::byType<SeriesDetailsScreen>());
    ASSERT_NE(show, nullptr);
    ASSERT_TRUE(until([&] { return show->info.has_value(); }));
    t->pump(50ms);
    key(ui::LogicalKey::arrowDown);
    key(ui::LogicalKey::arrowRight);
    EXPECT_EQ(show->season, 1);
    key(ui::LogicalKey::arrowDown);
    t->press(ui::LogicalKey::select);
    ASSERT_TRUE(playerShown()) << "nothing was played";
    EXPECT_TRUE(played()->subtitle.startsWith("T2:E1")) << played()->subtitle.toStdString();
    ASSERT_TRUE(leavePlayer());
    t->pump(300ms);
    EXPECT_TRUE(focusedKey().startsWith("['ep-")) << focusedKey().toStdString();
}

}  // namespace
