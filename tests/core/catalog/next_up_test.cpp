#include "core/catalog/next_up.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
WatchEntry entry(const char* kind, const char* id, const char* seriesId, qint64 pos, qint64 dur) {
    WatchEntry e;
    e.kind = QString::fromLatin1(kind);
    e.id = QString::fromLatin1(id);
    e.seriesId = QString::fromLatin1(seriesId);
    e.title = QStringLiteral("T ") + e.id;
    e.posMs = pos;
    e.durMs = dur;
    return e;
}
QStringList ids(const std::vector<WatchEntry>& h) {
    QStringList out;
    for (const auto& e : h) out << e.id;
    return out;
}
}  // namespace

TEST(WatchEntry, StoredFormKeepsKeyOrderAndReadsLeniently) {
    WatchEntry e = entry("episode", "e1", "s1", 1500, 60000);
    e.subtitle = QStringLiteral("S1 E1");
    e.img = QStringLiteral("http://img/1.jpg");
    e.ts = 1700000000000;
    EXPECT_EQ(json::dump(e.toJson()),
              R"({"kind":"episode","id":"e1","series_id":"s1","title":"T e1","subtitle":"S1 E1","img":"http://img/1.jpg","pos_ms":1500,"dur_ms":60000,"ts":1700000000000})");
    EXPECT_EQ(WatchEntry::fromJson(e.toJson()), e);

    const auto lenient = WatchEntry::fromJson(*json::parse(
        std::string_view(R"({"kind":"movie","id":77,"title":null,"pos_ms":1234.9,"dur_ms":"5000","ts":true})")));
    EXPECT_EQ(lenient.id, "77");
    EXPECT_EQ(lenient.seriesId, "");
    EXPECT_EQ(lenient.title, "");
    EXPECT_EQ(lenient.posMs, 1234);
    EXPECT_EQ(lenient.durMs, 5000);
    EXPECT_EQ(lenient.subtitle, "");

    const auto history = next_up::historyFromJson(*json::parse(std::string_view(R"([1, "x", {"id":"a"}, null, {"id":"b"}])")));
    EXPECT_EQ(ids(history), (QStringList{"a", "b"}));
    EXPECT_TRUE(next_up::historyFromJson(*json::parse(std::string_view(R"({"id":"a"})"))).empty());
}

TEST(WatchRecords, ProgressAndResumable) {
    EXPECT_DOUBLE_EQ(entry("movie", "m", "", 500, 0).progress(), 0.0);
    EXPECT_DOUBLE_EQ(entry("movie", "m", "", 500, 1000).progress(), 0.5);
    EXPECT_DOUBLE_EQ(entry("movie", "m", "", 5000, 1000).progress(), 1.0);
    EXPECT_DOUBLE_EQ(entry("movie", "m", "", -5, 1000).progress(), 0.0);

    struct Case {
        EpisodeMark mark;
        bool resumable;
    };
    const Case cases[] = {
        {{10000, 20000, false}, false},  // exactly 10 s
        {{10001, 20002, false}, true},   // just past 10 s at 50 %
        {{10001, 20002, true}, true},    // done plays no part
        {{50000, 0, false}, false},      // no duration
        {{18000, 20000, false}, false},  // 90 %
        {{17999, 20000, false}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.mark.resumable(), c.resumable) << c.mark.posMs << "/" << c.mark.durMs;
    EXPECT_DOUBLE_EQ((EpisodeMark{50000, 0, false}).progress(), 0.0);
}

TEST(NextUp, SecondsLeftAndWindow) {
    using ms = std::chrono::milliseconds;
    const ms twenty = 20min, forty = 40min;
    struct Case {
        const char* what;
        bool blocked, declined, hasNext;
        ms duration, position;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"no next episode", false, false, false, twenty, twenty - 10s, std::nullopt},
        {"declined", false, true, true, twenty, twenty - 10s, std::nullopt},
        {"blocked", true, false, true, twenty, twenty - 10s, std::nullopt},
        {"no duration", false, false, true, 0ms, 0ms, std::nullopt},
        {"90.2 s left raises to 91", false, false, true, twenty, twenty - 90200ms, std::nullopt},
        {"89.5 s left raises to 90", false, false, true, twenty, twenty - 89500ms, 90},
        {"half a second past the end", false, false, true, twenty, twenty + 500ms, 0},
        {"a second past the end", false, false, true, twenty, twenty + 1s, std::nullopt},
        {"40 min: window is 5 %", false, false, true, forty, forty - 120s, 120},
        {"40 min: before the window", false, false, true, forty, forty - 121s, std::nullopt},
        {"at the end", false, false, true, twenty, twenty, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(next_up::nextUpSecondsLeft(c.blocked, c.declined, c.duration, c.hasNext, c.position), c.expected) << c.what;
}

TEST(WatchHistory, OneEntryPerFilmAndSeriesFinishedOnesLeaveAndTwentyKept) {
    std::vector<WatchEntry> h;
    h = next_up::historyWithSaved(h, entry("movie", "m1", "", 1000, 100000), 10);
    h = next_up::historyWithSaved(h, entry("episode", "e1", "s1", 1000, 100000), 20);
    h = next_up::historyWithSaved(h, entry("episode", "e2", "s1", 1000, 100000), 30);  // replaces e1
    h = next_up::historyWithSaved(h, entry("movie", "m1", "", 2000, 100000), 40);      // moves to the front
    EXPECT_EQ(ids(h), (QStringList{"m1", "e2"}));
    EXPECT_EQ(h.front().ts, 40);
    EXPECT_EQ(h.front().posMs, 2000);

    // 95 %: removed, nothing added; the series goes too.
    h = next_up::historyWithSaved(h, entry("episode", "e3", "s1", 95000, 100000), 50);
    EXPECT_EQ(ids(h), (QStringList{"m1"}));
    // Without a duration the entry is always kept.
    h = next_up::historyWithSaved(h, entry("movie", "m2", "", 95000, 0), 60);
    EXPECT_EQ(ids(h), (QStringList{"m2", "m1"}));
    // An empty id changes nothing.
    EXPECT_EQ(ids(next_up::historyWithSaved(h, entry("movie", "", "", 1, 10), 70)), ids(h));

    for (int i = 0; i < 25; ++i)
        h = next_up::historyWithSaved(h, entry("movie", QByteArray::number(100 + i).constData(), "", 1, 1000), 100 + i);
    ASSERT_EQ(h.size(), 20u);
    EXPECT_EQ(h.front().id, "124");
    EXPECT_EQ(h.back().id, "105");  // the oldest were pushed out

    // Round trip through the stored text keeps everything, order included.
    EXPECT_EQ(next_up::historyFromJson(*json::parse(json::dump(next_up::historyToJson(h)))), h);

    // Removing an episode removes its whole series; a film by kind and id.
    std::vector<WatchEntry> r{entry("episode", "e1", "s1", 1, 10), entry("movie", "e1", "", 1, 10),
                              entry("episode", "e9", "s2", 1, 10)};
    EXPECT_EQ(ids(next_up::historyWithout(r, entry("episode", "zz", "s1", 0, 0))), (QStringList{"e1", "e9"}));
    EXPECT_EQ(ids(next_up::historyWithout(r, entry("movie", "e1", "", 0, 0))), (QStringList{"e1", "e9"}));
}

TEST(EpisodeMarks, StoredFormDoneFlagAndEvictionOfTheOldest) {
    Json marks = Json::object();
    marks = next_up::marksWithSaved(marks, "s1", "e1", false, 60000, 6000, 100);
    EXPECT_EQ(json::dump(marks), R"({"s1":{"e":{"e1":[6000,60000,0]},"ts":100}})");

    // Finished by position: stored at 0 and done; a later save at 10 % keeps done.
    marks = next_up::marksWithSaved(marks, "s1", "e1", false, 60000, 55000, 200);
    EXPECT_EQ(next_up::markOf(marks, "s1", "e1"), (EpisodeMark{0, 60000, true}));
    marks = next_up::marksWithSaved(marks, "s1", "e1", false, 60000, 6000, 300);
    EXPECT_EQ(next_up::markOf(marks, "s1", "e1"), (EpisodeMark{6000, 60000, true}));
    // Finished because the player said so.
    marks = next_up::marksWithSaved(marks, "s1", "e2", true, 60000, 100, 400);
    EXPECT_EQ(next_up::markOf(marks, "s1", "e2"), (EpisodeMark{0, 60000, true}));
    // The saved episode moves to the newest end.
    marks = next_up::marksWithSaved(marks, "s1", "e1", false, 60000, 7000, 500);
    EXPECT_EQ(json::dump(marks), R"({"s1":{"e":{"e2":[0,60000,1],"e1":[7000,60000,1]},"ts":500}})");

    // 201 series: the least recently saved goes; re-saving a series makes it the newest.
    Json many = Json::object();
    for (int i = 0; i < 200; ++i) many = next_up::marksWithSaved(std::move(many), QString::number(i), "e", false, 10, 1, i);
    many = next_up::marksWithSaved(std::move(many), "0", "e", false, 10, 2, 1000);  // "0" becomes the newest
    many = next_up::marksWithSaved(std::move(many), "new", "e", false, 10, 1, 1001);
    EXPECT_EQ(many.size(), 200u);
    EXPECT_FALSE(next_up::markOf(many, "1", "e"));
    EXPECT_TRUE(next_up::markOf(many, "0", "e"));
    EXPECT_EQ(many.begin().key(), "2");

    // 2001 episodes in one series: the oldest episode goes.
    Json eps = Json::object();
    for (int i = 0; i <= 2000; ++i) eps = next_up::marksWithSaved(std::move(eps), "s", QString::number(i), false, 10, 1, i);
    EXPECT_EQ(eps["s"]["e"].size(), 2000u);
    EXPECT_FALSE(next_up::markOf(eps, "s", "0"));
    EXPECT_TRUE(next_up::markOf(eps, "s", "2000"));

    // Empty ids change nothing.
    EXPECT_EQ(next_up::marksWithSaved(marks, "", "e1", false, 1, 1, 1), marks);
    EXPECT_EQ(next_up::marksWithSaved(marks, "s1", "", false, 1, 1, 1), marks);
}

TEST(EpisodeMarks, UnreadableStoredMarks) {
    const auto marks = next_up::marksFromJson(*json::parse(std::string_view(
        R"({"s":{"e":{"short":[1,2],"text":"x","ok":[1500.7,null,1],"done2":[1,2,2],"float":[1,2,1.0],"strs":["5","6",1]}},
            "bad":5, "noE":{"ts":1}, "eNotObj":{"e":[1,2,3]}})")));
    EXPECT_FALSE(marks.contains("bad"));  // members that are not objects are dropped
    EXPECT_FALSE(next_up::markOf(marks, "s", "short"));
    EXPECT_FALSE(next_up::markOf(marks, "s", "text"));
    EXPECT_FALSE(next_up::markOf(marks, "s", "missing"));
    EXPECT_FALSE(next_up::markOf(marks, "noE", "x"));
    EXPECT_FALSE(next_up::markOf(marks, "eNotObj", "0"));
    EXPECT_EQ(next_up::markOf(marks, "s", "ok"), (EpisodeMark{1500, 0, true}));
    EXPECT_EQ(next_up::markOf(marks, "s", "done2"), (EpisodeMark{1, 2, false}));
    EXPECT_EQ(next_up::markOf(marks, "s", "float"), (EpisodeMark{1, 2, true}));
    EXPECT_EQ(next_up::markOf(marks, "s", "strs"), (EpisodeMark{0, 0, true}));  // non-numbers read as 0
    EXPECT_EQ(next_up::marksFromJson(Json::array()), Json::object());
    // Saving over a malformed series object starts it afresh.
    const Json saved = next_up::marksWithSaved(marks, "eNotObj", "0", false, 100, 5, 9);
    EXPECT_EQ(next_up::markOf(saved, "eNotObj", "0"), (EpisodeMark{5, 100, false}));
}
