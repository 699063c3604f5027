#include "core/catalog/list_cache.h"
#include "core/catalog/list_sync.h"
#include "core/catalog/titles.h"
#include "platform/async/async.h"
#include "platform/fs/fs.h"
#include "support/small_disk.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

Json parse(std::string_view text) { return *json::parse(text); }

template <typename T>
const std::vector<T>& records(const PartRecords& r) {
    return std::get<std::vector<T>>(r);
}

// A provider answer with the looseness real lists show.
const char* kVodAnswer = R"x([
  {"num":1,"name":"  Summer (2024) 4K ","stream_id":935703,"stream_icon":"http:\/\/img\/a.jpg","rating":5.5,
   "added":"1740562532","plot":"skipped","cast":null,"actors":"John, Emily","director":"","directors":"R W",
   "release_date":"2024-06-15","category_id":"1","container_extension":"mp4","tmdb":"","tmdb_id":"0603",
   "extra":{"deep":[1,2]}},
  7, "x", null, [1, {"a": 2}],
  {"stream_id":"12","name":"Caf\u00e9 \"Noir\"\ttab","year":"0","releasedate":"1999","rating":"",
   "added":99999999999999999999999,"cast":["a","b"],"tmdb":6.0},
  {}
])x";

TEST(ListCache, ListKey) {
    const XtreamLogin a{"http://a:8080", "u", "p"};
    const QString key = list_cache::listKey(a);
    EXPECT_EQ(key.size(), 16);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{16}$").match(key).hasMatch());
    EXPECT_NE(list_cache::listKey({"http://b:8080", "u", "p"}), key);
    EXPECT_NE(list_cache::listKey({"http://a:8080", "v", "p"}), key);
    EXPECT_NE(list_cache::listKey({"http://a:8080", "u", "q"}), key);
    // SHA-1 of "http://a:8080|u|p".
    EXPECT_EQ(key, QString::fromLatin1(QCryptographicHash::hash("http://a:8080|u|p", QCryptographicHash::Sha1).toHex().left(16)));
}

TEST(ListCache, Slim) {
    const auto vod = list_cache::slim("vod", parse(R"({"x":1})"));
    EXPECT_TRUE(vod.empty());
    const auto one = list_cache::slim("vod", parse(R"([{"name":"","stream_id":5,"rating":null,"extra":1}])"));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(json::dump(one[0]), R"({"stream_id":5})");
    const auto series = list_cache::slim(
        "series", parse(R"([{"backdrop_path":["u1","u2"],"name":"A"},{"backdrop_path":[]},{"backdrop_path":3}])"));
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(json::dump(series[0]), R"({"name":"A","backdrop_path":["u1"]})");
    EXPECT_EQ(json::dump(series[1]), "{}");
    EXPECT_EQ(json::dump(series[2]), "{}");
    const auto cats = list_cache::slim("series_cats", parse(R"([{"parent_id":0,"category_name":"N","category_id":"3","x":1}])"));
    EXPECT_EQ(json::dump(cats[0]), R"({"category_id":"3","category_name":"N","parent_id":0})");
}

