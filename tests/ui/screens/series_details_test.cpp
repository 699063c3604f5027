// The series details page over a real session with the sample provider on 127.0.0.1 (two
// seasons of three episodes per series): the load with its busy main button, the season of the
// last watched episode with Continue, the next-episode chain, the failed load with its log line
// and retry, the episode marks, and the focus moving line by line through the tabs and the row.
#include "details_fixture.h"
#include "ui/screens/details/series_details_state.h"

namespace {

using namespace details_testing;
using series_details::detail::SeriesDetailsScreenState;

TEST(SeriesRules, TheNextEpisodeGoesOnInTheSeasonThenToTheNextSeasonWithEpisodes) {
    struct Case {
        std::vector<int> counts;
        int s, e;
        std::optional<std::pair<int, int>> next;  // (episode, season)
    };
    const std::vector<Case> cases = {
        {{3, 3}, 0, 0, std::pair{1, 0}}, {{3, 3}, 0, 2, std::pair{0, 1}}, {{3, 0, 2}, 0, 2, std::pair{0, 2}},
        {{3, 3}, 1, 2, std::nullopt},    {{3}, -1, 0, std::nullopt},      {{3}, 1, 0, std::nullopt},
        {{3, 0}, 0, 2, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(details::nextEpisodeAt(c.counts, c.s, c.e), c.next) << c.s << "/" << c.e;
}

TEST(SeriesRules, TheRowStartsWithTheResumeEpisodeAsTheFourthCard) {
    const std::vector<std::pair<int, double>> cases = {{0, 0}, {3, 0}, {4, 432}, {6, 3 * 432}};
    for (auto [index, offset] : cases) EXPECT_EQ(series_details::detail::episodeRowOffset(index), offset) << index;
}

class SeriesDetails : public DetailsFixture {
protected:
    void openSeries(const SeriesItem& item) {
        openOverHome([item](ui::BuildContext& c) { return nav::openSeries(c, item); });
    }
    SeriesDetailsScreenState* st() { return t->state<SeriesDetailsScreenState>(ui::Finder::byType<SeriesDetailsScreen>()); }
    bool loaded() {
        const bool ok = until([&] { return st() && (st()->info || st()->failed); });
        t->pump(50ms);
        return ok;
    }
    const SeriesItem& series() const { return session->catalog->series.front(); }
};

TEST_F(SeriesDetails, TheMainButtonIsBusyUntilTheSeasonsArriveThenWatchesTheFirstEpisode) {
    provider->setFault("get_series_info", sample_provider::parseFault("delay:3000"));
    openSeries(series());
    ASSERT_NE(st(), nullptr);
    EXPECT_EQ(focusedKey(), "['serie-assistir']");
    EXPECT_EQ(text("serie-assistir"), "Watch");
    EXPECT_GE(count("serie-carregando"), 1);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(count("serie-carregando"), 0);
    EXPECT_EQ(text("serie-assistir"), "Watch T1:E1");
    EXPECT_TRUE(text("serie-meta").contains("2 seasons")) << text("serie-meta").toStdString();
    EXPECT_TRUE(text("temporada-0").contains("Season 1"));
    EXPECT_TRUE(text("temporada-1").contains("Season 2"));
    EXPECT_GE(count("season-0"), 1);
    // The first episode starts at 0 with the resume question.
    t->press(ui::LogicalKey::select);
    ASSERT_TRUE(playerShown()) << "nothing was played";
    const Episode& first = st()->info->seasons[0].episodes[0];
    EXPECT_EQ(played()->kind, "episode");
    EXPECT_EQ(played()->id, first.id);
    EXPECT_EQ(played()->url, session->client->episodeUrl(first.id, first.containerExtension));
    EXPECT_EQ(played()->subtitle, "T1:E1 · " + first.title);
    EXPECT_EQ(played()->seriesId, series().seriesId);
    EXPECT_EQ(played()->posMs, 0);
    EXPECT_TRUE(played()->ask);
    // The chain: the next episodes of the season, then the next season, then none.
    std::optional<PlayRequest> next = played()->next();
    QStringList ids;
    while (next) {
        ids << next->id;
        EXPECT_FALSE(next->ask);
        next = next->next();
    }
    QStringList expected;
    for (const Season& s : st()->info->seasons)
        for (const Episode& e : s.episodes) expected << e.id;
    expected.removeFirst();
    EXPECT_EQ(ids, expected);
}

TEST_F(SeriesDetails, TheLastWatchedEpisodeSelectsItsSeasonAndContinuesWithoutAQuestion) {
    const SeriesItem item = series();
    // The third episode of season 2 (ids: series * 1000 + season * 100 + episode).
    const QString episodeId = QString::number(item.seriesId.toString().toLongLong() * 1000 + 203);
    WatchEntry e{.kind = "episode", .id = episodeId, .seriesId = item.seriesId, .title = item.name, .posMs = 600'000, .durMs = 2'800'000};
    async::start(prefs->saveHistory(e));
    ASSERT_TRUE(drive([&] { return prefs->findSeries(item.seriesId).has_value(); }));
    openSeries(item);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(st()->season, 1);
    EXPECT_EQ(text("serie-assistir"), "Continue T2:E3");
    EXPECT_GE(count("season-1"), 1);
    // The card shows the history's progress and the time left.
    EXPECT_TRUE(text("ep-" + episodeId).contains("left")) << text("ep-" + episodeId).toStdString();
    t->press(ui::LogicalKey::select);
    ASSERT_TRUE(playerShown()) << "nothing was played";
    EXPECT_EQ(played()->id, episodeId);
    EXPECT_EQ(played()->posMs, 600'000);
    EXPECT_FALSE(played()->ask);
    EXPECT_FALSE(played()->next().has_value());  // the last episode of the last season
}

TEST_F(SeriesDetails, AFailedLoadIsLoggedAndTheRetryButtonTakesTheFocusUntilTheRetryLoads) {
    // The provider answers one error, or it is gone (its port refuses) until it comes back on
    // the same port before the retry.
    const struct {
        const char* name;
        std::function<void()> fail, heal;
        QString logged;  // the log line, or its start
    } cases[] = {
        {"HTTP 500", [&] { provider->setFault("get_series_info", sample_provider::parseFault("500x1")); }, [] {},
         QStringLiteral("seriesInfo: HTTP 500")},
        {"provider gone", [&] { provider->stop(); }, [&] { ASSERT_TRUE(provider->start()); }, QStringLiteral("seriesInfo: ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = log.events().size();
        c.fail();
        openSeries(series());
        ASSERT_TRUE(loaded());
        ASSERT_TRUE(st()->failed);
        t->pump(50ms);
        EXPECT_EQ(focusedKey(), "['serie-tentar']");
        EXPECT_TRUE(text("serie-tentar").contains("Try again"));
        EXPECT_EQ(text("serie-assistir"), "Watch");
        bool line = false;
        for (std::size_t i = before; i < log.events().size(); ++i) {
            const AppLogEvent& ev = log.events()[i];
            line |= ev.where == "series_info" && ev.kind == AppLog::loadError && ev.msg.startsWith(c.logged);
        }
        EXPECT_TRUE(line) << "no load error logged";
        c.heal();
        key(ui::LogicalKey::select);
        EXPECT_EQ(focusedKey(), "['serie-assistir']");
        ASSERT_TRUE(until([&] { return st()->info.has_value(); }));
        t->pump(50ms);
        EXPECT_FALSE(st()->failed);
        EXPECT_EQ(text("serie-assistir"), "Watch T1:E1");
    }
}

TEST_F(SeriesDetails, MarksShowAsWatchedBadgesAndProgressBars) {
    const SeriesItem item = series();
    const QString done = QString::number(item.seriesId.toString().toLongLong() * 1000 + 101);
    const QString half = QString::number(item.seriesId.toString().toLongLong() * 1000 + 102);
    async::start(prefs->saveEpisodeMark(item.seriesId, done, true, 2'700'000, 2'700'000));
    async::start(prefs->saveEpisodeMark(item.seriesId, half, false, 2'700'000, 900'000));
    ASSERT_TRUE(drive([&] { return prefs->episodeMark(item.seriesId, half).has_value(); }));
    openSeries(item);
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(text("ep-" + done).contains("Watched"));
    EXPECT_FALSE(text("ep-" + done).contains("left"));
    EXPECT_FALSE(text("ep-" + half).contains("Watched"));
    EXPECT_TRUE(text("ep-" + half).contains("30 min left")) << text("ep-" + half).toStdString();
}

TEST_F(SeriesDetails, DownLandsOnTheSelectedSeasonAndMovingAlongTheTabsSwitchesTheEpisodes) {
    openSeries(series());
    ASSERT_TRUE(loaded());
    key(ui::LogicalKey::arrowDown);
    EXPECT_EQ(focusedKey(), "['temporada-0']");
    key(ui::LogicalKey::arrowRight);
    EXPECT_EQ(focusedKey(), "['temporada-1']");
    EXPECT_EQ(st()->season, 1);
    t->pump(50ms);
    EXPECT_GE(count("season-1"), 1);
    EXPECT_EQ(count("season-0"), 0);
    key(ui::LogicalKey::arrowRight);  // the end of the line: nothing moves
    EXPECT_EQ(focusedKey(), "['temporada-1']");
    // Down into the row, along it, up and down again: the card left is the card found again.
    key(ui::LogicalKey::arrowDown);
    const QString firstCard = focusedKey();
    EXPECT_TRUE(firstCard.startsWith("['ep-")) << firstCard.toStdString();
    key(ui::LogicalKey::arrowRight);
    const QString secondCard = focusedKey();
    EXPECT_NE(secondCard, firstCard);
    key(ui::LogicalKey::arrowUp);
    EXPECT_EQ(focusedKey(), "['temporada-1']");
    key(ui::LogicalKey::arrowDown);
    EXPECT_EQ(focusedKey(), secondCard);
    // Up to the buttons: the page scrolls back to its top.
    key(ui::LogicalKey::arrowUp);
    key(ui::LogicalKey::arrowUp);
    EXPECT_EQ(focusedKey(), "['serie-assistir']");
    t->pump(400ms);
    EXPECT_EQ(st()->scroll.offset(), 0);
    key(ui::LogicalKey::arrowUp);  // the first line: handled, nothing moves
    EXPECT_EQ(focusedKey(), "['serie-assistir']");
    // An episode started from the row asks whether to resume.
    key(ui::LogicalKey::arrowDown);
    key(ui::LogicalKey::arrowDown);
    t->press(ui::LogicalKey::select);
    ASSERT_TRUE(playerShown()) << "nothing was played";
    EXPECT_TRUE(played()->ask);
    EXPECT_TRUE(st()->picked);
}

}  // namespace

namespace {

TEST_F(SeriesDetails, TheEpisodeOfTheMainButtonIsWarmedAtItsStoredMark) {
    const SeriesItem item = series();
    const QString firstId = QString::number(item.seriesId.toString().toLongLong() * 1000 + 101);
    async::start(prefs->saveEpisodeMark(item.seriesId, firstId, false, 2'700'000, 600'000));
    ASSERT_TRUE(drive([&] { return prefs->episodeMark(item.seriesId, firstId).has_value(); }));
    openSeries(item);
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(st()->buttonsFocused);
    const Episode& first = st()->info->seasons[0].episodes[0];
    const QString url = session->client->episodeUrl(first.id, first.containerExtension);
    ASSERT_TRUE(until([&] { return VodWarm::current != nullptr; }, 3s));
    EXPECT_EQ(VodWarm::current->url, url);
    EXPECT_EQ(VodWarm::current->startMs, 600'000);
    EXPECT_EQ(st()->_pre->lastKey, "600000@" + url);
    // Down to the seasons: the focus leaves the buttons and the warm-up lingers for 15 s.
    key(ui::LogicalKey::arrowDown);
    EXPECT_FALSE(st()->buttonsFocused);
    t->pump(14s);
    EXPECT_TRUE(st()->_pre->lastKey.has_value());
    ASSERT_TRUE(until([&] { return !st()->_pre->lastKey.has_value(); }, 3s));
}

}  // namespace
