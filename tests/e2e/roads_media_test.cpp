// The roads a user takes through films and series in the real program in a real window: a
// film from a home row through its details, the warm-up, playback, a seek, a pause and back,
// resumed on the next start; a series' episode played to its end and on to the next one; a
// search for a cast member leading to a film's details. Keys come from outside; what the
// window shows is checked in its pixels and against pages drawn headless, what the provider
// was asked in its counts.
#include "e2e/real_window.h"

#include "platform/ui/ui.h"
#include "ui/screens/details/movie_details_screen.h"
#include "ui/screens/player/next_up_card.h"

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace {

// The middle of a full-screen picture, clear of the player's controls: the test picture's
// bars and its running counter.
const QRect kMiddle = design(360, 340, 1200, 400);
// The film details page's title (the start of its first line, where the backdrop is shaded
// out) and the home page's hero title.
const QRect kDetailsTitle = design(60, 90, 510, 110);
const QRect kHeroTitle = design(60, 195, 900, 220);
// The player's progress bar: its row and its ends.
constexpr int kBarY = int(885 * kScale);
constexpr int kBarLeft = int(72 * kScale), kBarRight = int(1848 * kScale);
// The player's title and its second line (the episode).
const QRect kPlayerTitle = design(72, 64, 1200, 56);
const QRect kPlayerSubtitle = design(72, 124, 420, 36);

// Where the player's knob stands along its bar (0 at the start, 1 at the end); none when the
// bar is not shown.
std::optional<double> knobAt(const QImage& image) {
    double sum = 0;
    int n = 0;
    for (int y = kBarY - 3; y <= kBarY + 3; ++y)
        for (int x = kBarLeft - 12; x <= kBarRight + 12; ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::min({qRed(p), qGreen(p), qBlue(p)}) > 235) {
                sum += x;
                ++n;
            }
        }
    if (n < 20) return std::nullopt;
    return (sum / n - kBarLeft) / double(kBarRight - kBarLeft);
}

// The share of a rectangle's pixels where one picture has light text and the other has not:
// near 0 for the same text over different dark backgrounds.
double textDifference(const QImage& a, const QImage& b, const QRect& r, int light = 200) {
    if (a.size() != b.size() || a.isNull()) return 1;
    int differ = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            ++all;
            differ += (qGray(a.pixel(x, y)) > light) != (qGray(b.pixel(x, y)) > light);
        }
    return all ? double(differ) / all : 1;
}

// The width of the white primary button at the left of the details page's column (the
// longest white run starting at the column's edge), 0 when there is none.
int primaryButtonWidth(const QImage& image) {
    const int edge = int(72 * kScale);
    int widest = 0;
    for (int y = image.height() / 5; y < image.height() * 3 / 4; ++y) {
        int x = edge - 3;
        while (x < edge + 3 && qGray(image.pixel(x, y)) < 235) ++x;
        if (x >= edge + 3) continue;
        int end = x;
        while (end < image.width() / 2 && qGray(image.pixel(end, y)) >= 235) ++end;
        widest = std::max(widest, end - x);
    }
    return widest;
}

// The pixels of the accent blue (progress bars) in the left half of the page.
int accentPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width() / 2; ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - 0x2E) < 30 && std::abs(qGreen(p) - 0x7B) < 30 && qBlue(p) > 220;
        }
    return n;
}

// A film details page as the headless tester draws it, without the provider's details.
QImage expectedDetails(const VodItem& film) {
    auto session = referenceSession();
    session->phase = Phase::home;
    ui::animation::setReducedMotion(true);
    ui::Tester t{QSizeF(kWindow)};
    t.setRoot(SessionScope{.session = session, .child = AfterFrameScope{.child = KrvEnv{.tv = false, .child = KrvCanvas{.child = ui::Navigator{
        .initialRoute = [film] { return std::make_shared<ui::PageRoute>([film](ui::BuildContext&) { return ui::ViewPtr(MovieDetailsScreen{.item = film}); }); }}}}}});
    t.pump(1s);
    ui::animation::setReducedMotion(false);
    return t.render().convertToFormat(QImage::Format_RGB32);
}

// The store of the program's data folder, read afresh, scoped to the list the program opened
// (the one whose watch history it keeps).
std::shared_ptr<AppPrefs> storeOf(const QTemporaryDir& dir) {
    auto prefs = AppPrefs::create(std::make_unique<Store>(dir.filePath(QStringLiteral("prefs.sqlite"))));
    const QString prefix = QStringLiteral("watch_history@");
    for (const QString& key : Store(dir.filePath(QStringLiteral("prefs.sqlite"))).keys())
        if (key.startsWith(prefix)) prefs->listScope = key.mid(prefix.size());
    return prefs;
}