// The streaming reader gives the bytes the JSON library gives for the slimmed list, and the
// records the object readers give for it.
TEST(ListCache, ParsePartMatchesTheObjectReaders) {
    struct Case {
        const char* part;
        std::string body;
    };
    const Case cases[] = {
        {"vod", kVodAnswer},
        // Texts around the fast ASCII readers: Unicode blanks, signs, lists and objects where a
        // text belongs (after an element whose text was set).
        {"vod", R"j([{"name":"A","rating":"5","year":"\u00a02010","tmdb":" 42 ","added":"+7"},
                    {"name":"B (1999)","rating":[1],"year":{"a":1},"tmdb_id":"\u3000 9","release_date":"2001-01-01",
                     "added":" 8"},
                    {"name":"C","year":"199","tmdb":"0","tmdb_id":"-3","releasedate":"2035x","added":1.5},
                    {"name":"D","year":true,"tmdb":"12345678901234567890123","added":"9223372036854775807"}])j"},
        {"live", R"([{"stream_id":null,"name":" News HD ","tv_archive":"1","tv_archive_duration":3,"num":"4",
                     "category_id":9007199254740993,"epg_channel_id":null,"stream_icon":""},{"stream_id":1e2}])"},
        {"series", R"([{"series_id":1,"name":"S","backdrop_path":["u1","u2"],"releaseDate":"2010-02-02",
                       "last_modified":"17","cast":"","plot":"p\u2028"},{"backdrop_path":[]},{"backdrop_path":3},
                      {"backdrop_path":[null]},{"backdrop_path":[[1]]},{"backdrop_path":"s"}])"},
        {"live_cats", R"([{"category_id":"1","category_name":" Films ","parent_id":0},{"category_id":1.5}])"},
        {"vod_cats", "[]"},
    };
    for (const auto& c : cases) {
        const auto result = list_cache::parsePart({QByteArray::fromStdString(c.body), c.part});
        ASSERT_TRUE(result) << c.part;
        const std::vector<Json> slimmed = list_cache::slim(c.part, parse(c.body));
        EXPECT_EQ(result->cache, json::dump(Json(slimmed))) << c.part;
        EXPECT_EQ(result->models, Catalog::build(c.part, slimmed)) << c.part;
        // Reading the cache bytes back gives the same records again.
        const auto again = list_cache::parsePart({result->cache, c.part});
        ASSERT_TRUE(again);
        EXPECT_EQ(again->models, result->models) << c.part;
        EXPECT_EQ(again->cache, result->cache) << c.part;
    }
    const auto vod = list_cache::parsePart({kVodAnswer, "vod"});
    const auto& items = records<VodItem>(vod->models);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].name, "Summer (2024) 4K");
    EXPECT_EQ(items[0].cast, "John, Emily");
    EXPECT_EQ(items[0].director, "R W");  // "" is dropped by the slimming, so the fall-back applies
    EXPECT_EQ(items[0].tmdbId, "603");
    EXPECT_EQ(items[0].rating, "5.5");
    EXPECT_EQ(items[0].streamIcon, "http://img/a.jpg");
    EXPECT_EQ(items[1].name, QString::fromUtf8("Café \"Noir\"\ttab"));
    EXPECT_EQ(items[1].year, 1999);
    EXPECT_EQ(items[1].added, 0);
    EXPECT_EQ(items[1].tmdbId, "");
}

// The record list is sized from its first elements; tiny ones must not reserve a huge list.
TEST(ListCache, ParsePartSizesItsListFromTheBody) {
    std::string body = "[";
    for (int i = 0; i < 40; ++i) body += "{},";
    body += R"({"stream_id":7,"name":")" + std::string(4000, 'x') + R"("}])";
    const auto result = list_cache::parsePart({QByteArray::fromStdString(body), "live"});
    ASSERT_TRUE(result);
    const auto& live = records<LiveStream>(result->models);
    ASSERT_EQ(live.size(), 41u);
    EXPECT_EQ(live.back().streamId, "7");
    EXPECT_LE(live.capacity(), body.size() / 64 + 64);
}

TEST(ListCache, ParsePartRejectsWhatIsNotAList) {
    const char* bad[] = {"", "not json", R"({"user_info":{"auth":0}})", "[{\"stream_id\":1},", "[1] trailing",
                         "[{\"a\":}]", "\"text\"", "[{\"name\":\"unterminated}]", "[[[["};
    for (const char* b : bad) EXPECT_FALSE(list_cache::parsePart({QByteArray(b), "live"})) << b;
}

