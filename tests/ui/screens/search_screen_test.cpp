// The search page over a real session, its catalogue set by hand and the sample panel on
// 127.0.0.1 for the person search: what a walk finds (hidden and adult categories, quality
// sets, caps, folding, cast and credits), the typing delay and the search key, the initial
// query with the panel's answer added later, only the latest submission's answer applying,
// and the hint and no-result texts.
#include "core/catalog/titles.h"
#include "platform/async/async.h"
#include "platform/ui/ui.h"
#include "support/app_root_page.h"
#include "support/test_support.h"
#include "tools/sample-panel/sample_panel.h"
#include "ui/kit/v2_search.h"
#include "ui/screens/search/search_screen.h"
#include "ui/shell/nav.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using search_screen::detail::findResults;
using search_screen::detail::SearchFilter;
using search_screen::detail::SearchIndex;
using testing_support::AppRootPage;

namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']'; }

LiveStream channel(const QString& id, const QString& name, const QString& cat) {
    LiveStream s;
    s.streamId = id;
    s.name = name;
    s.categoryId = cat;
    s.num = id;
    return s;
}
VodItem film(const QString& id, const QString& name, const QString& cat, const QString& cast = {}, const QString& tmdb = {}) {
    VodItem v;
    v.streamId = id;
    v.name = name;
    v.categoryId = cat;
    v.cast = cast;
    v.tmdbId = tmdb;
    return v;
}
SeriesItem show(const QString& id, const QString& name, const QString& cat, const QString& director = {}) {
    SeriesItem s;
    s.seriesId = id;
    s.name = name;
    s.categoryId = cat;
    s.director = director;
    return s;
}

// A small list: news, sports (hidden in some cases) and an adult category of each kind.
std::shared_ptr<Catalog> sampleCatalog() {
    auto c = std::make_shared<Catalog>();
    c->liveCats = {{"1", "Notícias"}, {"2", "Esportes"}, {"9", "XXX Adultos"}};
    c->live = {channel("10", "Globo News HD", "1"), channel("11", "Globo News SD", "2"), channel("12", "Record News", "1"),
               channel("13", "Esporte News", "2"), channel("14", "Hot News", "9")};
    c->vodCats = {{"1", "Ação"}, {"2", "Drama"}, {"9", "Adult"}};
    c->vod = {film("100", "The Matrix (1999)", "1", "Keanu Reeves, Carrie-Anne Moss", "603"),
              film("101", "John Wick", "1", "Keanu Reeves"), film("102", "Coração Valente", "2"),
              film("103", "Matrix Revolutions", "2"), film("104", "Matrix XXX", "9"),
              film("105", "Speed", "2", "", "1637")};
    c->seriesCats = {{"1", "Drama"}, {"9", "Adult"}};
    c->series = {show("200", "Dark", "1", "Baran bo Odar"), show("201", "Coracao de Ferro", "1"),
                 show("202", "Matrix Nights", "9")};
    return c;
}

QStringList names(const search_screen::detail::SearchResults& r) {
    QStringList out;
    for (const LiveGroup* g : r.channels) out << QStringLiteral("ch:") + g->name;
    for (const VodItem* v : r.films) out << QStringLiteral("film:") + v->name;
    for (const SeriesItem* s : r.series) out << QStringLiteral("series:") + s->name;
    return out;
}

// The sample panel for the person search (it knows "Keanu Reeves": The Matrix, TMDB 603).
struct Panel {
    std::unique_ptr<sample_panel::SamplePanel> panel;
    Panel() {
        panel = std::make_unique<sample_panel::SamplePanel>(sample_panel::Options{});
        panel->start();
        qputenv("KORVANE_PANEL_BASES", panel->base().toUtf8());
    }
    ~Panel() {
        panel->stop();
        qunsetenv("KORVANE_PANEL_BASES");
    }
};

// The panel's credits of one person: The Matrix (TMDB 603), after a delay.
sample_panel::Answer keanuCredits(int delayMs) {
    Json matrix = Json::object();
    matrix["id"] = 603;
    matrix["title"] = "The Matrix";
    matrix["original_title"] = "The Matrix";
    matrix["year"] = 1999;
    Json credits = Json::object();
    credits["available"] = true;
    credits["movies"] = Json::array({matrix});
    credits["series"] = Json::array();
    sample_panel::Answer a = sample_panel::Answer::ok(credits);
    a.delayMs = delayMs;
    return a;
}

class Search : public ::testing::Test {
protected:
    Panel peer;
    std::unique_ptr<AppRootPage> app = std::make_unique<AppRootPage>();

