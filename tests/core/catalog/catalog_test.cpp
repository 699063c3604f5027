/*
 * Feeds short JSON texts to the catalog and media-info readers and compares the resulting fields,
 * then runs the two idle waits against a manual clock. The reader tests are stateless: text goes
 * in, a record comes out, and malformed input must yield defaults. The wait tests share one
 * fixture holding the video-screen count, the time of the last key and a done flag. A test sets
 * that state, launches a wait, then alternates changes with step(), which moves the clock and runs
 * the event loop so that the waiting coroutine can finish and set done.
 */
#include "core/catalog/catalog.h"
#include "core/catalog/media_info.h"
#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "platform/ui/listenable.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// The parse result is dereferenced unchecked, so the text must be valid JSON. Malformed records
// are tested with valid JSON of the wrong shape.
Json parse(const char* text) { return *json::parse(std::string_view(text)); }

TEST(CatalogReaders, LiveStream) {
    // Numeric ids become text digit for digit: 9007199254740993 is 2^53 + 1, which a double would
    // round to ...992. The name keeps its outer blanks here, unlike the names of VodItem and
    // Category.
    const LiveStream a = LiveStream::fromXtream(parse(
        R"({"stream_id":12,"name":" News HD ","tv_archive":1,"tv_archive_duration":"3","num":"7","category_id":9007199254740993,"epg_channel_id":null})"));
    EXPECT_EQ(a.streamId, "12");
    EXPECT_EQ(a.name, " News HD ");
    EXPECT_TRUE(a.tvArchive);
    EXPECT_EQ(a.tvArchiveDuration, 3);
    EXPECT_EQ(a.num, "7");
    EXPECT_EQ(a.categoryId, "9007199254740993");
    EXPECT_EQ(a.epgChannelId, "");
    // Only the integer 1 and the text "1" pass as true in these samples; a JSON true or the
    // floating-point 1.0 does not.
    for (const char* archive : {R"({"tv_archive":"0"})", R"({"tv_archive":true})", R"({"tv_archive":"true"})", "{}",
                                R"({"tv_archive":1.0})"})
        EXPECT_FALSE(LiveStream::fromXtream(parse(archive)).tvArchive) << archive;
    EXPECT_TRUE(LiveStream::fromXtream(parse(R"({"tv_archive":"1"})")).tvArchive);
    // The text must be a whole integer: "3" gives 3, but "3.0" is rejected and gives 0 instead of
    // being truncated.
    EXPECT_EQ(LiveStream::fromXtream(parse(R"({"tv_archive_duration":"3.0"})")).tvArchiveDuration, 0);
    EXPECT_EQ(LiveStream::fromXtream(parse(R"({"stream_id":7.5,"num":12.0,"name":true})")).streamId, "7.5");
    // A floating-point number keeps its fraction when turned into text, so 12.0 does not collapse
    // to "12".
    EXPECT_EQ(LiveStream::fromXtream(parse(R"({"num":12.0})")).num, "12.0");
    EXPECT_EQ(LiveStream::fromXtream(parse(R"({"name":false})")).name, "false");
}

TEST(CatalogReaders, VodItem) {
    // Most fields here arrive through a fallback: the null cast yields to actors, the empty tmdb
    // to tmdb_id, and the unusable year "0" to release_date. That 2021 also beats the 1999 in the
    // title. The title key drops the bracketed year and the capitals.
    const VodItem v = VodItem::fromJson(parse(
        R"x({"stream_id":"5","name":"  Title (1999) ","cast":null,"actors":"A, B","directors":"D","added":"1700000000","tmdb":"","tmdb_id":603,"year":"0","release_date":"2021-03-04"})x"));
    EXPECT_EQ(v.name, "Title (1999)");
    EXPECT_EQ(v.cast, "A, B");
    EXPECT_EQ(v.director, "D");
    EXPECT_EQ(v.added, 1700000000);
    EXPECT_EQ(v.tmdbId, "603");
    EXPECT_EQ(v.year, 2021);
    EXPECT_EQ(v.titleKey, "title");
    // An empty cast that is present blocks the fallback to actors; the null above did not.
    EXPECT_EQ(VodItem::fromJson(parse(R"({"cast":"","actors":"A"})")).cast, "");
    EXPECT_EQ(VodItem::fromJson(parse(R"({"added":""})")).added, 0);
    EXPECT_EQ(VodItem::fromJson(parse(R"({"added":"abc"})")).added, 0);
    // Too many digits for 64 bits: the result is 0, as for text that is no number, not a clamped
    // value.
    EXPECT_EQ(VodItem::fromJson(parse(R"({"added":"99999999999999999999999"})")).added, 0);
    EXPECT_EQ(VodItem::fromJson(parse(R"x({"name":"Title (1999)"})x")).year, 1999);
    // 1899 is refused as a year, so the release date decides.
    EXPECT_EQ(VodItem::fromJson(parse(R"({"year":"1899","releasedate":"2001"})")).year, 2001);
    EXPECT_EQ(VodItem::fromJson(parse(R"({"tmdb":"0"})")).tmdbId, "");
    // The id is normalised as a number: leading zeros go, and "0" above counts as no id.
    EXPECT_EQ(VodItem::fromJson(parse(R"({"tmdb":"0042"})")).tmdbId, "42");
    EXPECT_EQ(VodItem::fromJson(parse(R"({"tmdb":[1],"name":["x"]})")).tmdbId, "");
}

