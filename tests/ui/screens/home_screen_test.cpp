// The home page over a real session and preference store: which rows it shows and what they
// hold (history, live channels, featured and recent titles, adult titles kept out, loading
// rows), the hero that follows the card keeping focus, the keys between the top bar and the
// rows with each row's remembered column, focus surviving a session rebuild, Back, and the
// panel messages.
#include "app/prefs.h"
#include "platform/ui/ui.h"
#include "support/app_root_page.h"
#include "support/image_difference.h"
#include "support/sample_provider_fixture.h"
#include "ui/kit/net_image.h"
#include "support/test_support.h"
#include "ui/kit/dialogs.h"
#include "ui/screens/home/home_rows.h"
#include "ui/screens/home/home_screen.h"
#include "ui/screens/details/series_details_screen.h"
#include "ui/screens/player/player_screen.h"
#include "ui/screens/vod/vod_screen.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::AppRootPage;

namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']'; }

VodItem film(const QString& id, const QString& name, const QString& cat, qint64 added) {
    VodItem v;
    v.streamId = id;
    v.name = name;
    v.categoryId = cat;
    v.added = added;
    v.containerExtension = QStringLiteral("mp4");
    return v;
}

SeriesItem show(const QString& id, const QString& name, const QString& cat, qint64 modified) {
    SeriesItem s;
    s.seriesId = id;
    s.name = name;
    s.categoryId = cat;
    s.lastModified = modified;
    return s;
}

LiveStream channel(const QString& id, const QString& name, const QString& cat) {
    LiveStream l;
    l.streamId = id;
    l.name = name;
    l.categoryId = cat;
    l.num = id;
    return l;
}

class Home : public ::testing::Test {
protected:
    std::unique_ptr<AppRootPage> app = std::make_unique<AppRootPage>();

    // A catalogue of two film categories (the first adult), a series category, and live
    // channels in an adult and a plain category.
    std::shared_ptr<Catalog> catalog(int films = 8) {
        auto c = std::make_shared<Catalog>();
        c->vodCats = {Category{QStringLiteral("9"), QStringLiteral("XXX Adult")}, Category{QStringLiteral("1"), QStringLiteral("Ação")}};
        for (int i = 0; i < films; ++i)
            c->vod.push_back(film(QString::number(100 + i), QStringLiteral("Filme %1 (20%2)").arg(i).arg(10 + i), QStringLiteral("1"), 1000 + i));
        c->vod.push_back(film(QStringLiteral("900"), QStringLiteral("Hidden"), QStringLiteral("9"), 999999));
        c->vod.push_back(film(QStringLiteral("901"), QStringLiteral("Never dated"), QStringLiteral("1"), 0));
        c->seriesCats = {Category{QStringLiteral("5"), QStringLiteral("Drama")}};
        c->series = {show(QStringLiteral("s1"), QStringLiteral("Série A"), QStringLiteral("5"), 50),
                     show(QStringLiteral("s2"), QStringLiteral("Série B"), QStringLiteral("5"), 60)};
        c->liveCats = {Category{QStringLiteral("l9"), QStringLiteral("Adult")}, Category{QStringLiteral("l1"), QStringLiteral("Notícias")}};
        c->live = {channel(QStringLiteral("1"), QStringLiteral("Hot"), QStringLiteral("l9")),
                   channel(QStringLiteral("2"), QStringLiteral("Jornal"), QStringLiteral("l1")),
                   channel(QStringLiteral("3"), QStringLiteral("Esportes"), QStringLiteral("l1"))};
        return c;
    }

