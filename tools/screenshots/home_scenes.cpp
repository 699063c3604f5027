// The home page and the programme guide over the sample provider on 127.0.0.1, so that the
// posters, logos and film details are the real ones: every row kind, the hero with and
// without a film's details, a panel message, and the guide's days and programme kinds.
#include "tools/screenshots/scenes.h"

#include "app/app_session.h"
#include "app/prefs.h"
#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "sample_provider.h"
#include "ui/screens/guide/epg_screen.h"
#include "ui/screens/home/home_screen.h"
#include "ui/shell/session_scope.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <ctime>

namespace shots {

// The scenes share one local server and one session, each made at first use and kept until the
// program ends. homePage puts a new catalogue, phase and message list into that session for every
// picture, while guidePage sets the page's clock and the server's clock before it builds the
// guide. The acts then alternate between wait, which lets real answers and images arrive, and key
// presses or taps that move through the page. Watch history stays in the session's store, so it is
// filled only once.
sample_provider::Server& provider() {
    static sample_provider::Server server{[] {
        sample_provider::Options o;
        o.shape.loose = false;
        // The value is in seconds, so each sample film lasts one minute.
        o.filmSeconds = 60;  // long enough for the player's scenes
        return o;
    }()};
    // The static makes start run once, at the first call of provider, after the server has its
    // options. Later calls only return the reference.
    static const bool started = server.start();
    (void)started;
    return server;
}

// Asking for the address also starts the server, because it goes through provider.
QString imageBase() { return QString::fromStdString(provider().baseUrl()); }

// All callers get the same session, so whatever a scene changes in it is still changed for the
// next scene, language and size. homePage resets the parts it depends on for that reason.
std::shared_ptr<AppSession> homeSession() {
    static QTemporaryDir dir;
    static AppLog log;
    static std::shared_ptr<AppSession> session = [] {
        auto s = AppSession::create(dir.filePath(QStringLiteral("lists")), log, PlatformInfo::current(),
                                    AppPrefs::create(std::make_unique<Store>(dir.filePath(QStringLiteral("prefs.sqlite")))));
        // The login is read from the server's own list address. The result is dereferenced at
        // once, so that address has to parse as a login.
        s->client = std::make_shared<const XtreamClient>(*XtreamLogin::fromUrl(QString::fromStdString(provider().listUrl())));
        return s;
    }();
    return session;
}

// Real time passes for the provider's answers and the image decodes; the page's clock follows.
void wait(ui::Tester& t, int ms) {
    QElapsedTimer real;
    real.start();
    // This counts the page time already pumped, so the page's clock can be brought level with the
    // real one.
    qint64 pumped = 0;
    while (real.elapsed() < ms) {
        // Network answers and other Qt events are handled here, for at most about 5 ms a round, so
        // that frames are pumped between them.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Page time advances in whole frames of 16 ms. With 50 ms of real time gone, three frames
        // bring pumped to 48 and the remaining 2 ms are left for the next round.
        for (; pumped + 16 <= real.elapsed(); pumped += 16) t.pump(std::chrono::milliseconds(16));
    }
    // Answers that came late may have started animations, so the page gets up to two more seconds
    // of its own time to come to rest.
    t.pumpAndSettle(std::chrono::seconds(2));
}

namespace {

// Each key gets 120 ms of page time before the next, so that the next press meets the focus where
// the last one moved it. No real waiting happens here, so wait must come first when the page needs
// answers.
void presses(ui::Tester& t, std::initializer_list<ui::LogicalKey> keys) {
    for (ui::LogicalKey k : keys) {
        t.press(k);
        t.pump(std::chrono::milliseconds(120));
    }
}

// The shared catalogue with the provider's artwork, and two entries of continue watching (a
// film half seen, an episode).
ui::ViewPtr homePage(bool message = false, bool longTitle = false) {
    auto session = homeSession();
    // The catalogue is new at each call, so the long title set below does not reach other scenes.
    // The films are not pending, which guarantees that the second one exists.
    auto c = homeCatalog(imageBase(), false);
    // A title of four lines at full size, for the second featured film.
    if (longTitle) c->vod[1].name = QStringLiteral("O grande livro das histórias extraordinárias do mundo inteiro (2011)");
    session->catalog = c;
    session->phase = Phase::home;
    // The function runs again for each language and size over the same store. The test keeps the
    // two entries from being saved again each time.
    if (session->prefs->history().empty()) {
        // The ids must match homeCatalog: series 201 is its second, Série 2. The position is 5
        // minutes of 45.
        async::start(session->prefs->saveHistory(WatchEntry{.kind = QStringLiteral("episode"), .id = QStringLiteral("e1"),
                                                            .seriesId = QStringLiteral("201"), .title = QStringLiteral("Série 2"),
                                                            .subtitle = QStringLiteral("T1 E3"), .img = {}, .posMs = 300'000,
                                                            .durMs = 2'700'000, .ts = 0}),
                     QStringLiteral("shot"));
        // Film 103 is the fourth of homeCatalog, hence the number in its title. The position is 40
        // minutes of 100.
        async::start(session->prefs->saveHistory(WatchEntry{.kind = QStringLiteral("movie"), .id = QStringLiteral("103"),
                                                            .seriesId = {}, .title = QStringLiteral("Filme de exemplo 4"),
                                                            .subtitle = {}, .img = {}, .posMs = 2'400'000, .durMs = 6'000'000, .ts = 0}),
                     QStringLiteral("shot"));
    }
    // A message from an earlier picture would otherwise stay on the page. The closed ones are
    // forgotten too, so that m1 can appear again in the next language or size.
    session->messages.clear();
    session->closedMessages.clear();
    if (message)
        session->messages = {PanelMessage{.id = QStringLiteral("m1"), .title = QStringLiteral("Manutenção programada"),
                                          .body = QStringLiteral("O serviço ficará indisponível no domingo das 2h às 4h."),
                                          .warning = true}};
    return SessionScope{.session = session, .child = HomeScreen{}};
}

// Both channels use stream 7 and its logo. The archive choice changes the name, the flag and the
// number of archive days, which is 3 or 0.
LiveGroup channel(bool archive) {
    LiveGroup g;
    g.key = QStringLiteral("id|7");
    g.name = archive ? QStringLiteral("Canal Sete HD") : QStringLiteral("Canal Oito");
    // The flag is set on the group and again on its stream, so that both levels agree.
    g.tvArchive = archive;
    LiveVariant v;
    v.stream.streamId = QStringLiteral("7");
    v.stream.name = g.name;
    v.stream.streamIcon = imageBase() + QStringLiteral("/images/live/7.png");
    v.stream.tvArchive = archive;
    v.stream.tvArchiveDuration = archive ? 3 : 0;
    g.variants = {v};
    g.icon = v.stream.streamIcon;  // as the grouping gives it: the first stream's logo
    return g;
}

// The guide on a Wednesday at 14:00; the provider's day runs 16 hours behind, so the guide
// holds Monday evening, yesterday and today.
std::function<ui::ViewPtr()> guidePage(bool archive) {
    // The clocks are set inside the returned function, when the page is built. Set earlier, while
    // the list of scenes is made, they would already affect the scenes before the guide.
    return [archive] {
        const QDateTime now(QDate(2026, 1, 14), QTime(14, 0), Qt::LocalTime);
        // Only a manual clock can be moved. With another kind of clock the page keeps that clock's
        // own time.
        if (auto* manual = dynamic_cast<ManualClock*>(&Clock::current())) manual->setWallMs(now.toMSecsSinceEpoch());
        // The skew is an offset from real time, so the real time is taken away: Wednesday 14:00
        // less 16 hours is Tuesday 22:00 for the server, whatever day the tool runs. It must be
        // set before the page asks for programmes.
        provider().setClockSkew(now.toSecsSinceEpoch() - 16 * 3600 - std::time(nullptr));
        auto session = homeSession();
        return ui::ViewPtr(SessionScope{.session = session, .child = EpgScreen{channel(archive)}});
    };
}

void tapKey(ui::Tester& t, const char* key) {
    t.tap(ui::Finder::byKey(ui::Key(QString::fromLatin1(key))));
    t.pumpAndSettle(std::chrono::seconds(1));
}

// Keys once the first posters are in, then time for the hero, the film details and the images.
std::function<void(ui::Tester&, ui::BuildContext&)> keys(std::vector<ui::LogicalKey> list) {
    // The list is captured by value, since the act runs long after the call that made it.
    return [list](ui::Tester& t, ui::BuildContext&) {
        wait(t, 300);
        // presses takes an initializer list, which cannot be made from a vector, so the keys go in
        // one at a time.
        for (ui::LogicalKey k : list) presses(t, {k});
        wait(t, 1500);
    };
}

}  // namespace

// The guide scenes also name homeSession as their session. The runner then puts it around the
// whole navigator, so a page opened above the guide, such as the player, finds it as well. The
// home scenes have it only around their own page.
std::vector<Scene> homeScenes() {
    using K = ui::LogicalKey;
    return {
        {QStringLiteral("home-continue"), [] { return homePage(); }, [](ui::Tester& t, ui::BuildContext&) { wait(t, 1500); }},
        {QStringLiteral("home-film-details"), [] { return homePage(); }, keys({K::arrowDown, K::arrowDown, K::arrowRight})},
        {QStringLiteral("home-long-title"), [] { return homePage(false, true); }, keys({K::arrowDown, K::arrowDown, K::arrowRight})},
        {QStringLiteral("home-live-hero"), [] { return homePage(); }, keys({K::arrowDown})},
        {QStringLiteral("home-featured-series"), [] { return homePage(); }, keys({K::arrowDown, K::arrowDown, K::arrowDown})},
        {QStringLiteral("home-recent"), [] { return homePage(); },
         keys({K::arrowDown, K::arrowDown, K::arrowDown, K::arrowDown, K::arrowDown})},
        {QStringLiteral("home-message"), [] { return homePage(true); }, [](ui::Tester& t, ui::BuildContext&) { wait(t, 1200); }},
        {QStringLiteral("guide-today"), guidePage(true), [](ui::Tester& t, ui::BuildContext&) { wait(t, 1200); }, homeSession},
        {QStringLiteral("guide-future"), guidePage(true),
         [](ui::Tester& t, ui::BuildContext&) {
             // The programmes have to arrive before the arrows have anything to move through.
             wait(t, 1200);
             presses(t, {K::arrowDown, K::arrowDown});
         },
         homeSession},
        {QStringLiteral("guide-yesterday-catchup"), guidePage(true),
         [](ui::Tester& t, ui::BuildContext&) {
             wait(t, 1200);
             // Left to today, Up to yesterday, OK; Right into its programmes, Down to the second.
             presses(t, {K::arrowLeft, K::arrowUp, K::select, K::arrowRight, K::arrowDown});
         },
         homeSession},
        {QStringLiteral("guide-catchup-player"), guidePage(true),
         [](ui::Tester& t, ui::BuildContext&) {
             wait(t, 1200);
             // These are the keys of the yesterday scene with one more OK, which acts on the
             // programme focused there. A change of the guide's layout affects both lists.
             presses(t, {K::arrowLeft, K::arrowUp, K::select, K::arrowRight, K::arrowDown, K::select});
             wait(t, 1500);  // the player opens yesterday's programme
         },
         homeSession},
        {QStringLiteral("guide-no-archive"), guidePage(false),
         [](ui::Tester& t, ui::BuildContext&) {
             wait(t, 1200);
             // This scene taps by widget key, so it does not depend on where the focus starts. The
             // day is tapped first, because the programme is then looked up in that day's list.
             tapKey(t, "guide-day-1");
             tapKey(t, "programme-1");
             t.pump(std::chrono::milliseconds(300));
         },
         homeSession},
    };
}

// Without an image base all artwork addresses are empty. With pending set, the film category is
// there but its films are not, and vod is named as still to come.
std::shared_ptr<Catalog> homeCatalog(const QString& imageBase, bool pending) {
    // An empty base must give an empty string, not a bare path. With a base, film 103 gets the
    // base followed by /images/vod/103.jpg.
    const auto art = [&imageBase](const QString& path) { return imageBase.isEmpty() ? QString() : imageBase + path; };
    auto c = std::make_shared<Catalog>();
    c->liveCats = {Category{QStringLiteral("1"), QStringLiteral("Notícias")}};
    for (int i = 0; i < 8; ++i)
        c->live.push_back(LiveStream{.streamId = QString::number(i + 1), .name = QStringLiteral("Canal %1 HD").arg(i + 1),
                                     .categoryId = QStringLiteral("1"), .num = QString::number(i + 1),
                                     .streamIcon = art(QStringLiteral("/images/live/%1.png").arg(i + 1))});
    c->vodCats = {Category{QStringLiteral("10"), QStringLiteral("Ação")}};
    if (pending) c->pending = {QStringLiteral("vod")};
    // The pending test is part of the loop's condition, so a pending catalogue gets no films at
    // all.
    for (int i = 0; i < 10 && !pending; ++i) {
        VodItem v;
        // Ids start at 100 while titles start at 1: index 3 gives id 103, Filme de exemplo 4
        // (2013) and a rating of 7.3. The history entries in homePage rely on this.
        v.streamId = QString::number(100 + i);
        v.name = QStringLiteral("Filme de exemplo %1 (20%2)").arg(i + 1).arg(10 + i);
        v.categoryId = QStringLiteral("10");
        v.rating = QStringLiteral("7.%1").arg(i);
        // The time added grows with the index, so the last film is the newest.
        v.added = 1000 + i;
        v.streamIcon = art(QStringLiteral("/images/vod/%1.jpg").arg(100 + i));
        v.containerExtension = QStringLiteral("mp4");
        c->vod.push_back(v);
    }
    c->seriesCats = {Category{QStringLiteral("20"), QStringLiteral("Drama")}};
    for (int i = 0; i < 6; ++i) {
        SeriesItem s;
        s.seriesId = QString::number(200 + i);
        s.name = QStringLiteral("Série %1 (2021)").arg(i + 1);
        s.categoryId = QStringLiteral("20");
        s.plot = QStringLiteral("Uma família enfrenta um inverno longo numa cidade do interior.");
        s.cover = art(QStringLiteral("/images/series/%1.jpg").arg(200 + i));
        // The backdrop has its own address, with -b after the id, so it can differ from the cover.
        s.backdropPath = art(QStringLiteral("/images/series/%1-b.jpg").arg(200 + i));
        s.lastModified = 500 + i;
        c->series.push_back(s);
    }
    return c;
}

}  // namespace shots