TEST(CatalogReaders, SeriesItem) {
    // The argument is spliced in as raw JSON, so a string value must bring its own quotes.
    auto backdrop = [](const char* v) {
        return SeriesItem::fromJson(parse((std::string(R"({"backdrop_path":)") + v + "}").c_str())).backdropPath;
    };
    EXPECT_EQ(backdrop(R"(["u1","u2"])"), "u1");
    EXPECT_EQ(backdrop("[]"), "");
    EXPECT_EQ(backdrop("5"), "");
    EXPECT_EQ(backdrop(R"("u")"), "u");
    // The empty releaseDate is passed over for release_date, and its 2010 wins over the explicit
    // year 2012.
    const SeriesItem s = SeriesItem::fromJson(
        parse(R"({"series_id":9,"name":"Show","releaseDate":"","release_date":"2010-01-01","year":"2012","actors":"X","last_modified":"17"})"));
    EXPECT_EQ(s.seriesId, "9");
    EXPECT_EQ(s.year, 2010);
    EXPECT_EQ(s.cast, "");  // no fall-back to actors for series
    EXPECT_EQ(s.lastModified, 17);
}

TEST(CatalogReaders, BuildSkipsNonObjectsAndSetIgnoresStrangers) {
    // The bare 7 is skipped, while the object without a name still gives a record: a missing field
    // does not drop an entry.
    const std::vector<Json> objects = {parse(R"({"category_id":"1","category_name":" A "})"), parse("7"),
                                       parse(R"({"category_id":2})")};
    const PartRecords built = Catalog::build("vod_cats", objects);
    const auto& cats = std::get<std::vector<Category>>(built);
    ASSERT_EQ(cats.size(), 2u);
    EXPECT_EQ(cats[0].categoryName, "A");
    EXPECT_EQ(cats[1].categoryId, "2");

    Catalog catalog;
    catalog.set("vod_cats", built);
    catalog.set("nonsense", built);
    catalog.set("live", built);  // records of another part: ignored
    EXPECT_EQ(catalog.vodCats.size(), 2u);
    EXPECT_TRUE(catalog.live.empty());
    EXPECT_TRUE(catalog.liveCats.empty());
    // The listener is added after the set() calls, so only the two explicit notifications could
    // count. The second comes after removal, hence 1.
    int notified = 0;
    const auto id = catalog.addListener([&] { ++notified; });
    catalog.notifyListeners();
    catalog.removeListener(id);
    catalog.notifyListeners();
    EXPECT_EQ(notified, 1);
}

TEST(MediaInfo, Movie) {
    // A blank plot yields to description, and an empty cast yields to actors, which VodItem does
    // not do. Genres are split at commas, trimmed and rejoined, and the empty piece between ",,"
    // disappears.
    const MovieInfo m = MovieInfo::fromJson(parse(
        R"({"info":{"plot":" ","description":" Desc ","releasedate":"","release_date":"2019-05-01","genre":"Drama , Comedy,, Action ","cast":"","actors":"A","duration":"01:45:10","age":12,"backdrop_path":[" b1 ","b2"]},"movie_data":{"container_extension":"mkv"}})"));
    EXPECT_EQ(m.plot, "Desc");
    EXPECT_EQ(m.year, "2019");
    EXPECT_EQ(m.genre, QString::fromUtf8("Drama · Comedy · Action"));
    EXPECT_EQ(m.cast, "A");
    EXPECT_EQ(m.minutes, 105);
    EXPECT_EQ(m.age, "12");
    EXPECT_EQ(m.backdropPath, "b1");
    EXPECT_EQ(m.containerExtension, "mkv");
    // Wrong shapes at the root or inside info and movie_data must all equal a default record.
    for (const char* empty : {"[]", "\"\"", "null", R"({"info":[]})", R"({"info":"x","movie_data":5})"})
        EXPECT_EQ(MovieInfo::fromJson(parse(empty)), MovieInfo()) << empty;
}