class MediaRoads : public RealWindow {
public:
    // Films long enough to seek in and to resume; episodes keep the short clip.
    sample_provider::Options providerOptions() const override {
        sample_provider::Options po = RealWindow::providerOptions();
        po.filmSeconds = 120;
        return po;
    }

    // Waits until the rectangle changes between two pictures taken apart (the picture moves).
    bool waitMoving(const QRect& r, int ms = 15000) {
        return waitUntil([&] {
            const QImage a = picture();
            QThread::msleep(1100);  // past the test picture's counter step
            return differenceIn(a, picture(), r) > 0.5;
        }, ms, 0);
    }

    // Waits until the knob stands within [low, high] of the bar.
    bool waitKnob(double low, double high, int ms = 15000) {
        return waitUntil([&] {
            const std::optional<double> at = knobAt(picture());
            return at && *at >= low && *at <= high;
        }, ms, 100);
    }

    // Waits until the rectangle shows the expected picture's text.
    bool waitText(const QImage& expected, const QRect& r, int ms = 15000) {
        return waitUntil([&] { return textDifference(picture(), expected, r) < 0.01; }, ms, 100);
    }
};

TEST_F(MediaRoads, FilmFromAHomeRowPlaysSeeksPausesAndResumesOnTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(home());
    // The first row is live television; Down to the featured films, whose first card the
    // hero then shows.
    const QImage onLive = picture();
    key(QStringLiteral("Down"));
    ASSERT_TRUE(waitUntil([&] { return textDifference(picture(), onLive, kHeroTitle) > 0.02; })) << "the hero did not change";
    ASSERT_TRUE(waitStill(kHeroTitle));
    const QImage heroOfFilm = picture();
    keep(QStringLiteral("film-card"));

    // OK opens the details; the Watch button has the focus and, held there, warms the film
    // up: the provider is asked for its stream while the page still shows.
    const int streamsBefore = provider->requests("stream");
    const int infosBefore = provider->requests("get_vod_info");
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return provider->requests("get_vod_info") > infosBefore; })) << "the details were not asked for";
    ASSERT_TRUE(waitUntil([&] { return provider->requests("stream") > streamsBefore; })) << "Watch warmed nothing up";
    const QImage details = picture();
    keep(QStringLiteral("film-details"));
    EXPECT_GT(primaryButtonWidth(details), 0) << "no Watch button";
    EXPECT_FALSE(knobAt(details).has_value()) << "the player opened before Watch";

    // OK plays it from the start.
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitPicture(kMiddle)) << "the player shows no picture";
    keep(QStringLiteral("film-playing"));
    EXPECT_TRUE(waitKnob(0, 0.08)) << "the film did not start at its start";
    EXPECT_TRUE(waitMoving(kMiddle)) << "the picture stands still";

    // Seek with the remote's fast-forward key, 30 s on (the controls show or hide on their
    // own clock meanwhile; the media keys act either way). The knob moves a quarter along
    // and the film goes on playing there.
    key(QStringLiteral("XF86AudioForward"));
    EXPECT_TRUE(waitKnob(0.24, 0.40)) << "the seek did not move the knob";
    EXPECT_TRUE(waitMoving(kMiddle)) << "the film does not play after the seek";
    keep(QStringLiteral("film-seeked"));

    // Pause with the remote's pause key: the picture stands still, under the controls, which
    // stay while paused.
    key(QStringLiteral("XF86AudioPause"));
    ASSERT_TRUE(waitStill(kMiddle)) << "the film did not pause";
    const QImage paused = picture();
    QThread::msleep(1500);
    EXPECT_LT(differenceIn(picture(), paused, kMiddle), 0.2) << "the paused film moves on";
    const std::optional<double> pausedAt = knobAt(paused);
    ASSERT_TRUE(pausedAt.has_value());
    keep(QStringLiteral("film-paused"));

    // Back hides the controls, Back again leaves for the details page, which now offers to
    // continue: a wider primary button with the progress under it.
    back();
    back();
    ASSERT_TRUE(waitText(details, kDetailsTitle)) << "Back did not return to the details";
    ASSERT_TRUE(waitUntil([&] { return primaryButtonWidth(picture()) > primaryButtonWidth(details) + 20; }))
        << "the details offer no Continue";
    const QImage continuing = picture();
    keep(QStringLiteral("film-continue"));
    EXPECT_GT(accentPixels(continuing), accentPixels(details) + 80) << "no progress under the Continue button";

    // The position is on disk, where the film stood when it paused.
    std::optional<WatchEntry> saved;
    ASSERT_TRUE(waitUntil([&] {
        for (const WatchEntry& e : storeOf(dir)->history())
            if (e.kind == QLatin1String("movie")) saved = e;
        return saved.has_value();
    })) << "no history entry was written";
    EXPECT_NEAR(double(saved->durMs), 120'000.0, 1500.0);
    EXPECT_NEAR(double(saved->posMs) / double(saved->durMs), *pausedAt, 0.05);
    EXPECT_GT(saved->posMs, 30'000);

    // The details are the film's: its title as the page draws it.
    const VodItem film{.streamId = saved->id, .name = saved->title};
    EXPECT_LT(textDifference(details, expectedDetails(film), kDetailsTitle), 0.01) << "the details show another title";

    // The second start, on the same data folder.
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(15000));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    keep(QStringLiteral("film-second-start"));
    // Continue watching comes first, on the film: the hero names it as on the first start.
    ASSERT_TRUE(waitText(heroOfFilm, kHeroTitle, 60000))
        << "the home page does not lead with the film";
    EXPECT_GT(accentPixels(picture()), 80) << "the card shows no progress";

    // OK on its card plays it at once from where it stopped.
    const int streams = provider->requests("stream");
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitPicture(kMiddle)) << "the resumed film shows no picture";
    EXPECT_GT(provider->requests("stream"), streams);
    keep(QStringLiteral("film-resumed"));
    EXPECT_TRUE(waitKnob(*pausedAt - 0.03, *pausedAt + 0.12)) << "the film did not resume where it stopped";
    EXPECT_TRUE(waitMoving(kMiddle));
}

