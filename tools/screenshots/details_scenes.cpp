// Scenes of the film and series details pages over a session with a small hand-made catalogue
// and no provider: the catalogue's data, a saved point to continue, a long title, both pages
// while their details load, the series' seasons and episodes with their marks, its failed
// load and a series without episodes.
#include "tools/screenshots/scenes.h"

#include "app/app_session.h"
#include "app/prefs.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "ui/kit/theme.h"
#include "ui/screens/details/movie_details_screen.h"
#include "ui/screens/details/movie_details_state.h"
#include "ui/screens/details/series_details_state.h"
#include "ui/shell/session_scope.h"

#include <QTemporaryDir>

namespace shots {

namespace {

// Each scene here is a name, a function that builds the page, and sometimes an act that changes
// the page once it is up. Both builders take their data from detailsSession, which makes a new
// session and catalogue at every call but keeps a single preferences store for the whole run.
// Watch history and episode marks saved by one scene are therefore still there for the next.
// States such as loading or failed are not reached through a real request: the act finds the
// page's state object and writes its fields inside setState.
ui::ViewPtr onPage(std::shared_ptr<AppSession> session, ui::ViewPtr page) {
    return SessionScope{.session = std::move(session), .child = ui::Container{.decoration = ui::BoxDecoration{.color = C::bg}, .child = std::move(page)}};
}

const QString kLong = QStringLiteral("Uma história extraordinariamente longa sobre um título que não cabe em duas linhas da página (2021)");

// The folder, log and preferences are static, so they are made at the first call and shared by
// later ones. The folder is declared before the store, so it is destroyed after it and outlives
// this function's hold on the database file inside.
std::shared_ptr<AppSession> detailsSession() {
    static QTemporaryDir dir;
    static AppLog log;
    static auto prefs = AppPrefs::create(std::make_unique<Store>(dir.filePath(QStringLiteral("prefs.sqlite"))));
    auto session = AppSession::create(dir.filePath(QStringLiteral("lists")), log, PlatformInfo::current(), prefs);
    auto c = std::make_shared<Catalog>();
    c->vodCats = {{"1", "Ação e aventura"}};
    c->seriesCats = {{"1", "Drama"}};
    // Scenes pick films by position in this list: 0 is the plain Heat, 3 is Alien and 9 is the
    // long title. A name inserted in the middle would shift them. The first three names differ
    // only by a quality or dubbing tag.
    const QStringList names = {"Heat (1995)", "Heat 4K (1995)", "Heat [Dublado] (1995)", "Alien (1979)", "Zodiac (2007)",
                               "Ronin (1998)", "Collateral (2004)", "Sicario (2015)", "Drive (2011)", kLong};
    for (int i = 0; i < names.size(); ++i) {
        VodItem v;
        // Ids start at 1, so the film at index 3 has the id 4, and the saved point of
        // movie-continue goes under that id without touching the films of the other scenes.
        v.streamId = QString::number(i + 1);
        v.name = names[i];
        v.categoryId = "1";
        v.rating = "7.8";
        v.added = 1000 - i;
        v.cast = QStringLiteral("Al Pacino, Robert De Niro, Val Kilmer, Jon Voight, Tom Sizemore");
        v.director = QStringLiteral("Michael Mann");
        // Key and year are worked out here from the same name, because this catalogue is filled by
        // hand.
        v.titleKey = titles::titleKey(v.name);
        v.year = titles::titleYear(v.name);
        c->vod.push_back(v);
    }
    for (int i = 0; i < 6; ++i) {
        SeriesItem s;
        // The ids run from 100 to 105. The first one, 100, is the series that seriesScene opens
        // and whose episodes it marks.
        s.seriesId = QString::number(100 + i);
        s.name = i == 0 ? QStringLiteral("Dark (2017)") : QStringLiteral("Série %1 (2019)").arg(i);
        s.categoryId = "1";
        s.rating = "8.7";
        s.plot = QStringLiteral("Um menino desaparece numa pequena cidade alemã, e quatro famílias descobrem segredos que atravessam gerações.");
        s.cast = QStringLiteral("Louis Hofmann, Lisa Vicari, Maja Schöne");
        s.titleKey = titles::titleKey(s.name);
        c->series.push_back(s);
    }
    session->catalog = c;
    return session;
}

// The index must lie within the ten films of detailsSession, as the vector is read without a range
// check. Without loading, act stays an empty function, which the runner tests for and skips.
Scene movieScene(const QString& name, int index, bool resume = false, bool loading = false) {
    std::function<void(ui::Tester&, ui::BuildContext&)> act;
    if (loading)  // as before the provider's answer: the spinner in the buttons line
        act = [](ui::Tester& t, ui::BuildContext&) {
            auto* st = t.state<movie_details::detail::MovieDetailsScreenState>(ui::Finder::byType<MovieDetailsScreen>());
            if (st) st->setState([st] { st->loading = true; });
        };
    return Scene{name, [index, resume] {
                     // The session is made when the page is built, not when the list of scenes is,
                     // so listing names creates no files.
                     auto session = detailsSession();
                     const VodItem& v = session->catalog->vod[std::size_t(index)];
                     if (resume) {
                         // The saved point is 42 minutes into 170, about a quarter of the film. It
                         // goes to the store before the page is made, so that the page can find
                         // it.
                         WatchEntry e{.kind = "movie", .id = v.streamId, .title = v.name, .posMs = 42 * 60'000, .durMs = 170 * 60'000};
                         async::start(session->prefs->saveHistory(e));
                     }
                     return onPage(session, MovieDetailsScreen{.key = {}, .item = v});
                 },
                 act};
}

// Each season has eight episodes with ids of season times 100 plus number: 101 to 108 for the
// first, 301 to 308 for the third. seriesScene marks 101 and 102, so a change of this rule must be
// made there too.
SeriesInfo sampleInfo(int seasons) {
    SeriesInfo info;
    info.director = QStringLiteral("Baran bo Odar");
    for (int s = 1; s <= seasons; ++s) {
        Season season{.number = s, .episodes = {}};
        // The third episode has an empty title, which gives each season one row without a name.
        // Lengths run from 51 to 58 minutes.
        for (int e = 1; e <= 8; ++e)
            season.episodes.push_back(Episode{.id = QString::number(s * 100 + e), .episodeNum = e, .season = s,
                                              .title = e == 3 ? QString() : QStringLiteral("Segredos e mentiras, parte %1").arg(e),
                                              .containerExtension = "mp4", .movieImage = QString(),
                                              .plot = QStringLiteral("O desaparecimento de um menino revela laços entre quatro famílias."),
                                              .minutes = 50 + e});
        info.seasons.push_back(season);
    }
    return info;
}

// The runner lets the page settle before it calls the act, so what set writes replaces whatever
// the page's own load left in its state.
Scene seriesScene(const QString& name, std::function<void(series_details::detail::SeriesDetailsScreenState&)> set) {
    return Scene{name,
                 [] {
                     auto session = detailsSession();
                     return onPage(session, SeriesDetailsScreen{.key = {}, .item = session->catalog->series.front()});
                 },
                 [set](ui::Tester& t, ui::BuildContext&) {
                     auto* st = t.state<series_details::detail::SeriesDetailsScreenState>(ui::Finder::byType<SeriesDetailsScreen>());
                     if (!st) return;
                     // This second session serves only to reach the preferences, which are the
                     // same object the page's session was given.
                     auto session = detailsSession();
                     // The first episode is marked true with two equal times. The second is marked
                     // false, with one time at 40 percent of the other, so one season shows both
                     // kinds of mark.
                     async::start(session->prefs->saveEpisodeMark("100", "101", true, 3'000'000, 3'000'000));
                     async::start(session->prefs->saveEpisodeMark("100", "102", false, 3'000'000, 1'200'000));
                     // The change comes after the marks are started, so the rebuild it asks for
                     // follows them.
                     st->setState([&] { set(*st); });
                 }};
}

}  // namespace

std::vector<Scene> detailsScenes() {
    return {
        movieScene(QStringLiteral("movie-details"), 0),
        movieScene(QStringLiteral("movie-continue"), 3, true),
        movieScene(QStringLiteral("movie-long-title"), 9),
        movieScene(QStringLiteral("movie-loading"), 0, false, true),
        seriesScene(QStringLiteral("series-seasons"), [](auto& st) { st.info = sampleInfo(3); }),
        seriesScene(QStringLiteral("series-loading"), [](auto& st) {
            // Loading means neither info nor a failure. Both fields are set because the settled
            // page may already hold either.
            st.info.reset();
            st.failed = false;
        }),
        seriesScene(QStringLiteral("series-failed"), [](auto& st) {
            st.info.reset();
            // Only this flag tells the failed page from the loading one. The scene after it
            // differs from both, as its info is present but has no seasons.
            st.failed = true;
        }),
        seriesScene(QStringLiteral("series-no-episodes"), [](auto& st) { st.info = SeriesInfo{}; }),
    };
}

}  // namespace shots