    void SetUp() override {
        app->session->macAddress = QStringLiteral("02:00:00:00:00:01");
        app->session->catalog = sampleCatalog();
        app->session->phase = Phase::home;
        app->show();
    }
    void open(const QString& query) {
        ui::Element* root = app->t->element(ui::Finder::byType<KrvApp>());
        ASSERT_NE(root, nullptr);
        async::start(nav::openSearch(*root, query), QStringLiteral("test"));
        app->t->pumpAndSettle();
    }
    // The rows on show with the keys of their cards, in order.
    QStringList shown() const {
        QStringList out;
        for (const char* row : {"row-live", "row-movies", "row-series"}) {
            ui::Element* e = app->find(QString::fromLatin1(row));
            if (!e) continue;
            QStringList cards;
            e->visitDescendants([&cards](ui::Element& d) {
                const QString k = d.view() ? d.view()->key().describe() : QString();
                for (const char* prefix : {"['ch-", "['movie-", "['series-"})
                    if (k.startsWith(QLatin1String(prefix)) && (cards.isEmpty() || cards.last() != k.mid(2, k.size() - 4)))
                        cards << k.mid(2, k.size() - 4);
                return true;
            });
            out << QString::fromLatin1(row) + QLatin1Char('=') + cards.join(QLatin1Char(','));
        }
        return out;
    }
    V2Search field() const {
        return *ui::propsOf<V2Search>(app->find(QStringLiteral("search-field"))->view().get());
    }
    // Lets real time pass with the page's frames running but virtual time standing (the
    // panel's held answers land well inside the client's time-out), watching on the way.
    void waitReal(std::chrono::milliseconds real, const std::function<void()>& watch = {}, const std::function<bool()>& done = {}) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < real.count() && !(done && done())) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            app->t->pump();
            if (watch) watch();
        }
    }
    void type(const QString& text) {
        V2Search f = field();
        f.controller->setText(text);
        f.onChanged(text);
        app->t->pump();
    }
};

TEST(SearchWalk, FindsWhatTheFiltersAllowInListOrder) {
    AppRootPage app;
    app.session->catalog = sampleCatalog();
    auto live = app.session->liveBuild();
    PersonCredits none;
    struct Case {
        const char* name;
        QString text;
        SearchFilter filter;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"one character finds nothing", "m", {}, {}},
        {"a quality set is listed once; adult locked", "news", {},
         {"ch:Globo News", "ch:Record News", "ch:Esporte News"}},
        {"adult unlocked", "news", {.adultUnlocked = true},
         {"ch:Globo News", "ch:Record News", "ch:Esporte News", "ch:Hot News"}},
        {"hidden live category", "news", {.hiddenLive = {"2"}}, {"ch:Globo News", "ch:Record News"}},
        {"accents folded both ways", "coracao", {}, {"film:Coração Valente", "series:Coracao de Ferro"}},
        {"accented query", "CORAÇÃO", {}, {"film:Coração Valente", "series:Coracao de Ferro"}},
        {"by title, adult films and series kept out", "matrix", {},
         {"film:The Matrix (1999)", "film:Matrix Revolutions"}},
        {"hidden film category", "matrix", {.hiddenMovie = {"2"}}, {"film:The Matrix (1999)"}},
        {"adult titles after the PIN", "matrix", {.adultUnlocked = true},
         {"film:The Matrix (1999)", "film:Matrix Revolutions", "film:Matrix XXX", "series:Matrix Nights"}},
        {"by cast without the panel", "keanu reeves", {}, {"film:The Matrix (1999)", "film:John Wick"}},
        {"by director", "baran bo odar", {}, {"series:Dark"}},
        {"hidden series category", "dark", {.hiddenSeries = {"1"}}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(findResults(*app.session->catalog, live.get(),
                                 SearchIndex::build(*app.session->catalog, live.get()), c.filter, none, titles::foldText(c.text))), c.expected)
            << c.name;
}

TEST(SearchWalk, PersonCreditsAddTitlesAndTheCapsEndEachWalk) {
    AppRootPage app;
    auto catalog = sampleCatalog();
    for (int i = 0; i < 50; ++i) {
        catalog->live.push_back(channel(QString::number(1000 + i), QStringLiteral("Canal %1").arg(i), "1"));
        catalog->vod.push_back(film(QString::number(2000 + i), QStringLiteral("Canal film %1").arg(i), "1"));
        catalog->series.push_back(show(QString::number(3000 + i), QStringLiteral("Canal show %1").arg(i), "1"));
    }
    app.session->catalog = catalog;
    auto live = app.session->liveBuild();
    const SearchIndex index = SearchIndex::build(*catalog, live.get());
    const auto capped = findResults(*catalog, live.get(), index, {}, PersonCredits(), titles::foldText("canal"));
    ASSERT_EQ(capped.channels.size(), 30u);
    EXPECT_EQ(capped.channels.front()->name, "Canal 0");
    EXPECT_EQ(capped.channels.back()->name, "Canal 29");
    ASSERT_EQ(capped.films.size(), 40u);
    EXPECT_EQ(capped.films.back()->name, "Canal film 39");
    EXPECT_EQ(capped.series.size(), 40u);

    PersonCredits credits;
    credits.ids["movie"] = {"1637"};
    EXPECT_EQ(names(findResults(*catalog, live.get(), index, {}, credits, titles::foldText("jan de bont"))),
              QStringList{"film:Speed"});
    EXPECT_TRUE(names(findResults(*catalog, live.get(), index, {.hiddenMovie = {"2"}}, credits, titles::foldText("jan de bont"))).isEmpty());
}