    void open(std::shared_ptr<Catalog> c) {
        app->session->catalog = std::move(c);
        app->session->_setPhase(Phase::home);
        app->show();
    }
    bool shown(const QString& text) { return app->t->count(ui::Finder::byText(text)) > 0; }
    // The row titles in their order on screen.
    QStringList rowTitles() {
        QStringList found;
        std::vector<std::pair<double, QString>> at;
        for (const char* key : {"continue_watching", "live_now", "featured_movies", "featured_series", "recent_movies", "recent_series"}) {
            const QString title = kit::tr(QString::fromLatin1(key));
            if (!rowShown(title)) continue;
            at.push_back({rowTop(title), QString::fromLatin1(key)});
        }
        std::sort(at.begin(), at.end());
        for (auto& [y, k] : at) found << k;
        return found;
    }
    // Row titles sit below 628 on the 1080 canvas; the "Ao vivo" tab shares the live row's text.
    double rowTop(const QString& title) {
        double best = 1e9;
        for (ui::Element* e : app->t->elements(ui::Finder::byText(title))) {
            if (!e->renderBox()) continue;
            const QRectF r = e->renderBox()->rectInPage();
            if (r.top() > 600) best = std::min(best, r.top());
        }
        return best;
    }
    bool rowShown(const QString& title) { return rowTop(title) < 1e9; }
    QString heroTitle() { return app->text(QStringLiteral("home-hero-title")); }
    // The rows as the page makes them now, every item and not only the cards on screen.
    std::vector<home::detail::Row> rowsNow() {
        home::detail::Lists lists;
        ui::Element* page = app->t->element(ui::Finder::byType<HomeScreen>());
        return page ? home::detail::rows(*page, *app->session, lists) : std::vector<home::detail::Row>{};
    }
    static QStringList keysOf(const home::detail::Row& row) {
        QStringList keys;
        for (const auto& item : row.items) keys << item.key;
        return keys;
    }
    // The hero image's address ("" when none is shown).
    QString heroImage() {
        for (ui::Element* e : app->t->elements(ui::Finder::byType<NetImage>())) {
            const QString d = e->view()->key().describe();
            if (d.contains(QLatin1String("/images/vod/"))) return d;
        }
        return {};
    }
    void save(const WatchEntry& e) {
        ASSERT_TRUE(testing_support::await(app->prefs->saveHistory(e)));
        app->t->clock().setWallMs(app->t->clock().nowMs() + 1000);  // the next save is newer
    }
    static WatchEntry watched(const char* kind, const QString& id, const QString& seriesId = {}) {
        return WatchEntry{.kind = QString::fromLatin1(kind), .id = id, .seriesId = seriesId, .title = QStringLiteral("T ") + id,
                          .subtitle = QStringLiteral("T1 E2"), .img = {}, .posMs = 600'000, .durMs = 3'600'000, .ts = 0};
    }
};

TEST_F(Home, RowsComeInTheirOrderWithoutAdultTitles) {
    open(catalog());
    EXPECT_EQ(rowTitles(), (QStringList{"live_now", "featured_movies", "featured_series", "recent_movies", "recent_series"}));
    // The live row skips the adult category; the featured row is the first plain category in
    // catalogue order; the recent row leaves out the undated film.
    EXPECT_GT(app->count(QStringLiteral("lid|2")), 0);
    EXPECT_GT(app->count(QStringLiteral("lid|3")), 0);
    EXPECT_EQ(app->count(QStringLiteral("lid|1")), 0);
    EXPECT_EQ(app->count(QStringLiteral("m900")), 0);
    EXPECT_GT(app->count(QStringLiteral("m901")), 0);
    EXPECT_EQ(2 * app->count(QStringLiteral("m901")), app->count(QStringLiteral("m100"))) << "the undated film is among the recent ones";
}

TEST_F(Home, PendingPartsShowLoadingRowsAndNoCatalogueShowsTheLoadingLine) {
    auto c = catalog(0);
    c->vod.clear();
    c->pending = {QStringLiteral("vod")};
    open(c);
    EXPECT_EQ(rowTitles(), (QStringList{"live_now", "featured_movies", "featured_series", "recent_series"}));
    EXPECT_EQ(app->count(QStringLiteral("home-loading")), 0);

    app.reset();
    app = std::make_unique<AppRootPage>();
    open(nullptr);
    EXPECT_GT(app->count(QStringLiteral("home-loading")), 0);
    EXPECT_EQ(app->focused(), QStringLiteral("tab-home"));
    app->press(ui::LogicalKey::arrowDown);
    EXPECT_EQ(app->focused(), QStringLiteral("tab-home"));
}

TEST_F(Home, TheHeroFollowsTheCardThatKeepsFocus) {
    open(catalog());
    EXPECT_EQ(app->focused(), QStringLiteral("lid|2"));
    EXPECT_EQ(heroTitle(), QStringLiteral("Jornal"));
    app->press(ui::LogicalKey::arrowDown);  // the first featured film
    app->t->pump(100ms);
    app->press(ui::LogicalKey::arrowRight);
    app->t->pump(100ms);
    EXPECT_EQ(heroTitle(), QStringLiteral("Jornal")) << "the hero moved before a card kept focus for 250 ms";
    app->t->pump(300ms);
    EXPECT_EQ(heroTitle(), QStringLiteral("Filme 1"));
    EXPECT_EQ(app->text(QStringLiteral("home-hero-meta")).contains(QStringLiteral("2011")), true);
}

TEST_F(Home, UpAndDownLandOnEachRowsRememberedColumn) {
    open(catalog());
    const struct {
        ui::LogicalKey key;
        QString focus;
    } steps[] = {
        {ui::LogicalKey::arrowDown, "m100"},   // featured films, column 0
        {ui::LogicalKey::arrowRight, "m101"},  {ui::LogicalKey::arrowRight, "m102"},
        {ui::LogicalKey::arrowDown, "ss1"},    // featured series: its own remembered column, 0
        {ui::LogicalKey::arrowUp, "m102"},     // back to the remembered column
        {ui::LogicalKey::arrowUp, "lid|2"},    // the live row
        {ui::LogicalKey::arrowUp, "tab-home"},  // into the top bar
        {ui::LogicalKey::arrowLeft, "tab-home"},  // the bar stops at its ends
        {ui::LogicalKey::arrowRight, "tab-live"},   {ui::LogicalKey::arrowRight, "tab-movies"},
        {ui::LogicalKey::arrowRight, "tab-series"}, {ui::LogicalKey::arrowRight, "home-search"},
        {ui::LogicalKey::arrowRight, "home-settings"}, {ui::LogicalKey::arrowRight, "home-settings"},
        {ui::LogicalKey::arrowDown, "lid|2"},  // the first row's remembered card
    };
    int i = 0;
    for (const auto& s : steps) {
        app->press(s.key);
        app->t->pumpAndSettle();
        EXPECT_EQ(app->focused(), s.focus) << "step " << i;
        ++i;
    }
}

// A remote pressed quickly: keys that come before the frame that shows the last one, or with
// one frame between them, each move on from where the one before landed.
TEST_F(Home, QuickKeysBetweenRowsEachLand) {
    using K = ui::LogicalKey;
    const struct {
        std::vector<K> keys;
        bool frameBetween;
        QString focus;
    } cases[] = {
        {{K::arrowDown, K::arrowDown}, false, "ss1"},
        {{K::arrowDown, K::arrowDown}, true, "ss1"},
        {{K::arrowDown, K::arrowDown, K::arrowUp}, false, "m100"},
        {{K::arrowDown, K::arrowRight, K::arrowDown}, false, "ss1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.keys.size() << " keys, frame between: " << c.frameBetween);
        app = std::make_unique<AppRootPage>();
        open(catalog());
        ASSERT_EQ(app->focused(), "lid|2");
        for (K k : c.keys) {
            app->t->host().sendKey(ui::KeyEvent::down(k));
            app->t->host().sendKey(ui::KeyEvent::up(k));
            if (c.frameBetween) app->t->pump();
        }
        app->t->pumpAndSettle();
        EXPECT_EQ(app->focused(), c.focus);
    }
}

TEST_F(Home, FocusStaysOnItsCardAcrossARebuildAndBackAsksToLeave) {
    open(catalog());
    app->press(ui::LogicalKey::arrowDown);
    app->press(ui::LogicalKey::arrowRight);
    app->press(ui::LogicalKey::arrowRight);
    app->t->pumpAndSettle();
    ASSERT_EQ(app->focused(), QStringLiteral("m102"));
    app->session->notifyListeners();
    app->t->pumpAndSettle();
    EXPECT_EQ(app->focused(), QStringLiteral("m102"));

    app->press(ui::LogicalKey::escape);
    app->t->pumpAndSettle();
    EXPECT_TRUE(shown(kit::tr(QStringLiteral("exit_title"))));
    EXPECT_EQ(app->count(QStringLiteral("home-rows")), 1) << "the home page closed";
}

TEST_F(Home, ATabThatOpenedAPageHasTheFocusWhenThePageCloses) {
    // What happens under the page while it covers home: nothing; a film watched to its end
    // (out of the history); a film stopped midway (into continue watching, a new first row).
    const struct {
        const char* name;
        std::function<void()> meanwhile;
    } cases[] = {
        {"nothing", [] {}},
        {"a film watched to its end", [&] {
             save(watched("movie", QStringLiteral("103")));
             ASSERT_TRUE(testing_support::await(app->prefs->removeHistory(watched("movie", QStringLiteral("103")))));
         }},
        {"a film stopped midway", [&] { save(watched("movie", QStringLiteral("104"))); }},
    };
    open(catalog());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->press(ui::LogicalKey::arrowUp);
        app->press(ui::LogicalKey::arrowRight);
        app->press(ui::LogicalKey::arrowRight);
        app->t->pumpAndSettle();
        ASSERT_EQ(app->focused(), QStringLiteral("tab-movies"));
        app->press(ui::LogicalKey::select);
        app->t->pumpAndSettle();
        ASSERT_EQ(app->t->count(ui::Finder::byType<VodScreen>()), 1) << "the films page did not open";
        c.meanwhile();
        app->session->notifyListeners();
        app->t->pumpAndSettle();
        app->press(ui::LogicalKey::escape);
        app->t->pumpAndSettle();
        ASSERT_EQ(app->t->count(ui::Finder::byType<VodScreen>()), 0) << "Back did not close the films page";
        EXPECT_EQ(app->focused(), QStringLiteral("tab-movies"));
        // The next case starts from the rows again.
        app->press(ui::LogicalKey::arrowDown);
        app->t->pumpAndSettle();
    }
}

TEST_F(Home, AFilmThatKeepsFocusShowsItsBackdropAndPlotFromTheProvider) {
    testing_support::SampleProviderFixture provider;
    ASSERT_TRUE(provider.started);
    app->session->client = std::make_shared<const XtreamClient>(provider.client());
    open(catalog());
    const auto heroImage = [&]() -> QString {
        for (ui::Element* e : app->t->elements(ui::Finder::byType<NetImage>())) {
            const QString d = e->view()->key().describe();
            if (d.contains(QLatin1String("/images/vod/"))) return d;
        }
        return {};
    };
    app->press(ui::LogicalKey::arrowDown);  // film 100: the provider's plot is empty for odd and set for even ids
    app->press(ui::LogicalKey::arrowRight);
    app->press(ui::LogicalKey::arrowRight);  // film 102
    app->t->pump(300ms);
    EXPECT_EQ(heroTitle(), QStringLiteral("Filme 2"));
    ASSERT_TRUE(app->drive([&] { return app->count(QStringLiteral("home-hero-plot")) > 0; })) << "the details never arrived";
    EXPECT_EQ(app->text(QStringLiteral("home-hero-plot")), QStringLiteral("The plot of film 102."));
    EXPECT_TRUE(heroImage().contains(QLatin1String("102-b.jpg"))) << heroImage().toStdString();

    // The next film: its own details replace the first one's.
    app->press(ui::LogicalKey::arrowRight);  // film 103
    app->t->pump(300ms);
    ASSERT_TRUE(app->drive([&] { return heroImage().contains(QLatin1String("103-b.jpg")); }));
    EXPECT_EQ(heroTitle(), QStringLiteral("Filme 3"));
    EXPECT_TRUE(app->text(QStringLiteral("home-hero-plot")).contains(QLatin1String("film 103"))) << app->text(QStringLiteral("home-hero-plot")).toStdString();
}

TEST_F(Home, TheHeroBackdropReachesThePagesRightEdge) {
    testing_support::SampleProviderFixture provider;
    ASSERT_TRUE(provider.started);
    app->session->client = std::make_shared<const XtreamClient>(provider.client());
    open(catalog());
    app->press(ui::LogicalKey::arrowDown);
    app->press(ui::LogicalKey::arrowRight);
    app->press(ui::LogicalKey::arrowRight);  // film 102, whose details give a backdrop
    app->t->pump(300ms);
    const auto drawn = [&] {
        for (ui::Element* e : app->t->elements(ui::Finder::byType<ui::Image>()))
            if (e->findAncestor([](const ui::Element& a) { return a.view() && a.view()->key().describe().contains(QLatin1String("102-b.jpg")); }))
                return true;
        return false;
    };
    ASSERT_TRUE(app->drive(drawn)) << "the backdrop never came";
    app->t->pumpAndSettle();
    // The hero's last column shows the picture as a little further in does (the fades hardly
    // change there): no dark strip along the right edge.
    const double y = 0.3 * 9 * 1440 / 16;
    EXPECT_LE(testing_support::colourDifference(app->t->colorAt({1918, y}).rgb(), app->t->colorAt({1880, y}).rgb()), 12);
}

TEST_F(Home, MessagesFollowTheNoticeOneAfterAnother) {
    app->session->messages = {PanelMessage{.id = QStringLiteral("a"), .title = QStringLiteral("Primeira"), .body = QStringLiteral("Texto")},
                               PanelMessage{.id = QStringLiteral("b"), .title = QStringLiteral("Aviso"), .warning = true},
                               PanelMessage{.id = QStringLiteral("c"), .title = QStringLiteral("Terceira")}};
    app->session->notice = QStringLiteral("list_updated");
    app->session->catalog = catalog();
    app->session->_setPhase(Phase::home);
    // Frame by frame (settling would run the message's pause).
    TvKeys::install(false);
    app->t->setRoot(KrvApp{.session = app->session, .tv = false});
    app->t->pump();
    app->t->pump(50ms);
    EXPECT_TRUE(shown(QStringLiteral("Lista atualizada."))) << "the notice's toast comes at once";
    app->t->pump(300ms);
    EXPECT_FALSE(shown(QStringLiteral("Primeira")));
    app->t->pump(100ms);
    app->t->pumpAndSettle();
    ASSERT_TRUE(shown(QStringLiteral("Primeira"))) << "the first message 400 ms after the first frame";
    EXPECT_EQ(app->text(QStringLiteral("home-message-body")), QStringLiteral("Texto"));
    EXPECT_EQ(app->focused(), QStringLiteral("home-message-ok"));

    app->press(ui::LogicalKey::select);
    app->t->pump(200ms);
    EXPECT_FALSE(shown(QStringLiteral("Aviso")));
    app->t->pump(500ms);
    app->t->pumpAndSettle();
    ASSERT_TRUE(shown(QStringLiteral("Aviso"))) << "the next message 250 ms after the first closed";
    EXPECT_EQ(app->count(QStringLiteral("home-message-body")), 0);

    app->press(ui::LogicalKey::escape);  // Back closes a message too
    app->t->pump(700ms);
    app->t->pumpAndSettle();
    ASSERT_TRUE(shown(QStringLiteral("Terceira")));
    app->press(ui::LogicalKey::select);
    app->t->pump(1s);
    app->t->pumpAndSettle();
    EXPECT_EQ(app->session->closedMessages, (std::set<QString>{"a", "b", "c"}));
    EXPECT_FALSE(app->session->nextMessage().has_value());
    EXPECT_EQ(app->focused(), QStringLiteral("lid|2")) << "focus returns to the card";
}

// The page closes under an open message (the phase leaves home, which closes the dialog; or
// the window closes): the message was seen, and the next home page does not show it again.
TEST_F(Home, AMessageOpenWhenThePageClosesCountsAsSeen) {
    const struct {
        const char* what;
        bool once;
        bool windowCloses;
    } cases[] = {{"the phase leaves home", false, false},
                 {"the phase leaves home, a message shown once", true, false},
                 {"the window closes, a message shown once", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app.reset();  // a page of its own (the previous one's end resets the shared state)
        app = std::make_unique<AppRootPage>();
        app->session->messages = {PanelMessage{.id = QStringLiteral("a"), .title = QStringLiteral("Primeira"), .once = c.once}};
        open(catalog());
        app->t->pump(500ms);
        app->t->pumpAndSettle();
        ASSERT_TRUE(shown(QStringLiteral("Primeira")));
        if (c.windowCloses) {
            app->t->setRoot(ui::SizedBox{});
            app->t->pumpAndSettle();
        } else {
            app->session->_setPhase(Phase::entry);
            app->t->pumpAndSettle();
        }
        ASSERT_EQ(app->count(QStringLiteral("home")), 0);
        EXPECT_FALSE(app->session->nextMessage().has_value());
        EXPECT_EQ(app->prefs->msgSeen().contains(QStringLiteral("a")), c.once);
        app->session->_setPhase(Phase::home);
        if (c.windowCloses) app->show();
        app->t->pump(500ms);
        app->t->pumpAndSettle();
        EXPECT_FALSE(shown(QStringLiteral("Primeira")));
    }
}

// A message's body takes the height of its text up to 520, then scrolls.
TEST_F(Home, AMessageBodyIsAsHighAsItsTextUpTo520) {
    QStringList lines;
    for (int i = 0; i < 40; ++i) lines << QStringLiteral("Linha %1 do aviso.").arg(i + 1);
    const struct {
        const char* name;
        QString body;
        bool scrolls;
    } cases[] = {{"one line", QStringLiteral("Texto"), false}, {"forty lines", lines.join(QLatin1Char('\n')), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app = std::make_unique<AppRootPage>();
        app->session->messages = {PanelMessage{.id = QStringLiteral("a"), .title = QStringLiteral("Aviso"), .body = c.body}};
        app->session->catalog = catalog();
        app->session->_setPhase(Phase::home);
        app->show();
        app->t->pump(500ms);
        app->t->pumpAndSettle();
        ASSERT_EQ(app->count(QStringLiteral("home-message-body")), 1);
        const QRectF text = app->rect(QStringLiteral("home-message-body")), box = app->rect(QStringLiteral("home-message-scroll"));
        EXPECT_NEAR(box.height(), std::min(text.height(), 520.0), 0.5);
        EXPECT_EQ(text.height() > 520, c.scrolls) << text.height();
        EXPECT_NEAR(app->rect(QStringLiteral("home-message-ok")).top() - box.bottom(), 36, 0.5) << "the button follows the body";
    }
}

TEST_F(Home, ContinueWatchingShowsAFullHistoryNewestFirstWithoutAdultOrMissingTitles) {
    auto c = catalog(24);
    c->vod.push_back(film(QStringLiteral("950"), QStringLiteral("XXX Night"), QStringLiteral("1"), 5));
    // Twenty entries (the history's limit), oldest first; the history lists the newest first.
    save(watched("episode", QStringLiteral("e1"), QStringLiteral("s1")));
    save(watched("movie", QStringLiteral("103")));
    save(watched("episode", QStringLiteral("e9"), QStringLiteral("gone")));  // its series left the catalogue
    save(watched("movie", QStringLiteral("900")));                          // in the adult category
    save(watched("movie", QStringLiteral("950")));                          // an adult name
    save(watched("movie", QStringLiteral("777")));                          // not in the catalogue
    for (int i = 104; i < 118; ++i) save(watched("movie", QString::number(i)));
    ASSERT_EQ(app->prefs->history().size(), 20u);
    open(c);

    const std::vector<home::detail::Row> rows = rowsNow();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].title, QStringLiteral("Continuar assistindo"));
    EXPECT_TRUE(rows[0].wide);
    QStringList expected;
    for (int i = 117; i >= 104; --i) expected << QStringLiteral("hmovie%1").arg(i);
    expected << QStringLiteral("hmovie103") << QStringLiteral("hepisodee1");
    EXPECT_EQ(keysOf(rows[0]), expected);

    // The first card has focus and is the hero: the film's title, its time left and progress.
    EXPECT_EQ(app->focused(), QStringLiteral("hmovie117"));
    EXPECT_EQ(heroTitle(), QStringLiteral("T 117"));
    EXPECT_EQ(app->text(QStringLiteral("home-hero-left")), QStringLiteral("faltam 50 min"));
    EXPECT_GT(app->count(QStringLiteral("home-hero-bar")), 0);
    const home::detail::Hero& episode = rows[0].items.back().hero;
    EXPECT_EQ(episode.meta, QStringList{QStringLiteral("T1 E2")});
    EXPECT_FALSE(episode.vodId.has_value()) << "only films ask for details";
    EXPECT_DOUBLE_EQ(episode.progress.value_or(-1), 600'000.0 / 3'600'000.0);
}

TEST_F(Home, AFilmResumeCardPlaysFromItsPositionAndAnEpisodeCardOpensTheSeries) {
    // The film's card leaves its row while the player covers the page: on return the card that
    // took its column has the focus (the page's focus scope kept none).
    testing_support::SampleProviderFixture provider;
    ASSERT_TRUE(provider.started);
    app->session->client = std::make_shared<const XtreamClient>(provider.client());
    save(watched("episode", QStringLiteral("e1"), QStringLiteral("s2")));
    save(watched("movie", QStringLiteral("103")));
    open(catalog());
    ASSERT_EQ(app->focused(), QStringLiteral("hmovie103"));

    app->press(ui::LogicalKey::select);
    // The film opens at its end and can be over within the page's first frames: its request is
    // read as soon as the page stands.
    player_screen::detail::PlayerScreenState* player = nullptr;
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        player = app->t->state<player_screen::detail::PlayerScreenState>(ui::Finder::byType<PlayerScreen>());
        if (!player) app->t->pump();
        return player != nullptr;
    }, 5s)) << "the film did not open in the player";
    const PlayRequest& r = player->view().request;
    EXPECT_EQ(r.kind, QStringLiteral("movie"));
    EXPECT_EQ(r.id, QStringLiteral("103"));
    EXPECT_EQ(r.title, QStringLiteral("Filme 3"));
    EXPECT_EQ(r.url, app->session->client->movieUrl(QStringLiteral("103"), QStringLiteral("mp4")));
    EXPECT_EQ(r.posMs, 600'000);
    EXPECT_FALSE(r.ask) << "the saved position is taken without asking";
    EXPECT_TRUE(r.seriesId.isEmpty());
    // The saved position lies past the end of the provider's short clip: the film ends, which
    // takes it out of the history, and so out of the row under the player.
    // The player plays in real time: virtual time must not run ahead of it, or the player's
    // open time-out would end the film on a loaded machine before it opens.
    ASSERT_TRUE(testing_support::driveUntil([&] { return !app->prefs->findHistory(QStringLiteral("movie"), QStringLiteral("103")); },
                                            [&](std::chrono::milliseconds d) { app->t->pump(d); }, 1ms, 60s, 60s))
        << "the film never ended";
    // The player closes at the end of the film.
    ASSERT_TRUE(app->drive([&] { return app->t->count(ui::Finder::byType<PlayerScreen>()) == 0; }));
    app->t->pumpAndSettle();
    EXPECT_EQ(app->focused(), QStringLiteral("hepisodee1")) << "back on the home page, the card now in the film's column has focus";

    app->press(ui::LogicalKey::select);
    app->t->pumpAndSettle();
    EXPECT_EQ(app->t->count(ui::Finder::byType<PlayerScreen>()), 0) << "an episode card does not play";
    EXPECT_EQ(app->t->count(ui::Finder::byType<SeriesDetailsScreen>()), 1);
}