TEST(MediaInfo, Minutes) {
    // Seconds win over the duration text and are rounded: 5430 / 60 = 90.5 gives 91, not the 95
    // beside it, and 2500 / 60 = 41.7 gives 42. Malformed, overflowing and negative values give 0.
    const std::pair<const char*, int> cases[] = {
        {R"({"duration":"01:45:10"})", 105},
        {R"({"duration":"95","duration_secs":"5430"})", 91},
        {R"({"duration_secs":0})", 0},
        {R"({"duration_secs":"2.5e3"})", 42},
        {R"({"duration":"1:5"})", 0},
        {R"({"duration":"99999999999999999999:00"})", 0},
        {R"({"duration_secs":-60})", 0},
    };
    for (const auto& [in, minutes] : cases) EXPECT_EQ(media_info::detail::minutes(parse(in)), minutes) << in;
}

TEST(MediaInfo, SeriesSeasonsAndEpisodes) {
    const SeriesInfo s = SeriesInfo::fromJson(parse(R"({
        "info": {"plot": "P", "actors": "A", "backdrop_path": "bd"},
        "episodes": {
            "2": [{"id": "21", "episode_num": 2, "title": "Show - S02E02 - Two"}, {"id": "20", "episode_num": "1"}],
            "1": [{"id": "11", "title": "Pilot"}, 5, {"id": "13"}, {"id": "14", "season": "7"}],
            "x": [{"id": "x1", "episode_num": 3}],
            "9": [1, 2, "three"],
            "4": {"not": "a list"}
        }})"));
    ASSERT_EQ(s.seasons.size(), 3u);  // "9" holds only non-objects, "4" is not a list
    // The key "x" is no number, so its episodes land in season 0, and seasons are sorted by number
    // whatever the key order.
    EXPECT_EQ(s.seasons[0].number, 0);
    EXPECT_EQ(s.seasons[1].number, 1);
    EXPECT_EQ(s.seasons[2].number, 2);
    EXPECT_EQ(s.cast, "A");
    EXPECT_EQ(s.backdropPath, "bd");
    // A missing episode number becomes the zero-based position plus one: "13" is at position 2, so
    // it gets 3.
    const auto& one = s.seasons[1].episodes;
    ASSERT_EQ(one.size(), 3u);
    EXPECT_EQ(one[0].episodeNum, 1);
    EXPECT_EQ(one[1].episodeNum, 3);  // position 2 (the 5 counts as a position)
    EXPECT_EQ(one[2].episodeNum, 4);
    EXPECT_EQ(one[2].season, 7);      // its own season, grouped under the key
    // Episodes are sorted by number, so "20" (episode 1) comes before "21" although it was sent
    // later.
    EXPECT_EQ(s.seasons[2].episodes[0].id, "20");
    // The show name and the "S02E02" mark are stripped from the title.
    EXPECT_EQ(s.seasons[2].episodes[1].title, "Two");
    EXPECT_EQ(s.find("21"), (EpisodeAt{1, 2}));
    EXPECT_FALSE(s.find("nope"));

    // In a flat list each episode's own season groups it, and 1 is used where none is given.
    // Positions run over the whole list, not per season.
    const SeriesInfo list = SeriesInfo::fromJson(parse(R"({"episodes":[{"id":"a","season":2},{"id":"b"},7,{"id":"c"}]})"));
    ASSERT_EQ(list.seasons.size(), 2u);
    EXPECT_EQ(list.seasons[0].number, 1);
    EXPECT_EQ(list.seasons[0].episodes[1].episodeNum, 4);  // position 3 + 1
    EXPECT_EQ(list.seasons[1].number, 2);
    EXPECT_EQ(SeriesInfo::fromJson(parse("[]")), SeriesInfo());
}

// The idle waits on the manual clock: a video-screen count the way the session passes it (a
// ValueNotifier behind a WatchedCount) and a key clock that reads the time since the last
// press off the same clock.
class IdleWait : public ::testing::Test {
protected:
    // Declared first, so the manual clock is in place before the other members and is destroyed
    // after them.
    ManualClockScope time;
    ui::ValueNotifier<int> videoScreens{0};
    // Far enough in the past that a new fixture counts as long idle until pressKey() is called.
    std::chrono::milliseconds lastKey{-1'000'000};
    bool done = false;