TEST_F(Search, AnInitialNameIsTrimmedShownAtOnceAndThePanelsCreditsJoinLater) {
    app->session->catalog->vod.push_back(film("106", "Uncredited Matrix Copy", "9"));
    app->session->catalog->vod[5].cast = catalog::Text();
    // The panel's credits name TMDB 603 only; "John Wick" matches by its cast field.
    app->session->catalog->vod[0].cast = catalog::Text();
    // Held long enough that opening the page on a busy machine never takes as long.
    peer.panel->script("/person_search", keanuCredits(3000));
    open(QStringLiteral("  Keanu Reeves  "));
    EXPECT_EQ(field().controller->text(), "Keanu Reeves");
    EXPECT_EQ(app->focused(), "search-field");
    EXPECT_EQ(shown(), QStringList{"row-movies=movie-101"});
    waitReal(10s, {}, [&] { return shown() == QStringList{"row-movies=movie-100,movie-101"}; });
    EXPECT_EQ(shown(), QStringList{"row-movies=movie-100,movie-101"});
    EXPECT_EQ(peer.panel->hits("/person_search").size(), 1u);
}

TEST_F(Search, ResultsFollowTheTypingDelayAndTheSearchKeySubmitsAtOnce) {
    open(QString());
    EXPECT_EQ(app->text("search-hint"), kit::tr("search_hint"));
    type("globo");
    app->t->pump(340ms);
    EXPECT_EQ(app->count("search-hint"), 1);  // not yet
    type("record");
    app->t->pump(340ms);
    EXPECT_EQ(app->count("search-hint"), 1);  // the delay starts again at each change
    app->t->pump(20ms);
    EXPECT_EQ(shown(), QStringList{"row-live=ch-id|12"});

    type("dark");
    field().onSubmitted("dark");
    app->t->pump();
    EXPECT_EQ(shown(), QStringList{"row-series=series-200"});
    app->t->pump(400ms);  // the cancelled delay does not submit again
    EXPECT_EQ(shown(), QStringList{"row-series=series-200"});

    type("x");
    app->t->pump(400ms);
    EXPECT_EQ(app->count("search-hint"), 1);
    type("zzzz");
    app->t->pump(400ms);
    EXPECT_EQ(app->text("search-empty"), kit::tr("no_results", {{"q", "zzzz"}}));
}

TEST_F(Search, OnlyTheLatestSubmissionsPersonAnswerApplies) {
    app->session->catalog->vod[0].cast = catalog::Text();  // The Matrix is found only through the credits
    open(QString());
    // The first submission's answer (The Matrix) is held back by the panel; the second
    // answers at once with nothing.
    peer.panel->script("/person_search", keanuCredits(600));
    field().onSubmitted("Keanu Reeves");
    // The panel answers its requests in the order they arrive: the second is sent only once
    // the first has arrived, so the held answer is the first one's.
    testing_support::driveUntil([&] { return peer.panel->hits("/person_search").size() == 1u; }, [&](std::chrono::milliseconds) { app->t->pump(); },
                                1ms, 5s, 5s);
    field().onSubmitted("Keanu Reevez");
    // Whatever order the answers come in, the held one never shows its title.
    bool stale = false;
    waitReal(1200ms, [&] { stale = stale || app->count("movie-100") > 0; });
    EXPECT_EQ(peer.panel->hits("/person_search").size(), 2u);
    EXPECT_FALSE(stale);
    EXPECT_EQ(app->text("search-empty"), kit::tr("no_results", {{"q", "Keanu Reevez"}}));
}

TEST_F(Search, ClosingThePageBeforeThePanelAnswersDropsTheAnswer) {
    sample_panel::Answer late = sample_panel::Answer::ok(Json::object());
    late.delayMs = 300;
    peer.panel->script("/person_search", late);
    open(QStringLiteral("Keanu Reeves"));
    app->press(ui::LogicalKey::escape);
    app->t->pumpAndSettle();
    EXPECT_EQ(app->count("search-field"), 0);
    waitReal(700ms);  // the answer lands on a closed page without harm
    EXPECT_EQ(peer.panel->hits("/person_search").size(), 1u);
}

}  // namespace