// The next-episode card as the player draws it over its controls, headless.
QImage expectedNextUp(const QString& label) {
    ui::animation::setReducedMotion(true);
    ui::Tester t{QSizeF(kWindow)};
    t.setRoot(AfterFrameScope{.child = KrvEnv{.tv = false, .child = KrvCanvas{.child = ui::Stack{
        .fit = ui::StackFit::expand,
        .children = {ui::Positioned{.right = 72.0, .bottom = 72.0 + 204.0,
                                    .child = NextUpCard{.seconds = 2, .label = label, .active = false}}}}}}});
    t.pump(1s);
    ui::animation::setReducedMotion(false);
    return t.render().convertToFormat(QImage::Format_RGB32);
}

// The next-episode card's label and buttons over the shown controls (its countdown above
// them runs on).
const QRect kNextUpLabel = design(1242, 630, 606, 150);

TEST_F(MediaRoads, SeriesSeasonEpisodePlaysToItsEndAndOnToTheNextEpisode) {
    ASSERT_NO_FATAL_FAILURE(home());
    // Down past the live row and the featured films to the featured series; OK opens the
    // first one's page, which asks the provider for its seasons.
    key(QStringLiteral("Down"));
    key(QStringLiteral("Down"));
    const int infos = provider->requests("get_series_info");
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return provider->requests("get_series_info") > infos; })) << "the seasons were not asked for";
    const QRect episodes = design(72, 680, 1800, 400);
    ASSERT_TRUE(waitStill(episodes)) << "the page did not settle";
    const QImage page = picture();
    keep(QStringLiteral("series-page"));

    // Down to the seasons (the first has the focus), Down to its episodes, Right twice to
    // the third, the season's last: its card takes the focus ring.
    key(QStringLiteral("Down"));
    key(QStringLiteral("Down"));
    key(QStringLiteral("Right"));
    key(QStringLiteral("Right"));
    const QRect third = design(920, 680, 420, 250);
    ASSERT_TRUE(waitUntil([&] { return differenceIn(picture(), page, third) > 2.0; })) << "the third episode did not take the focus";
    keep(QStringLiteral("series-episode"));

    // OK plays it: the provider is asked for it, the window shows it and, near its end (the
    // clip is short, so at once), the card of the next episode: the first of the second
    // season. Both are looked for in every picture from the start: the card shows only while
    // the short episode plays.
    const QImage card = expectedNextUp(QStringLiteral("T2:E1 \u00B7 Episode 1"));
    const int streams = provider->requests("stream");
    key(QStringLiteral("Return"));
    QImage first;  // the first episode with its card, under its titles
    bool shown = false;
    ASSERT_TRUE(waitUntil([&] {
        const QImage now = picture();
        shown = shown || pictureShare(now, kMiddle) > 0.6;
        if (shown && textDifference(now, card, kNextUpLabel) < 0.01) first = now;
        return !first.isNull();
    }, 30000, 0)) << (shown ? "the next-episode card did not show the next season's first episode" : "the episode shows no picture");
    EXPECT_GT(provider->requests("stream"), streams) << "the episode was not asked for";
    keep(QStringLiteral("series-next-up"));

    // At its end the next episode opens in the player: asked for, its titles replace the
    // first one's.
    ASSERT_TRUE(waitUntil([&] { return provider->requests("stream") > streams + 1; })) << "the next episode was not asked for";
    ASSERT_TRUE(waitUntil([&] {
        const QImage now = picture();
        return textDifference(now, first, kPlayerSubtitle, 120) > 0.02 && textDifference(now, first, kPlayerTitle) < 0.01;
    })) << "the player does not show the next episode's titles";
    keep(QStringLiteral("series-next"));

    // The store marks the first episode watched and keeps the series at the next one.
    std::optional<WatchEntry> entry;
    ASSERT_TRUE(waitUntil([&] {
        for (const WatchEntry& e : storeOf(dir)->history())
            if (e.kind == QLatin1String("episode")) entry = e;
        return entry.has_value();
    })) << "no history entry was written";
    // Episode ids are the series id, the season and the episode's number.
    const QString seriesId = entry->seriesId;
    const QString firstId = QString::number(seriesId.toLongLong() * 1000 + 103);
    const QString nextId = QString::number(seriesId.toLongLong() * 1000 + 201);
    EXPECT_TRUE(waitUntil([&] {
        const std::optional<EpisodeMark> mark = storeOf(dir)->episodeMark(seriesId, firstId);
        return mark && mark->done;
    })) << "the episode played to its end is not marked watched";
    EXPECT_TRUE(waitUntil([&] {
        const std::optional<WatchEntry> at = storeOf(dir)->findSeries(seriesId);
        return at && at->id == nextId;
    })) << "the series is not kept at the next episode";

    // The next episode plays: its picture moves on.
    EXPECT_TRUE(waitMoving(kMiddle, 8000)) << "the next episode does not play";
    keep(QStringLiteral("series-next-playing"));
}