// A part that is not JSON fails wherever the fault stands: in a kept value, in a key or value
// the reader skips, in an element it skips, or deep inside a list or object it steps over.
// Each bad body has a good twin that differs only in the fault, and the JSON library agrees
// on both.
TEST(ListCache, ParsePartRejectsMalformedJsonWhereverItStands) {
    struct Case {
        const char* part;
        const char* good;
        const char* bad;
    };
    const Case cases[] = {
        // Kept numbers.
        {"live", R"([{"stream_id":1}])", R"([{"stream_id":01}])"},
        {"live", R"([{"stream_id":-1}])", R"([{"stream_id":-01}])"},
        {"live", R"([{"num":1.0}])", R"([{"num":1.}])"},
        {"live", R"([{"num":0.5}])", R"([{"num":.5}])"},
        {"live", R"([{"num":1e2}])", R"([{"num":1e}])"},
        {"live", R"([{"num":-1}])", R"([{"num":-}])"},
        {"live", R"([{"num":1}])", R"([{"num":+1}])"},
        {"live", R"([{"num":100000000000000000000000}])", R"([{"num":0100000000000000000000000}])"},
        {"live_cats", R"([{"category_id":"1","parent_id":0}])", R"([{"category_id":"1","parent_id":00}])"},
        // Beyond a double, which the JSON library refuses; a control byte glued to a number.
        {"live", R"([{"num":1e300}])", R"([{"num":1e400}])"},
        {"live", R"([{"stream_id":1,"x":-1e300}])", R"([{"stream_id":1,"x":-1e400}])"},
        {"live", "[{\"stream_id\":12 }]", "[{\"stream_id\":12\x01}]"},
        {"live", "[{\"stream_id\":1,\"x\":true }]", "[{\"stream_id\":1,\"x\":true\x01}]"},
        // Kept atoms and texts.
        {"live", R"([{"tv_archive":true}])", R"([{"tv_archive":tru}])"},
        {"live", R"([{"name":null}])", R"([{"name":nul}])"},
        {"live", R"([{"name":"a\nb"}])", R"([{"name":"a\qb"}])"},
        // A text that is not kept, followed by a colon where a comma or the end belongs.
        {"vod", R"(["",{"stream_id":1}])", "[\"\":]\n]"},
        {"vod", R"([{"stream_id":1},"a"])", R"([{"stream_id":1},"a":])"},
        {"live", R"([{"stream_id":1,"x":["a"]}])", R"([{"stream_id":1,"x":["a":]}])"},
        // A kept text or number followed by a colon.
        {"series", R"([{"series_id":1,"name":"a"}])", R"([{"series_id":1,"name":"a":]}])"},
        {"live", R"([{"stream_id":1,"num":2}])", R"([{"stream_id":1,"num":2:]}])"},
        {"series", R"([{"series_id":1,"backdrop_path":["u1"]}])", R"([{"series_id":1,"backdrop_path":["u1":]}])"},
        // Skipped values of a kept element.
        {"live", R"([{"stream_id":1,"x":true}])", R"([{"stream_id":1,"x":tru}])"},
        {"live", R"([{"stream_id":1,"x":false}])", R"([{"stream_id":1,"x":fals}])"},
        {"live", R"([{"stream_id":1,"x":null}])", R"([{"stream_id":1,"x":nulll}])"},
        {"live", R"([{"stream_id":1,"x":0}])", R"([{"stream_id":1,"x":01}])"},
        {"live", R"([{"stream_id":1,"x":1.0e3}])", R"([{"stream_id":1,"x":1.e3}])"},
        {"live", R"([{"x":"a\u00e9","stream_id":1}])", R"([{"x":"a\u00g9","stream_id":1}])"},
        {"live", R"([{"x":"\\","stream_id":1}])", R"([{"x":"\x","stream_id":1}])"},
        {"live", R"([{"\n":1,"stream_id":1}])", R"([{"\q":1,"stream_id":1}])"},
        // Lists and objects stepped over, at any depth.
        {"live", R"([{"stream_id":1,"x":[1,2]}])", R"([{"stream_id":1,"x":[1,,2]}])"},
        {"live", R"([{"stream_id":1,"x":[1]}])", R"([{"stream_id":1,"x":[1}]}])"},
        {"live", R"([{"stream_id":1,"x":[1,2]}])", R"([{"stream_id":1,"x":[1 2]}])"},
        {"live", R"([{"stream_id":1,"x":{"a":1}}])", R"([{"stream_id":1,"x":{"a":1,}}])"},
        {"live", R"([{"stream_id":1,"x":{"a":1}}])", R"([{"stream_id":1,"x":{"a" 1}}])"},
        {"live", R"([{"stream_id":1,"x":{"\n":1}}])", R"([{"stream_id":1,"x":{"\q":1}}])"},
        {"live", R"([{"stream_id":1,"x":{"a":[{"b":0}]}}])", R"([{"stream_id":1,"x":{"a":[{"b":00}]}}])"},
        {"live", R"([{"stream_id":1,"x":[[true]]}])", R"([{"stream_id":1,"x":[[tru]]}])"},
        // Skipped elements.
        {"live", R"([{"stream_id":1},true])", R"([{"stream_id":1},tru])"},
        {"live", R"([{"stream_id":1},0])", R"([{"stream_id":1},01])"},
        {"live", R"([[1,2],{"stream_id":1}])", R"([[1,,2],{"stream_id":1}])"},
        {"live", R"([{"a":false}])", R"([{"a":fals}])"},
        {"live", R"(["\t",{"stream_id":1}])", R"(["\ ",{"stream_id":1}])"},
        // Trailing commas.
        {"live", R"([{"stream_id":1}])", R"([{"stream_id":1},])"},
        {"live", R"([{"stream_id":1}])", R"([{"stream_id":1,}])"},
        // A backdrop list keeps its first element; the others, and the values it drops, are
        // checked all the same.
        {"series", R"([{"series_id":1,"backdrop_path":["u1",true]}])", R"([{"series_id":1,"backdrop_path":["u1",tru]}])"},
        {"series", R"([{"series_id":1,"backdrop_path":["u1",[0]]}])", R"([{"series_id":1,"backdrop_path":["u1",[00]]}])"},
        {"series", R"([{"series_id":1,"backdrop_path":1}])", R"([{"series_id":1,"backdrop_path":01}])"},
        {"series", R"([{"series_id":1,"backdrop_path":false}])", R"([{"series_id":1,"backdrop_path":fals}])"},
        {"series", R"([{"series_id":1,"backdrop_path":{"a":null}}])", R"([{"series_id":1,"backdrop_path":{"a":nul}}])"},
        // Kept lists and objects.
        {"vod", R"([{"stream_id":1,"cast":["a",true]}])", R"([{"stream_id":1,"cast":["a",tru]}])"},
        {"vod", R"([{"stream_id":1,"cast":{"a":0}}])", R"([{"stream_id":1,"cast":{"a":00}}])"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(json::parse(std::string_view(c.good))) << c.good;
        EXPECT_FALSE(json::parse(std::string_view(c.bad))) << c.bad;
        EXPECT_TRUE(list_cache::parsePart({QByteArray(c.good), c.part})) << c.good;
        EXPECT_FALSE(list_cache::parsePart({QByteArray(c.bad), c.part})) << c.bad;
    }
    // A byte-order mark before the list is not a fault, for the JSON library skips it too.
    const QByteArray marked("\xEF\xBB\xBF[{\"stream_id\":3}]");
    ASSERT_TRUE(XtreamClient::decodeJsonBytes(marked));
    const auto withMark = list_cache::parsePart({marked, "live"});
    ASSERT_TRUE(withMark);
    EXPECT_EQ(records<LiveStream>(withMark->models).at(0).streamId, "3");
    // Texts that need no escape decoding stay as they stand in the answer; the number that
    // was once read as a real keeps its integer text.
    const auto parsed = list_cache::parsePart({QByteArray(R"([{"stream_id":10,"x":"\\ \u00e9","name":"N"}])"), "live"});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(records<LiveStream>(parsed->models).at(0).streamId, "10");
    EXPECT_EQ(parsed->cache, R"([{"stream_id":10,"name":"N"}])");
}

TEST(ListCache, ParsePartReplacesMalformedUtf8) {
    const QByteArray body = QByteArray("[{\"stream_id\":1,\"name\":\"A\xff\xfe") + "B\"}]";
    const auto result = list_cache::parsePart({body, "live"});
    ASSERT_TRUE(result);
    const auto& live = records<LiveStream>(result->models);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].name, QString::fromUtf8("A\uFFFD\uFFFDB"));
}

