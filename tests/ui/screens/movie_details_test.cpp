// The film details page over a real session with the sample provider on 127.0.0.1: the
// provider's details replacing the catalogue's data, a failed answer leaving it, playing and
// resuming through the player page, the favourite toggle and the warm-up of the stream after
// 1.5 s of focus on the buttons.
#include "details_fixture.h"
#include "support/image_difference.h"
#include "ui/screens/details/movie_details_state.h"
#include "ui/screens/search/search_screen.h"

namespace {

using namespace details_testing;
using movie_details::detail::MovieDetailsScreenState;

class MovieDetails : public DetailsFixture {
protected:
    void openFilm(const VodItem& film) {
        openOverHome([film](ui::BuildContext& c) { return nav::openMovie(c, film); });
    }
    MovieDetailsScreenState* st() { return t->state<MovieDetailsScreenState>(ui::Finder::byType<MovieDetailsScreen>()); }
    bool loaded() {
        return until([&] { return st() && !st()->loading; });
    }
    // A film whose details answer has a plot (even id, not a multiple of 5).
    VodItem film() const {
        for (const VodItem& v : session->catalog->vod) {
            const int n = v.streamId.toString().toInt();
            if (n % 2 == 0 && n % 5 != 0) return v;
        }
        return session->catalog->vod.front();
    }
};

TEST_F(MovieDetails, TheProvidersDetailsReplaceTheCatalogueDataAndTheSpinnerGoes) {
    const VodItem v = film();
    provider->setFault("get_vod_info", sample_provider::parseFault("delay:3000"));
    openFilm(v);
    ASSERT_NE(st(), nullptr);
    EXPECT_EQ(count("filme-carregando"), 1);
    EXPECT_EQ(focusedKey(), "['filme-assistir']");
    ASSERT_TRUE(loaded());
    t->pump(50ms);
    EXPECT_EQ(count("filme-carregando"), 0);
    EXPECT_EQ(st()->info.minutes, 105);
    EXPECT_TRUE(text("filme-meta").contains("1h 45min")) << text("filme-meta").toStdString();
    EXPECT_TRUE(text("filme-meta").contains("12")) << text("filme-meta").toStdString();
    EXPECT_EQ(count("filme-generos"), 1);
    EXPECT_TRUE(text("filme-sinopse").startsWith("The plot of film")) << text("filme-sinopse").toStdString();
    EXPECT_EQ(text("filme-titulo"), titles::versionTags(titles::splitYear(v.name).title).base);
    // The cast line holds the director first, marked as such.
    EXPECT_TRUE(text("detalhes-elenco").contains("Director " + v.streamId)) << text("detalhes-elenco").toStdString();
    EXPECT_TRUE(text("detalhes-elenco").contains("Director|")) << text("detalhes-elenco").toStdString();
    EXPECT_EQ(provider->requests("get_vod_info"), 1);
}

TEST_F(MovieDetails, AFailedOrWrongAnswerLeavesTheCatalogueDataAndLogsNothing) {
    for (const char* fault : {"500", "notjson", "wrongtype"}) {
        provider->setFault("get_vod_info", sample_provider::parseFault(fault));
        const std::size_t logged = log.events().size();
        openFilm(film());
        ASSERT_TRUE(loaded()) << fault;
        EXPECT_EQ(st()->info, MovieInfo{}) << fault;
        EXPECT_EQ(count("filme-carregando"), 0) << fault;
        EXPECT_EQ(count("filme-sinopse"), 0) << fault;
        EXPECT_EQ(log.events().size(), logged) << fault;
        t.reset();
    }
}

TEST_F(MovieDetails, WatchStartsAtZeroAndContinueAtTheSavedPointWithFromTheStartBeside) {
    const VodItem v = film();
    // Without history: Watch, no From the start.
    openFilm(v);
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(text("filme-assistir").contains("Watch"));
    EXPECT_EQ(count("filme-inicio"), 0);
    EXPECT_EQ(count("filme-progresso"), 0);
    t->press(ui::LogicalKey::select);
    ASSERT_TRUE(playerShown()) << "nothing was played";
    EXPECT_EQ(played()->kind, "movie");
    EXPECT_EQ(played()->id, v.streamId);
    EXPECT_EQ(played()->url, session->client->movieUrl(v.streamId, "mp4"));
    EXPECT_EQ(played()->posMs, 0);
    EXPECT_EQ(played()->title, titles::splitYear(v.name).title);
    EXPECT_EQ(played()->subtitle, titles::splitYear(v.name).year);
    EXPECT_FALSE(played()->ask);
    t.reset();

    // A saved point: Continue with its time, the bar and From the start.
    WatchEntry e{.kind = "movie", .id = v.streamId, .title = v.name, .posMs = 30 * 60'000, .durMs = 120 * 60'000};
    async::start(prefs->saveHistory(e));
    ASSERT_TRUE(drive([&] { return prefs->findHistory("movie", v.streamId).has_value(); }));
    openFilm(v);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(text("filme-assistir"), "Continue|30 min");
    EXPECT_GE(count("filme-inicio"), 1);
    ASSERT_GE(count("filme-progresso"), 1);
    // The bar is exactly as wide as the button.
    const QRectF button = t->rect(ui::Finder::byKey(ui::Key(QStringLiteral("filme-assistir"))));
    const QRectF bar = t->rect(ui::Finder::byKey(ui::Key(QStringLiteral("filme-progresso"))));
    EXPECT_NEAR(bar.width(), button.width(), 0.5);
    EXPECT_NEAR(bar.top() - button.bottom(), 14 * button.height() / 76, 0.5);
    t->press(ui::LogicalKey::select);
    ASSERT_TRUE(playerShown()) << "nothing was played";
    EXPECT_EQ(played()->posMs, 30 * 60'000);
}

TEST_F(MovieDetails, MyListTogglesTheFavouriteAndItsLabel) {
    const VodItem v = film();
    openFilm(v);
    ASSERT_TRUE(loaded());
    t->press(ui::LogicalKey::arrowRight);
    t->pump(50ms);
    EXPECT_EQ(focusedKey(), "['filme-lista']");
    EXPECT_EQ(text("filme-lista"), "My list");
    t->press(ui::LogicalKey::select);
    t->pump(50ms);
    EXPECT_TRUE(prefs->isFavorite("movie", v.streamId));
    EXPECT_EQ(text("filme-lista"), "In my list");
    t->press(ui::LogicalKey::select);
    t->pump(50ms);
    EXPECT_FALSE(prefs->isFavorite("movie", v.streamId));
    EXPECT_EQ(text("filme-lista"), "My list");
}

TEST_F(MovieDetails, TheStreamIsWarmedAfterFocusOnTheButtonsAndDroppedWhenThePageCloses) {
    const VodItem v = film();
    openFilm(v);
    ASSERT_TRUE(loaded());
    const QString url = session->client->movieUrl(v.streamId, "mp4");
    t->pump(1000ms);
    EXPECT_EQ(VodWarm::current, nullptr);
    EXPECT_FALSE(st()->_pre->lastKey.has_value());
    ASSERT_TRUE(until([&] { return VodWarm::current != nullptr; }, 2s));
    EXPECT_EQ(VodWarm::current->url, url);
    EXPECT_EQ(st()->_pre->lastKey, "0@" + url);
    // Closing the page drops the warm player.
    t->press(ui::LogicalKey::escape);
    ASSERT_TRUE(until([&] { return VodWarm::current == nullptr && !st(); }, 2s));
}

}  // namespace

namespace {

TEST_F(MovieDetails, DownFromTheButtonsReachesTheCastWhoseNamesOpenTheSearch) {
    const VodItem v = film();
    openFilm(v);
    ASSERT_TRUE(loaded());
    key(ui::LogicalKey::arrowDown);
    EXPECT_EQ(focusedKey(), "['pessoa-Director " + v.streamId + "']");
    key(ui::LogicalKey::arrowRight);
    EXPECT_EQ(focusedKey(), "['pessoa-Actor A']");
    key(ui::LogicalKey::arrowUp);
    EXPECT_EQ(focusedKey(), "['filme-assistir']");
    key(ui::LogicalKey::arrowDown);
    EXPECT_EQ(focusedKey(), "['pessoa-Actor A']") << "the control last left in the line";
    key(ui::LogicalKey::arrowLeft);
    key(ui::LogicalKey::select);
    t->pump(300ms);
    ui::Element* search = t->element(ui::Finder::byType<SearchScreen>());
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(ui::propsOf<SearchScreen>(search->view().get())->query, "Director " + v.streamId);
}

TEST_F(MovieDetails, TheBackdropReachesThePagesTopAndRightEdges) {
    openFilm(film());
    ASSERT_TRUE(loaded());
    // The provider's backdrop drawn (the poster shows until it comes), its fade over.
    ASSERT_TRUE(until([&] {
        for (ui::Element* e : t->elements(ui::Finder::byType<ui::Image>()))
            if (e->findAncestor([](const ui::Element& a) { return a.view() && a.view()->key().describe().contains(QLatin1String("-b.jpg")); }))
                return true;
        return false;
    }));
    t->pumpAndSettle();
    // The edge rows and columns show the picture as it is a little further in (the shades
    // do not change across these few pixels): no dark strip along the edges.
    const QSizeF page(1920, 1080);
    const double x = 0.9 * page.width(), y = 300;
    const QRgb inside = t->colorAt({x, 40}).rgb();
    EXPECT_LE(testing_support::colourDifference(t->colorAt({x, 1}).rgb(), inside), 12) << "top";
    EXPECT_LE(testing_support::colourDifference(t->colorAt({page.width() - 2, y}).rgb(), t->colorAt({page.width() - 40, y}).rgb()), 12)
        << "right";
}

}  // namespace