// The films of the sample catalogue whose cast names the person, as the provider lists them.
std::vector<VodItem> filmsWith(const sample_provider::CatalogueShape& shape, const std::string& person) {
    std::vector<VodItem> out;
    for (const auto& film : nlohmann::json::parse(sample_provider::generate(shape).vod)) {
        std::string cast;
        for (const char* field : {"cast", "actors"})
            if (film.contains(field) && film[field].is_string()) cast += film[field].get<std::string>();
        if (cast.find(person) == std::string::npos) continue;
        const auto& id = film["stream_id"];
        out.push_back(VodItem{.streamId = QString::fromStdString(id.is_string() ? id.get<std::string>() : id.dump()),
                              .name = QString::fromStdString(film["name"].get<std::string>()).trimmed()});
    }
    return out;
}

TEST_F(MediaRoads, SearchForACastMemberOpensAFilmFromTheResults) {
    const std::vector<VodItem> films = filmsWith(providerOptions().shape, "Actor C");
    ASSERT_FALSE(films.empty()) << "the sample catalogue credits nobody by that name";
    ASSERT_NO_FATAL_FAILURE(home());
    // Up to the home tab, Right past three tabs to search, OK: the page opens with its field
    // focused and the hint under it.
    key(QStringLiteral("Up"));
    for (int i = 0; i < 4; ++i) key(QStringLiteral("Right"));
    const QImage before = picture();
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForChange(before)) << "the search page did not open";
    const QRect results = design(0, 240, 1920, 700);
    ASSERT_TRUE(waitStill(results));
    const QImage empty = picture();
    keep(QStringLiteral("search-page"));

    // The name typed on the keyboard: the results show, and the panel is asked for the
    // person's credits.
    type(QStringLiteral("Actor C"));
    ASSERT_TRUE(waitUntil([&] { return differenceIn(picture(), empty, results) > 2.0; })) << "no results showed";
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& hit : panel->hits())
            if (hit.path == QLatin1String("/person_search") && json::text(hit.payload, "query").compare(QLatin1String("Actor C"), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    })) << "the panel was not asked for the person";
    ASSERT_TRUE(waitStill(results));
    keep(QStringLiteral("search-results"));

    // Down into the films (the card under the field's middle takes the focus), OK: its details
    // open, asked of the provider; the page shows the title of one of the films that credit
    // the person.
    const int infos = provider->requests("get_vod_info");
    key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return provider->requests("get_vod_info") > infos; })) << "no film's details were asked for";
    std::vector<QImage> titles;
    for (const VodItem& film : films) titles.push_back(expectedDetails(film));
    ASSERT_TRUE(waitUntil([&] {
        const QImage now = picture();
        return std::any_of(titles.begin(), titles.end(), [&](const QImage& t) { return textDifference(now, t, kDetailsTitle) < 0.01; });
    })) << "the details show none of the person's films";
    keep(QStringLiteral("search-details"));
}

}  // namespace