class CacheDir : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString dir() const { return tmp.path() + "/lists/0123456789abcdef"; }
    void writePart(const QString& part, const QByteArray& text) {
        ASSERT_TRUE(fs::makeDirs(dir()));
        QFile f(dir() + "/" + part + ".json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    void writeAll(qint64 at) {
        std::map<QString, QByteArray> parts;
        parts["live"] = R"([{"stream_id":1,"name":"A"},7,"x"])";
        ASSERT_TRUE(list_cache::writeCacheDir(dir(), at, parts));
    }
};

TEST_F(CacheDir, WritesTheSixFilesByteForByte) {
    std::map<QString, QByteArray> parts;
    parts["live"] = R"([{"stream_id":1}])";
    parts["vod"] = R"([{"stream_id":2}])";
    ASSERT_TRUE(list_cache::writeCacheDir(dir(), 1700000000123, parts));
    EXPECT_EQ(fs::list(dir()), (QStringList{"live.json", "live_cats.json", "series.json", "series_cats.json",
                                            "vod.json", "vod_cats.json"}));
    EXPECT_EQ(*fs::readAll(dir() + "/live.json"), R"({"at":1700000000123,"items":[{"stream_id":1}]})");
    EXPECT_EQ(*fs::readAll(dir() + "/vod_cats.json"), R"({"at":1700000000123,"items":[]})");
    // A second write replaces every file (the rename replaces an existing file).
    parts["live"] = "[]";
    ASSERT_TRUE(list_cache::writeCacheDir(dir(), 1700000000999, parts));
    EXPECT_EQ(*fs::readAll(dir() + "/live.json"), R"({"at":1700000000999,"items":[]})");
    EXPECT_EQ(fs::list(dir()).size(), 6);
}

TEST_F(CacheDir, TheCacheWriteEndingAFetchGivesTheParserBuffersBack) {
    // The parser's buffers grow with the part: for a list of 100,000 titles they held
    // 250 MB until the next refresh.
    std::string body = "[";
    for (int i = 0; i < 20000; ++i) body += (i ? "," : "") + std::string(R"({"stream_id":)") + std::to_string(i) + R"(,"name":"N"})";
    body += "]";
    ASSERT_TRUE(list_cache::parsePart({QByteArray::fromStdString(body), "live"}));
    EXPECT_GE(list_cache::parserCapacity(), body.size());
    // A second part of the same fetch reuses them.
    ASSERT_TRUE(list_cache::parsePart({QByteArray(R"([{"stream_id":1}])"), "live"}));
    EXPECT_GE(list_cache::parserCapacity(), body.size());
    writeAll(1000);
    EXPECT_EQ(list_cache::parserCapacity(), 0u);
}