TEST_F(Home, ALanguageChangeRebuildsTheRowsWithTheNewTexts) {
    open(catalog());
    app->press(ui::LogicalKey::arrowDown);
    app->press(ui::LogicalKey::arrowRight);
    app->t->pumpAndSettle();
    ASSERT_EQ(app->focused(), QStringLiteral("m101"));
    ASSERT_TRUE(rowShown(QStringLiteral("Filmes em destaque")));

    app->prefs->setLang(QStringLiteral("en"));
    Strings::lang().setValue(QStringLiteral("en"));
    app->t->pumpAndSettle();
    for (const char* title : {"Live TV", "Featured movies", "Featured series", "Recently added movies", "Recently added series"})
        EXPECT_TRUE(rowShown(QString::fromUtf8(title))) << title;
    EXPECT_FALSE(rowShown(QStringLiteral("Filmes em destaque")));
    EXPECT_TRUE(shown(QStringLiteral("Movies"))) << "the tabs speak the new language";
    EXPECT_TRUE(app->text(QStringLiteral("home-hero-meta")).startsWith(QLatin1String("Live TV")))
        << app->text(QStringLiteral("home-hero-meta")).toStdString();
    // The rows are new: each starts again at its first column.
    app->press(ui::LogicalKey::arrowDown);
    app->t->pumpAndSettle();
    const QString f = app->focused();
    EXPECT_TRUE(f == QStringLiteral("m100") || f == QStringLiteral("ss1")) << f.toStdString();
}

