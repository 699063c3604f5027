// Scenes of the films page and the search page over a session with a small hand-made
// catalogue (posters show their initials: no artwork is served).
#include "tools/screenshots/scenes.h"

#include "app/app_session.h"
#include "app/prefs.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "ui/kit/theme.h"
#include "ui/screens/search/search_screen.h"
#include "ui/screens/vod/vod_screen.h"
#include "ui/shell/session_scope.h"

#include <QTemporaryDir>

namespace shots {

namespace {

// The page on the background its route paints in the program.
ui::ViewPtr onPage(std::shared_ptr<AppSession> session, ui::ViewPtr page) {
    return SessionScope{.session = std::move(session), .child = ui::Container{.decoration = ui::BoxDecoration{.color = C::bg}, .child = std::move(page)}};
}

// Makes a new session over the shared static folder, log and preferences. The folder is declared
// first and so destroyed last, after the preferences that keep their file in it.
std::shared_ptr<AppSession> browseSession(bool failed) {
    static QTemporaryDir dir;
    static AppLog log;
    static auto prefs = AppPrefs::create(std::make_unique<Store>(dir.filePath(QStringLiteral("prefs.sqlite"))));
    auto session = AppSession::create(dir.filePath(QStringLiteral("lists")), log, PlatformInfo::current(), prefs);
    auto c = std::make_shared<Catalog>();
    // No film below is given category "3", which leaves it empty for the empty-category scene.
    c->vodCats = {{"1", "Ação e aventura"}, {"2", "Drama"}, {"3", "Comédia"}, {"9", "XXX Adultos"}};
    c->seriesCats = {{"1", "Drama"}};
    c->liveCats = {{"1", "Notícias"}};
    const QStringList names = {"Heat (1995)", "Alien (1979)", "Zodiac (2007)", "The Matrix (1999)",
                               "Um título muito longo que não cabe em duas linhas do cartaz (2020)", "Speed (1994)",
                               "Ronin (1998)", "Collateral (2004)", "Sicario (2015)", "Drive (2011)"};
    // A failed session gets no films at all, but keeps its series and live channels.
    for (int i = 0; i < 30 && !failed; ++i) {
        VodItem v;
        v.streamId = QString::number(i + 1);
        // Ten names serve thirty films: film 11 is "Heat (1995)" again, under its own id.
        v.name = names[i % names.size()];
        v.categoryId = "1";
        v.rating = "7.5";
        // Falls from 1000 to 971, so the films are already in newest-first order.
        v.added = 1000 - i;
        // Every third film, ten in all, has a cast; the others show how a missing one is handled.
        v.cast = i % 3 == 0 ? QStringLiteral("Keanu Reeves") : QString();
        c->vod.push_back(v);
    }
    for (int i = 0; i < 6; ++i) {
        SeriesItem s;
        s.seriesId = QString::number(100 + i);
        // "Matrix" is in the series and channel names as well as in one film title, so the search
        // for "matrix" has matches in all three lists.
        s.name = QStringLiteral("Matrix Stories %1").arg(i + 1);
        s.categoryId = "1";
        c->series.push_back(s);
        LiveStream l;
        l.streamId = QString::number(500 + i);
        l.name = QStringLiteral("Matrix TV %1 HD").arg(i + 1);
        l.categoryId = "1";
        l.num = QString::number(i + 1);
        c->live.push_back(l);
    }
    // Marks the film list as failed, which tells it apart from a catalogue that merely has no
    // films.
    if (failed) c->failed = {"vod"};
    // The catalogue is put into the session directly, so the scenes need no server.
    session->catalog = c;
    return session;
}

Scene vodScene(const QString& name, bool failed, std::function<void(ui::Tester&, ui::BuildContext&)> act = {}) {
    return Scene{name,
                 [failed] { return onPage(browseSession(failed), VodScreen{.kind = "movie"}); },
                 std::move(act)};
}

Scene searchScene(const QString& name, const QString& query) {
    // Search scenes have no action: the query is given to the screen from the start, and an empty
    // one shows the page before a search.
    return Scene{name, [query] { return onPage(browseSession(false), SearchScreen{.query = query}); }, {}};
}

}  // namespace

// The scenes cover each page's normal, empty and special states. "zzzz" occurs in no name of the
// catalogue, which gives the page without results.
std::vector<Scene> browseScenes() {
    return {
        vodScene(QStringLiteral("vod-loaded"), false),
        vodScene(QStringLiteral("vod-poster-focus"), false,
                 [](ui::Tester& t, ui::BuildContext&) {
                     t.press(ui::LogicalKey::arrowRight);  // the first poster
                 }),
        vodScene(QStringLiteral("vod-failed"), true),
        vodScene(QStringLiteral("vod-order-dialog"), false,
                 [](ui::Tester& t, ui::BuildContext&) { t.tap(ui::Finder::byKey(ui::Key(QStringLiteral("catalog-order")))); }),
        vodScene(QStringLiteral("vod-empty-category"), false, [](ui::Tester& t, ui::BuildContext&) {
            // Opens the category without films, so the page shows its empty state while the
            // catalogue itself is loaded.
            t.tap(ui::Finder::byKey(ui::Key(QStringLiteral("entry-3"))));
        }),
        searchScene(QStringLiteral("search-empty"), QString()),
        searchScene(QStringLiteral("search-results"), QStringLiteral("matrix")),
        searchScene(QStringLiteral("search-no-results"), QStringLiteral("zzzz")),
    };
}

}  // namespace shots