TEST_F(CacheDir, ReadsWholeOrNotAtAll) {
    writeAll(1000);
    auto read = list_cache::readCacheDir(dir());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->at.toMSecsSinceEpoch(), 1000);
    EXPECT_EQ(records<LiveStream>(read->models.at("live")).size(), 1u);
    EXPECT_EQ(read->models.size(), 6u);

    // Mixed writes: the earliest "at" dates the mix.
    writePart("vod", R"({"at":500,"items":[]})");
    EXPECT_EQ(list_cache::readCacheDir(dir())->at.toMSecsSinceEpoch(), 500);

    const QByteArray broken[] = {
        R"({"at":"500","items":[]})",  R"({"at":5.0,"items":[]})", R"({"items":[]})",
        R"({"at":5,"items":{}})",      R"({"at":5,"items":[{"a":1},)", R"([1,2])",
        "", "{\"at\":5,\"items\":[\"\xff\"]}", R"({"at":5,"items":[]} x)",
    };
    for (const QByteArray& b : broken) {
        writeAll(1000);
        writePart("series_cats", b);
        EXPECT_FALSE(list_cache::readCacheDir(dir())) << b.constData();
    }
    writeAll(1000);
    QFile::remove(dir() + "/vod.json");
    writePart("vod.json.tmp", "{}");  // a leftover temporary file does not count
    QFile::rename(dir() + "/vod.json.tmp.json", dir() + "/vod.json.tmp");
    EXPECT_FALSE(list_cache::readCacheDir(dir()));
    EXPECT_FALSE(list_cache::readCacheDir(tmp.path() + "/missing"));
}