    // Pairs a reader with a subscribe function that returns its own unsubscribe function. The
    // closure keeps the listener id because removal needs it. All of them use the fixture through
    // `this`, so they must not outlive it.
    catalog::WatchedCount watched() {
        return {[this] { return videoScreens.value(); },
                [this](std::function<void()> fn) {
                    const ui::ListenerId id = videoScreens.addListener(std::move(fn));
                    return std::function<void()>([this, id] { videoScreens.removeListener(id); });
                }};
    }
    catalog::KeyClock keys() {
        // Computed afresh at each call, so a wait already running sees later presses.
        return [this] {
            return std::chrono::duration_cast<std::chrono::microseconds>(time.clock.monotonic() - lastKey);
        };
    }
    void pressKey() { lastKey = time.clock.monotonic(); }
    // The clock jumps in one go before events run, so a press during a wait has to be placed
    // between two steps.
    void step(int ms) {
        time.clock.advance(std::chrono::milliseconds(ms));
        QCoreApplication::processEvents();
    }
    void startNoVideo() {
        async::launch([this]() -> QCoro::Task<void> {
            catalog::WatchedCount count = watched();
            catalog::KeyClock clock = keys();
            co_await catalog::waitNoVideoKeysIdle(std::move(count), std::move(clock));
            done = true;
        });
    }
    void startKeys() {
        async::launch([this]() -> QCoro::Task<void> {
            catalog::KeyClock clock = keys();
            co_await catalog::waitKeysIdle(std::move(clock));
            done = true;
        });
    }
};

TEST_F(IdleWait, KeysIdleCountsFromTheLastPress) {
    // Idle long enough already: no wait at all.
    startKeys();
    // No step() comes first: a wait with nothing to wait for finishes inside startKeys().
    EXPECT_TRUE(done);

    // 0.3 s after a press the wait ends about 0.92 s later, not 1.2 s later.
    done = false;
    pressKey();
    step(300);
    startKeys();
    // 300 + 850 = 1150 ms since the press is still short of 1.2 s; the next 100 ms pass it.
    step(850);
    EXPECT_FALSE(done);
    step(100);
    EXPECT_TRUE(done);

    // Presses during the wait push its end out: 1.2 s after the last one.
    done = false;
    pressKey();
    startKeys();
    // Five seconds go by, but no gap between presses reaches 1.2 s.
    for (int i = 0; i < 5; ++i) {
        step(1000);
        pressKey();
    }
    EXPECT_FALSE(done);
    step(1150);
    EXPECT_FALSE(done);
    step(100);
    EXPECT_TRUE(done);
}

TEST_F(IdleWait, WaitsForTheLastVideoScreenThenIdleKeys) {
    // Set before the wait starts, with the keys long idle, so the screen count alone holds it
    // back.
    videoScreens.setValue(2);
    startNoVideo();
    step(60'000);
    EXPECT_FALSE(done);
    videoScreens.setValue(1);
    step(10'000);
    EXPECT_FALSE(done);
    // Back closes the last video screen: the key that did it starts the 1.2 s.
    pressKey();
    // The press must be recorded first: with the count at zero and only the old press known, the
    // keys would already count as rested.
    videoScreens.setValue(0);
    step(1100);
    EXPECT_FALSE(done);
    step(200);
    EXPECT_TRUE(done);
    // It stopped listening: later changes reach nobody.
    EXPECT_FALSE(videoScreens.hasListeners());
    videoScreens.setValue(1);
    videoScreens.setValue(0);
    QCoreApplication::processEvents();
}

TEST_F(IdleWait, AVideoScreenReopenedDuringTheIdleTimeKeepsItWaiting) {
    videoScreens.setValue(1);
    startNoVideo();
    pressKey();
    videoScreens.setValue(0);
    step(500);
    // Another video opens before the keys have rested 1.2 s: 1 -> 0 -> 1.
    videoScreens.setValue(1);
    // The keys are long rested by now, so the reopened screen is the only thing that keeps the
    // wait going.
    step(30'000);
    EXPECT_FALSE(done);
    pressKey();
    step(2000);
    EXPECT_FALSE(done);
    // Closed again without a key this time: the keys have rested long enough already.
    videoScreens.setValue(0);
    // Moves no time and only runs pending events; the 2 s since the last press already exceed 1.2
    // s.
    step(0);
    EXPECT_TRUE(done);
    EXPECT_FALSE(videoScreens.hasListeners());
}

TEST_F(IdleWait, NoVideoScreenWaitsForTheKeysAlone) {
    pressKey();
    startNoVideo();
    step(1100);
    EXPECT_FALSE(done);
    step(200);
    EXPECT_TRUE(done);
    EXPECT_FALSE(videoScreens.hasListeners());
}

}  // namespace
