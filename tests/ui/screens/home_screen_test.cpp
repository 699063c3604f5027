// The home page over a real session and preference store: which rows it shows and what they
// hold (history, live channels, featured and recent titles, adult titles kept out, loading
// rows), the hero that follows the card keeping focus, the keys between the top bar and the
// rows with each row's remembered column, focus surviving a session rebuild, Back, and the
// panel messages.
#include "app/prefs.h"
#include "platform/ui/ui.h"
#include "support/app_root_page.h"
#include "support/sample_provider_fixture.h"
#include "ui/kit/net_image.h"
#include "support/test_support.h"
#include "ui/kit/dialogs.h"
#include "ui/screens/home/home_screen.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::AppRootPage;

namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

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

}  // namespace