// The hero that a card set keeps its card after a language change, and its texts are the new
// language's from the next frame on, before any card sets a hero again.
TEST_F(Home, TheHeroSpeaksTheNewLanguageAtTheNextFrame) {
    open(catalog());
    app->press(ui::LogicalKey::arrowDown);
    app->press(ui::LogicalKey::arrowRight);
    app->t->pump(300ms);  // the card keeps focus for 250 ms: it sets the hero
    app->t->pumpAndSettle();
    ASSERT_EQ(app->focused(), QStringLiteral("m101"));
    ASSERT_EQ(heroTitle(), QStringLiteral("Filme 1"));
    ASSERT_TRUE(app->text(QStringLiteral("home-hero-meta")).startsWith(QLatin1String("Filme")))
        << app->text(QStringLiteral("home-hero-meta")).toStdString();

    app->prefs->setLang(QStringLiteral("en"));
    Strings::lang().setValue(QStringLiteral("en"));
    app->t->pump();
    EXPECT_EQ(heroTitle(), QStringLiteral("Filme 1"));
    EXPECT_TRUE(app->text(QStringLiteral("home-hero-meta")).startsWith(QLatin1String("Movie")))
        << app->text(QStringLiteral("home-hero-meta")).toStdString();
}

TEST_F(Home, DetailsOfAFilmThatIsNoLongerTheHeroAreNotApplied) {
    testing_support::SampleProviderFixture provider;
    ASSERT_TRUE(provider.started);
    app->session->client = std::make_shared<const XtreamClient>(provider.client());
    // Only the first details request is slow.
    provider.server->setFault("get_vod_info", sample_provider::parseFault("delay:1500x1"));
    open(catalog());
    app->press(ui::LogicalKey::arrowDown);
    app->press(ui::LogicalKey::arrowRight);
    app->press(ui::LogicalKey::arrowRight);  // film 102 keeps focus: its slow request starts
    app->t->pump(300ms);
    ASSERT_EQ(heroTitle(), QStringLiteral("Filme 2"));
    app->press(ui::LogicalKey::arrowRight);
    app->press(ui::LogicalKey::arrowRight);  // film 104 becomes the hero; its answer comes first
    app->t->pump(300ms);
    ASSERT_EQ(heroTitle(), QStringLiteral("Filme 4"));
    ASSERT_TRUE(app->drive([&] { return heroImage().contains(QLatin1String("104-b.jpg")); }));

    // Let the slow answer land (real time only: the page's clock stands still meanwhile).
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 2500) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    app->t->pumpAndSettle();
    EXPECT_EQ(provider.server->requests("get_vod_info"), 2);
    EXPECT_EQ(heroTitle(), QStringLiteral("Filme 4"));
    EXPECT_TRUE(heroImage().contains(QLatin1String("104-b.jpg"))) << heroImage().toStdString();
    EXPECT_EQ(app->text(QStringLiteral("home-hero-plot")), QStringLiteral("The plot of film 104."));

    // Film 102 again: its details were kept, so they show without a new request.
    app->press(ui::LogicalKey::arrowLeft);
    app->press(ui::LogicalKey::arrowLeft);
    app->t->pump(300ms);
    app->t->pumpAndSettle();
    EXPECT_EQ(heroTitle(), QStringLiteral("Filme 2"));
    EXPECT_EQ(app->text(QStringLiteral("home-hero-plot")), QStringLiteral("The plot of film 102."));
    EXPECT_EQ(provider.server->requests("get_vod_info"), 2);
}