// A cache file is JSON through and through: a fault in a member the reader skips, in a
// skipped element or inside a kept list fails the whole cache, as a fault in "at" does.
TEST_F(CacheDir, ReadsNoCacheWhenAFileIsNotJson) {
    struct Case {
        const char* part;
        const char* good;
        const char* bad;
    };
    const Case cases[] = {
        {"live", R"({"at":5,"items":[{"stream_id":1,"x":true}]})", R"({"at":5,"items":[{"stream_id":1,"x":tru}]})"},
        {"live", R"({"at":5,"items":[{"stream_id":1}],"x":null})", R"({"at":5,"items":[{"stream_id":1}],"x":nul})"},
        {"live", R"({"x":[0],"at":5,"items":[]})", R"({"x":[00],"at":5,"items":[]})"},
        {"live", R"({"at":5,"items":[{"stream_id":1}]})", R"({"at":5,"items":[{"stream_id":01}]})"},
        {"live", R"({"at":5,"items":[true,{"stream_id":1}]})", R"({"at":5,"items":[tru,{"stream_id":1}]})"},
        {"vod", R"({"at":5,"items":[{"stream_id":1,"cast":["a",true]}]})",
         R"({"at":5,"items":[{"stream_id":1,"cast":["a",tru]}]})"},
        {"vod", R"({"at":5,"items":[{"stream_id":1,"cast":{"a":"\n"}}]})",
         R"({"at":5,"items":[{"stream_id":1,"cast":{"a":"\q"}}]})"},
        {"series", R"({"at":5,"items":[{"series_id":1,"backdrop_path":["u",false]}]})",
         R"({"at":5,"items":[{"series_id":1,"backdrop_path":["u",fals]}]})"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(json::parse(std::string_view(c.bad))) << c.bad;
        writeAll(1000);
        writePart(c.part, c.good);
        EXPECT_TRUE(list_cache::readCacheDir(dir())) << c.good;
        writePart(c.part, c.bad);
        EXPECT_FALSE(list_cache::readCacheDir(dir())) << c.bad;
    }
}

// The six parts, each of about the given size.
std::map<QString, QByteArray> partsOfSize(qsizetype bytes) {
    std::map<QString, QByteArray> parts;
    for (const QString& part : catalog::partNames()) {
        QByteArray items = "[";
        while (items.size() < bytes) items += (items.size() > 1 ? "," : "") + QByteArray(R"({"stream_id":1,"name":"N"})");
        parts[part] = items + "]";
    }
    return parts;
}

// A write that fails part-way leaves the parts it did not reach as they were, and no temporary
// file, also none of an earlier write that a kill cut short: on a full disk such a file holds
// the room every later write (the preferences' too) needs.
TEST_F(CacheDir, AFailedWriteLeavesNoTemporaryFile) {
    struct Case {
        const char* name;
        std::function<void(const QString& dir)> arrange;
        bool limitFileSize;  // the file size capped below the parts': the write stops with EFBIG
        QStringList replaced;
    };
    const Case cases[] = {
        {"a write cut short", {}, true, {}},
        {"a rename refused: a folder where the film part goes",
         [](const QString& dir) {
             QFile::remove(dir + "/vod.json");
             ASSERT_TRUE(QDir().mkpath(dir + "/vod.json/x"));
         },
         false, {"live", "live_cats", "vod_cats", "series_cats"}},
        {"leftovers of a write cut short",
         [](const QString& dir) {
             ASSERT_TRUE(fs::writeFile(dir + "/vod.json.tmp", {"{\"at\":"}));
             ASSERT_TRUE(fs::writeFile(dir + "/series.json.tmp", {"{"}));
         },
         true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir());
        writeAll(1000);
        if (c.arrange) c.arrange(dir());
        const auto parts = partsOfSize(64 * 1024);
        struct rlimit saved {};
        getrlimit(RLIMIT_FSIZE, &saved);
        auto* previous = signal(SIGXFSZ, SIG_IGN);
        if (c.limitFileSize) {
            struct rlimit small = saved;
            small.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        const bool wrote = list_cache::writeCacheDir(dir(), 2000, parts);
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previous);
        EXPECT_FALSE(wrote);
        EXPECT_EQ(testing_support::SmallDisk::temporaries(dir()), QStringList());
        for (const QString& part : catalog::partNames()) {
            const auto text = fs::readAll(dir() + "/" + part + ".json");
            if (part == "vod" && !c.limitFileSize) continue;  // the folder in its place
            ASSERT_TRUE(text) << part.toStdString();
            EXPECT_EQ(text->startsWith("{\"at\":2000,"), c.replaced.contains(part)) << part.toStdString();
        }
    }
}

// The disk itself full or read-only (a small tmpfs): the old cache stays whole and readable,
// nothing is left behind, and a full disk whose room a cut-short write's leftover took gets it
// back at the next write.
TEST(ListCacheDisk, AFullOrReadOnlyDiskKeepsTheOldCacheAndLeavesNothingBehind) {
    struct Case {
        const char* name;
        std::function<void(testing_support::SmallDisk&, const QString& dir)> arrange;
        bool writes;
    };
    const Case cases[] = {
        {"full", [](testing_support::SmallDisk& disk, const QString&) { disk.fill(); }, false},
        {"read-only", [](testing_support::SmallDisk& disk, const QString&) { ASSERT_TRUE(disk.readOnly(true)); }, false},
        {"full of a leftover temporary file",
         [](testing_support::SmallDisk&, const QString& dir) {
             QFile leftover(dir + "/vod.json.tmp");
             ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
             const QByteArray block(4096, 'x');
             while (leftover.write(block) == block.size() && leftover.flush()) {
             }
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::SmallDisk disk(1 << 20);
        if (!disk.mounted()) GTEST_SKIP() << disk.why().toStdString();
        const QString dir = disk.filePath("lists/0123456789abcdef");
        ASSERT_TRUE(list_cache::writeCacheDir(dir, 1000, partsOfSize(1024)));
        c.arrange(disk, dir);
        EXPECT_EQ(list_cache::writeCacheDir(dir, 2000, partsOfSize(96 * 1024)), c.writes);
        EXPECT_EQ(testing_support::SmallDisk::temporaries(disk.path()), QStringList());
        const auto read = list_cache::readCacheDir(dir);
        ASSERT_TRUE(read) << "the cache is not whole";
        EXPECT_EQ(read->at.toMSecsSinceEpoch(), c.writes ? 2000 : 1000);
        disk.readOnly(false);
    }
}

// Names from the provider lose the bidirectional overrides and isolates and the control
// characters (but tabs and line breaks) that could make them pass for others: in the records
// read from the downloaded part, from the cache and from a JSON object alike, the names of a
// film or series trimmed after that. Right-to-left scripts and plain names stay.
TEST_F(CacheDir, NamesLoseOverridesIsolatesAndControlsInEveryReader) {
    struct Case {
        const char* part;
        QByteArray answer;
        QString name;
    };
    const QString hebrew = QString::fromUtf8("\xD7\xA2\xD7\xA8\xD7\x95\xD7\xA5");
    const Case cases[] = {
        {"live", R"([{"stream_id":1,"name":"Globo\u202eSD"}])", "GloboSD"},
        {"live", "[{\"stream_id\":1,\"name\":\" \xE2\x80\xAE" "CNN \xE2\x81\xA6HD\xE2\x81\xA9 \"}]", " CNN HD "},
        {"live", R"([{"stream_id":1,"name":"\u001b[31mRed\u001b[0m Tab\tLine\n\u0001\u007f"}])", "Red Tab\tLine\n"},
        {"live", "[{\"stream_id\":1,\"name\":\"\xD7\xA2\xD7\xA8\xD7\x95\xD7\xA5 \xE2\x80\x8F\"}]", hebrew + QString::fromUtf8(" \xE2\x80\x8F")},
        {"vod", R"([{"stream_id":1,"name":"  \u202e  Film (2020) "}])", "Film (2020)"},
        {"vod", R"([{"stream_id":1,"name":"Plain film"}])", "Plain film"},
        {"series", R"([{"series_id":1,"name":"\u2067Show\u2069\u0085 "}])", "Show"},
        {"live_cats", R"([{"category_id":"1","category_name":" \u202dNews\u202c "}])", "News"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.constData());
        const auto nameOf = [&](const PartRecords& r) -> QString {
            if (const auto* v = std::get_if<std::vector<LiveStream>>(&r)) return v->empty() ? "?" : v->front().name;
            if (const auto* v = std::get_if<std::vector<VodItem>>(&r)) return v->empty() ? "?" : v->front().name;
            if (const auto* v = std::get_if<std::vector<SeriesItem>>(&r)) return v->empty() ? "?" : v->front().name;
            const auto& cats = std::get<std::vector<Category>>(r);
            return cats.empty() ? "?" : cats.front().categoryName;
        };
        const auto parsed = list_cache::parsePart({c.answer, c.part});
        ASSERT_TRUE(parsed);
        EXPECT_EQ(nameOf(parsed->models), c.name) << "from the downloaded part";
        ASSERT_TRUE(list_cache::writeCacheDir(dir(), 1, {{c.part, parsed->cache}}));
        const auto read = list_cache::readCacheDir(dir());
        ASSERT_TRUE(read);
        EXPECT_EQ(nameOf(read->models.at(c.part)), c.name) << "from the cache";
        const Json element = parse(std::string_view(c.answer.constData(), c.answer.size())).front();
        EXPECT_EQ(nameOf(Catalog::build(c.part, {element})), c.name) << "from a JSON object";
    }
    // The title key of a film is made from the cleaned name.
    const auto film = list_cache::parsePart({R"([{"stream_id":1,"name":"Matr\u202eix"}])", "vod"});
    ASSERT_TRUE(film);
    EXPECT_EQ(std::get<std::vector<VodItem>>(film->models).front().titleKey, titles::titleKey("Matrix"));
}

TEST_F(CacheDir, CacheRecordsEqualProviderRecords) {
    const auto parsed = list_cache::parsePart({kVodAnswer, "vod"});
    ASSERT_TRUE(parsed);
    std::map<QString, QByteArray> parts{{"vod", parsed->cache}};
    ASSERT_TRUE(list_cache::writeCacheDir(dir(), 1, parts));
    const auto read = list_cache::readCacheDir(dir());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->models.at("vod"), parsed->models);
}

// Cache writes that each run on a thread of their own, so writers that are not queued really
// overlap; counts the jobs of the folder that run at the same time.
struct ThreadedJobs {
    int running = 0;
    int mostAtOnce = 0;
    int jobs = 0;
    std::vector<std::thread> threads;
    ~ThreadedJobs() {
        for (std::thread& t : threads) t.join();
    }
    template <typename Fn>
    static QCoro::Task<bool> run(ThreadedJobs* self, Fn fn) {
        ++self->jobs;
        self->mostAtOnce = std::max(self->mostAtOnce, ++self->running);
        async::Promise<bool> done;
        QObject* home = QCoreApplication::instance();
        self->threads.emplace_back([fn = std::move(fn), done, home] {
            const bool ok = fn();
            QMetaObject::invokeMethod(home, [done, ok] { done.set(ok); }, Qt::QueuedConnection);
        });
        const bool ok = co_await done;
        --self->running;
        co_return ok;
    }
    void install(ListSync& sync) {
        sync.compute.writeCacheDir = [this](ListSync::Compute::Write w) {
            return run(this, [w = std::move(w)] { return list_cache::writeCacheDir(w.dir, w.atMs, w.parts); });
        };
        sync.compute.removeDir = [this](QString dir) {
            return run(this, [dir = std::move(dir)] { return fs::remove(dir); });
        };
    }
};

// The six parts of write number n: every object carries n, enough of them that two writers of
// one temporary file would mix.
std::map<QString, QByteArray> partsOfWrite(int n) {
    std::map<QString, QByteArray> parts;
    for (const QString& part : catalog::partNames()) {
        QByteArray items = "[";
        for (int i = 0; i < 4000; ++i) {
            if (i) items += ',';
            items += R"({"stream_id":)" + QByteArray::number(n) + R"(,"series_id":)" + QByteArray::number(n) +
                     R"(,"category_id":")" + QByteArray::number(n) + R"(","name":"item )" + QByteArray::number(i) +
                     R"("})";
        }
        parts[part] = items + "]";
    }
    return parts;
}

TEST(ListCacheWriters, OverlappingWritersOfOneFolderLeaveOneWholeWrite) {
    const XtreamLogin login{"http://127.0.0.1:1", "u", "p"};
    for (const bool threaded : {true, false}) {
        SCOPED_TRACE(threaded ? "a thread per job" : "the shared worker");
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/lists";
        const QString dir = root + "/" + ListSync::listKey(login);
        ThreadedJobs jobs;
        // Two synchronisers of one list (an old session's and a new one's) share the folder.
        auto first = ListSync::create(root);
        auto second = ListSync::create(root);
        qint64 at = 1'700'000'000'000;
        for (ListSync* sync : {first.get(), second.get()}) {
            if (threaded) jobs.install(*sync);
            sync->clock = [&at] { return QDateTime::fromMSecsSinceEpoch(at += 1000); };
        }
        int finished = 0;
        auto write = [&](const std::shared_ptr<ListSync>& sync, int n) {
            async::launch([&finished, sync, key = ListSync::listKey(login), n]() -> QCoro::Task<void> {
                co_await sync->_writeCache(key, partsOfWrite(n));
                ++finished;
            });
        };
        // All started before any ends; a drop queued among them.
        write(first, 1);
        write(second, 2);
        write(first, 3);
        async::launch([&finished, first, login]() -> QCoro::Task<void> {
            co_await first->drop(login);
            ++finished;
        });
        write(second, 4);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return finished == 5; }, std::chrono::seconds(60)));
        if (threaded) {
            EXPECT_EQ(jobs.jobs, 5);
            EXPECT_EQ(jobs.mostAtOnce, 1) << "jobs of one folder overlapped";
        }

        // Six part files and no temporary one, all six from the last write.
        EXPECT_EQ(fs::list(dir), (QStringList{"live.json", "live_cats.json", "series.json", "series_cats.json",
                                              "vod.json", "vod_cats.json"}));
        for (const QString& part : catalog::partNames()) {
            const std::optional<QByteArray> text = fs::readAll(dir + "/" + part + ".json");
            ASSERT_TRUE(text) << part.toStdString();
            const std::optional<Json> file = json::parse(std::string_view(text->constData(), text->size()));
            ASSERT_TRUE(file && file->is_object()) << part.toStdString();
            ASSERT_TRUE((*file)["at"].is_number_integer()) << part.toStdString();
            EXPECT_EQ((*file)["at"].get<qint64>(), at) << part.toStdString();
            const Json& items = (*file)["items"];
            ASSERT_TRUE(items.is_array());
            EXPECT_EQ(items.size(), 4000u) << part.toStdString();
            const auto foreign = std::count_if(items.begin(), items.end(),
                                               [](const Json& item) { return json::text(item, "category_id") != "4"; });
            EXPECT_EQ(foreign, 0) << part.toStdString();
        }
        const std::optional<list_cache::CacheRead> read = list_cache::readCacheDir(dir);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->at.toMSecsSinceEpoch(), at);
        EXPECT_EQ(records<VodItem>(read->models.at("vod")).front().streamId, "4");
    }
}

// The program's way out: writes started and never awaited, two of them queued behind the first
// in their folder, all end inside finishWrites, the last one whole.
TEST(ListCacheWriters, TheProgramsEndWaitsForTheWritesNobodyAwaits) {
    const XtreamLogin login{"http://127.0.0.1:1", "u", "p"};
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/lists";
    const QString dir = root + "/" + ListSync::listKey(login);
    auto sync = ListSync::create(root);
    qint64 at = 1'700'000'000'000;
    sync->clock = [&at] { return QDateTime::fromMSecsSinceEpoch(at += 1000); };
    for (int n = 1; n <= 3; ++n) async::start(sync->_writeCache(ListSync::listKey(login), partsOfWrite(n)));
    EXPECT_TRUE(ListSync::finishWrites(std::chrono::seconds(60)));
    EXPECT_EQ(fs::list(dir).size(), 6);
    const std::optional<list_cache::CacheRead> read = list_cache::readCacheDir(dir);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->at.toMSecsSinceEpoch(), at);
    EXPECT_EQ(records<VodItem>(read->models.at("vod")).front().streamId, "3");
    EXPECT_TRUE(ListSync::finishWrites(std::chrono::seconds(1)));  // nothing left: at once
}

}  // namespace