TEST_F(Home, AnAnswerThatIsNoObjectIsKeptAndAFailedRequestIsAskedAgain) {
    const struct {
        const char* fault;  // of the first details request only
        bool kept;          // the answer is kept (as empty details); else dropped and asked again
    } cases[] = {{"notjsonx1", true}, {"malformedx1", true}, {"500x1", false}, {"dropx1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        app.reset();
        app = std::make_unique<AppRootPage>();
        testing_support::SampleProviderFixture provider;
        ASSERT_TRUE(provider.started);
        app->session->client = std::make_shared<const XtreamClient>(provider.client());
        provider.server->setFault("get_vod_info", sample_provider::parseFault(c.fault));
        open(catalog());
        const auto requests = [&] { return provider.server->requests("get_vod_info"); };
        const auto moveAndStay = [&](ui::LogicalKey key, int presses) {
            for (int i = 0; i < presses; ++i) app->press(key);
            app->t->pump(300ms);
        };
        app->press(ui::LogicalKey::arrowDown);
        moveAndStay(ui::LogicalKey::arrowRight, 2);  // film 102: the answer of the fault
        ASSERT_EQ(heroTitle(), QStringLiteral("Filme 2"));
        ASSERT_TRUE(app->drive([&] { return requests() == 1; }));
        moveAndStay(ui::LogicalKey::arrowRight, 2);  // film 104, answered in full after the first answer
        ASSERT_EQ(heroTitle(), QStringLiteral("Filme 4"));
        ASSERT_TRUE(app->drive([&] { return heroImage().contains(QLatin1String("104-b.jpg")); }));
        moveAndStay(ui::LogicalKey::arrowLeft, 2);  // film 102 again: asked again only when its answer was dropped
        ASSERT_EQ(heroTitle(), QStringLiteral("Filme 2"));
        if (c.kept) EXPECT_TRUE(heroImage().isEmpty()) << "the kept details have no backdrop: " << heroImage().toStdString();
        else EXPECT_TRUE(app->drive([&] { return heroImage().contains(QLatin1String("102-b.jpg")); })) << "asked again, answered in full";
        moveAndStay(ui::LogicalKey::arrowRight, 4);  // film 106: its request follows any second one of 102
        ASSERT_EQ(heroTitle(), QStringLiteral("Filme 6"));
        ASSERT_TRUE(app->drive([&] { return heroImage().contains(QLatin1String("106-b.jpg")); }));
        // Films 102, 104, 102 again when its answer was dropped, 106.
        const int asked = c.kept ? 3 : 4;
        ASSERT_TRUE(app->drive([&] { return requests() >= asked; }));
        app->t->pumpAndSettle();
        EXPECT_EQ(requests(), asked);
        app->session->client.reset();
    }
}

TEST(HomeGeometry, WideAndCompactPagesPlaceTheHeroTheTopBarAndTheRows) {
    // Window sizes and what the page sees (the design canvas): 1920 x 1080, and a small
    // portrait-like window whose canvas is 1120 x 900 (compact, scale 0.833).
    const struct {
        const char* name;
        QSizeF window;
        double canvasScale;  // window pixels per canvas unit
        double w, h;
    } cases[] = {{"wide", {1920, 1080}, 1, 1920, 1080}, {"compact", {560, 450}, 0.5, 1120, 900}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::AppRootPage app(c.window);
        auto cat = std::make_shared<Catalog>();
        cat->vodCats = {Category{QStringLiteral("1"), QStringLiteral("Drama")}};
        VodItem v = film(QStringLiteral("1"), QStringLiteral("A Long Film Title (2020)"), QStringLiteral("1"), 10);
        v.streamIcon = QStringLiteral("http://127.0.0.1:9/poster.jpg");
        cat->vod = {v};
        app.session->catalog = cat;
        app.session->_setPhase(Phase::home);
        app.show();
        const double s = std::clamp(c.h / 1080, 0.62, 1.0);
        const bool compact = c.w < 1200;
        const double m = compact ? 36 : 72, b = std::min(0.75 * c.w, 1440.0);
        const auto inCanvas = [&](const QString& key) {
            const QRectF r = app.rect(key);
            return QRectF(r.topLeft() / c.canvasScale, r.size() / c.canvasScale);
        };
        const QRectF image = inCanvas(QStringLiteral("home-hero-image"));
        EXPECT_NEAR(image.right(), c.w, 0.5);
        EXPECT_NEAR(image.width(), b, 0.5);
        EXPECT_NEAR(image.height(), 9 * b / 16, 0.5);
        const QRectF title = inCanvas(QStringLiteral("home-hero-title"));
        EXPECT_NEAR(title.left(), m, 0.5);
        EXPECT_NEAR(title.top(), compact ? 216 : 200 * s, 0.5);
        const QRectF rows = inCanvas(QStringLiteral("home-rows"));
        EXPECT_NEAR(rows.top(), 628 * s, 0.5);
        EXPECT_NEAR(rows.height(), c.h - 628 * s, 0.5);
        const QRectF logo = inCanvas(QStringLiteral("home-logo")), tab = inCanvas(QStringLiteral("tab-home"));
        EXPECT_NEAR(logo.left(), m, 0.5);
        EXPECT_NEAR(logo.height(), compact ? 48 : 56, 0.5);
        if (compact) {
            EXPECT_GE(tab.top(), 32 + 72 + 12 - 0.5) << "the tabs go on a line of their own";
            EXPECT_EQ(app.count(QStringLiteral("home-clock")), 0);
        } else {
            EXPECT_NEAR(tab.center().y(), logo.center().y(), 1) << "one line";
            EXPECT_EQ(app.count(QStringLiteral("home-clock")), 1);
        }
        // The small hero keeps the title to 96 or 72 points, and shows no plot.
        const double titleSize = app.t->box(AppRootPage::key(QStringLiteral("home-hero-title"))) ? title.height() : 0;
        EXPECT_LT(titleSize, compact ? 2 * 72 * 1.2 : 4 * 96 * 1.2);
    }
}

}  // namespace

TEST(HomeGeometry, TheHeroTextStopsAboveTheRows) {
    // Titles of four lines at full size, with and without a plot (a series brings its own):
    // the hero shows them smaller or in fewer lines, ending at least a row gap (40) above the
    // rows; a short title keeps the full size.
    const QString longTitle = QStringLiteral("O grande livro das histórias extraordinárias do mundo inteiro");
    const struct {
        const char* name;
        QSizeF window;
        double canvasScale;
        QString title;
        bool series;  // with a plot
        bool whole;   // the title shows without an ellipsis
        double lineHeight;
    } cases[] = {{"long film, wide", {1920, 1080}, 1, longTitle, false, true, 72 * 1.05},
                 {"long film, 1280 x 720", {1280, 720}, 1280.0 / 1920, longTitle, false, true, 72 * 1.05},
                 {"long series with a plot, wide", {1920, 1080}, 1, longTitle, true, false, 72 * 1.05},
                 {"long series with a plot, compact", {560, 450}, 0.5, longTitle, true, false, 72 * 1.05},
                 {"short film, wide", {1920, 1080}, 1, QStringLiteral("Heat"), false, true, 96 * 1.05}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::AppRootPage app(c.window);
        auto cat = std::make_shared<Catalog>();
        if (c.series) {
            cat->seriesCats = {Category{QStringLiteral("1"), QStringLiteral("Drama")}};
            SeriesItem s = show(QStringLiteral("1"), c.title, QStringLiteral("1"), 10);
            s.plot = QStringLiteral("Uma sinopse longa o bastante para ocupar as duas linhas que o destaque reserva a ela, "
                                    "e ainda sobra texto para o corte com reticências no fim da segunda linha.");
            cat->series = {s};
        } else {
            cat->vodCats = {Category{QStringLiteral("1"), QStringLiteral("Drama")}};
            cat->vod = {film(QStringLiteral("1"), c.title, QStringLiteral("1"), 10)};
        }
        app.session->catalog = cat;
        app.session->_setPhase(Phase::home);
        app.show();
        const auto inCanvas = [&](const QString& key) {
            const QRectF r = app.rect(key);
            return QRectF(r.topLeft() / c.canvasScale, r.size() / c.canvasScale);
        };
        const QRectF rows = inCanvas(QStringLiteral("home-rows"));
        const QRectF title = inCanvas(QStringLiteral("home-hero-title")), meta = inCanvas(QStringLiteral("home-hero-meta"));
        ASSERT_FALSE(title.isEmpty());
        ASSERT_FALSE(meta.isEmpty());
        EXPECT_LE(meta.bottom(), rows.top() - 40 + 0.5);
        EXPECT_LT(title.bottom(), meta.top());
        if (c.series) {
            const QRectF plot = inCanvas(QStringLiteral("home-hero-plot"));
            if (!plot.isEmpty()) {
                EXPECT_LE(plot.bottom(), rows.top() - 40 + 0.5);
            }
        }
        auto* text = dynamic_cast<ui::RenderParagraph*>(app.t->box(AppRootPage::key(QStringLiteral("home-hero-title"))));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(!text->didExceedMaxLines(), c.whole) << text->lineCount() << " lines";
        EXPECT_NEAR(title.height() / text->lineCount(), c.lineHeight, 0.5);
    }
}
