// The content rules: adult names, ratings, version labels, the time left, the featured-title
// match, the home channels with their cached index, and the focus after a row changes.
#include "ui/kit/content.h"
#include "ui/kit/strings.h"

#include <gtest/gtest.h>

namespace {

// Language is shared state behind Strings::lang(), so a test that changed it and returned early
// would leak into later ones. The initializer list stores the current value in old before the body
// sets the new one, and the destructor puts it back on every way out of the block, a failed ASSERT
// included.
struct LangScope {
    explicit LangScope(const char* lang) : old(Strings::lang().value()) { Strings::lang().setValue(lang); }
    ~LangScope() { Strings::lang().setValue(old); }
    QString old;
};

// The title key comes from the name through titles::titleKey, so "Duna" and "Duna 4K" end up with
// one key and can stand in for each other in a title match. An empty tmdb and a year of 0 mean
// unknown.
VodItem film(QString id, QString name, QString cat, QString tmdb = {}, int year = 0) {
    VodItem v;
    v.streamId = id;
    v.name = name;
    v.categoryId = cat;
    v.tmdbId = tmdb;
    v.year = year;
    v.titleKey = titles::titleKey(name);
    return v;
}

// featuredFromTmdb reads its items only through such accessors, which lets one matcher serve
// several item types. Designated initializers must keep the order in which ItemFields declares its
// members.
const content::ItemFields<VodItem> kFilm{
    .categoryId = [](const VodItem& v) { return v.categoryId; },
    .name = [](const VodItem& v) { return v.name; },
    .tmdbId = [](const VodItem& v) { return v.tmdbId; },
    .titleKey = [](const VodItem& v) { return v.titleKey; },
    .year = [](const VodItem& v) { return v.year; },
};

// The original title is the last parameter here although the struct has it before the year, so
// most cases can leave it out. A year of 0 means unknown and does not block a title match.
TmdbPick pick(qint64 id, QString title, qint64 year = 0, QString original = {}) {
    return TmdbPick{.id = id, .title = title, .originalTitle = original, .year = year};
}

// Reduces the result to stream ids in result order. QStringList equality is order-sensitive, so
// the expected lists check the ranking as well as the selection.
QStringList ids(const std::vector<const VodItem*>& items) {
    QStringList out;
    for (const VodItem* v : items) out << v->streamId;
    return out;
}

LiveStream stream(QString id, QString name, QString cat) {
    LiveStream s;
    s.streamId = id;
    s.name = name;
    s.categoryId = cat;
    return s;
}

// Returns the stream id of each group's first stream, not its name. That tells apart groups that
// share a channel name: "6" is the Globo of category 30, "1" would be the one of category 10.
QStringList names(const std::vector<const LiveGroup*>& groups) {
    QStringList out;
    for (const LiveGroup* g : groups) out << g->first().streamId;
    return out;
}

}  // namespace

TEST(ContentAdult, TextAndNameRules) {
    struct Case {
        const char* text;
        bool text_;
        bool name;
    };
    // The name rule is the wider one: each row that passes the text rule passes it too.
    // "Adultério" fails as text because a letter follows "adult", yet passes as a name because the
    // letters are in it. An underscore counts as a word edge, so "a_adult" passes both. The number
    // 18 needs a plus sign on one side, with or without a space, so "Canal 18" passes neither.
    const std::vector<Case> cases = {
        {"Canal Adulto", true, true},
        {"XXX Filmes", true, true},
        {"Hot +18", true, true},
        {"18+ Club", true, true},
        {"Hot + 18", true, true},
        {"only fans", true, true},
        {"OnlyFans VIP", true, true},
        {"EROTICA", true, true},
        {"Erótico Noite", true, true},
        {"PORNHUB", true, true},
        {"nsfw", true, true},
        {"Sexy Hot", true, true},
        {"Sexo e Saúde", false, false},
        // The substring rule of names only.
        {"Pornô", true, true},
        {"Adulting 101", false, true},
        {"Adultério", false, true},
        {"Taxxxi", false, true},
        // Word edges: a letter or digit on either side, including accented letters.
        {"adultos", true, true},
        {"2adult", false, true},
        {"éadult", false, true},
        {"a_adult", true, true},
        {"Privacy Policy", true, true},
        {"Globo HD", false, false},
        {"Canal 18", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(content::isAdultText(c.text), c.text_) << c.text;
        EXPECT_EQ(content::isAdultName(c.text), c.name) << c.text;
    }
}

TEST(ContentAdult, CategoryByFirstMatchingId) {
    // Id "2" is listed twice with the adult name first, and the first entry decides. An id that is
    // not in the list, such as "9", counts as not adult.
    const std::vector<Category> cats = {{"1", "Filmes"}, {"2", "Adultos"}, {"2", "Outros"}, {"3", "Pornô"}};
    EXPECT_FALSE(content::isAdultCategory(cats, "1"));
    EXPECT_TRUE(content::isAdultCategory(cats, "2"));
    EXPECT_TRUE(content::isAdultCategory(cats, "3"));
    EXPECT_FALSE(content::isAdultCategory(cats, "9"));
    EXPECT_FALSE(content::isAdultCategory({}, "1"));
    // The set agrees with the single test for every id, the first category of an id deciding.
    const std::vector<Category> mixed = {{"1", "Filmes"}, {"1", "Adultos"}, {"2", "Adultos"}, {"2", "Outros"}, {"3", "Pornô"}};
    // Here id "1" has its harmless name first and its adult name second. Collecting the id of
    // every adult entry would wrongly add "1", so the set has to remember the ids it has already
    // seen, even those that were not adult.
    const QSet<QString> adult = content::adultCategoryIds(mixed);
    EXPECT_EQ(adult, (QSet<QString>{"2", "3"}));
    for (const Category& c : mixed) EXPECT_EQ(adult.contains(c.categoryId), content::isAdultCategory(mixed, c.categoryId)) << c.categoryId.toStdString();
    EXPECT_TRUE(content::adultCategoryIds({}).isEmpty());
}

TEST(ContentFormats, RatingInBothLanguages) {
    struct Case {
        const char* raw;
        const char* pt;
        const char* en;
    };
    // Zero, negative, empty and unreadable ratings give an empty text. The zero test looks at the
    // value before rounding: "0" shows nothing, while "0.04" is above zero and shows as "0.0".
    // Spaces around the number are ignored, and one decimal is shown even for "8".
    const std::vector<Case> cases = {
        {"7.46", "7,5", "7.5"}, {"8", "8,0", "8.0"}, {" 6.04 ", "6,0", "6.0"}, {"0", "", ""},
        {"", "", ""},           {"abc", "", ""},     {"-3", "", ""},           {"nan", "", ""},
        {"0.04", "0,0", "0.0"},
    };
    for (const Case& c : cases) {
        {
            // This scope ends with the inner block, so the English scope below saves the language
            // from before the case and not "pt".
            LangScope pt("pt");
            EXPECT_EQ(content::ratingText(c.raw), QString::fromUtf8(c.pt)) << c.raw;
        }
        LangScope en("en");
        EXPECT_EQ(content::ratingText(c.raw), QString::fromUtf8(c.en)) << c.raw;
    }
}

TEST(ContentFormats, VersionLabelsAndTimeLeft) {
    {
        LangScope pt("pt");
        EXPECT_EQ(content::versionLabel("4k"), "4K");
        EXPECT_EQ(content::versionLabel("fullhd"), "Full HD");
        EXPECT_EQ(content::versionLabel("atmos"), "Atmos");
        EXPECT_EQ(content::versionLabel("dual"), QString::fromUtf8("Dual áudio"));
        EXPECT_EQ(content::versionLabel("leg"), "Legendado");
    }
    {
        LangScope en("en");
        EXPECT_EQ(content::versionLabel("nacional"), "Brazilian");
        EXPECT_EQ(content::versionLabel("imax"), "IMAX");
        // Without a text the key shows as itself.
        EXPECT_EQ(content::versionLabel("zzz"), "fl_ver_zzz");
    }
    struct Case {
        qint64 ms;
        const char* text;
    };
    // The time is rounded to the nearest minute, with 1 as the minimum, before it is split into
    // hours. So 90,000 ms gives 2 min and 89,999 ms gives 1, and 59 min 40 s becomes 60 minutes
    // and shows as "1h", never "60 min". Minutes after an hour have two digits, and a full hour
    // drops them.
    const std::vector<Case> cases = {
        {0, "1 min"},           {20'000, "1 min"},       {90'000, "2 min"},  {89'999, "1 min"},
        {59 * 60'000, "59 min"}, {(59 * 60 + 40) * 1000, "1h"}, {3'600'000, "1h"}, {3'900'000, "1h 05min"},
        {2 * 3'600'000, "2h"},  {(2 * 60 + 45) * 60'000, "2h 45min"},
    };
    for (const Case& c : cases) EXPECT_EQ(content::formatLeft(c.ms), c.text) << c.ms;
}

TEST(ContentFeatured, MatchesByTmdbIdThenTitleAndYear) {
    const std::vector<Category> cats = {{"1", "Filmes"}, {"9", "Adultos"}};
    // The two Matrix entries work together: "d" has the TMDB id but sits in an adult category, so
    // a pick of 603 must pass over it and still reach "e" by title.
    const std::vector<VodItem> items = {
        film("a", "Duna", "1", "438631", 2021),
        film("b", "Duna 4K", "1", "", 2021),   // same title key, no TMDB id
        film("c", "Oppenheimer", "1", "", 2023),
        film("d", "Matrix", "9", "603", 1999),  // adult category: never featured
        film("e", "Matrix", "1", "", 1999),
        film("f", "Tenet", "1", "999", 2020),   // another TMDB id: no title match for 577922
        film("g", "Adultério", "1", "", 2010),  // only the name test of isAdultText applies
        film("h", "Hot +18", "1", "5", 2010),
        film("i", "Barbie", "1", "", 0),
    };
    struct Case {
        const char* what;
        std::vector<TmdbPick> picks;
        QStringList expected;
    };
    // An item is used once. In the first case pick 438631 takes "a" by id; the second pick with
    // that id finds "a" taken and falls back to title and year, which gives "b". Known years may
    // differ by one at most: 2022 reaches the 2023 film, 2021 does not. The result follows the
    // picks, not the items, hence "i", "c", "a" in the last case.
    const std::vector<Case> cases = {
        {"by id, then the same id again falls back to the title", {pick(438631, "Dune"), pick(438631, "Duna", 2021)}, {"a", "b"}},
        {"title with a year one apart", {pick(1, "Oppenheimer", 2022)}, {"c"}},
        {"title with a year two apart", {pick(1, "Oppenheimer", 2021)}, {}},
        {"original title", {pick(1, "Oppenheimer: O Filme", 2023, "Oppenheimer")}, {"c"}},
        {"item year unknown", {pick(1, "Barbie", 2023)}, {"i"}},
        {"adult category skipped", {pick(603, "Matrix", 1999)}, {"e"}},
        {"other TMDB id blocks the title match", {pick(577922, "Tenet", 2020)}, {}},
        {"accented adult name may be featured", {pick(2, "Adultério")}, {"g"}},
        {"adult text never", {pick(5, "Hot +18")}, {}},
        {"panel order kept", {pick(1, "Barbie"), pick(1, "Oppenheimer"), pick(438631, "Duna")}, {"i", "c", "a"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(content::featuredFromTmdb(c.picks, items, cats, kFilm)), c.expected) << c.what;
    EXPECT_TRUE(content::featuredFromTmdb({}, items, cats, kFilm).empty());
    EXPECT_TRUE(content::featuredFromTmdb<VodItem>({pick(1, "Duna")}, {}, cats, kFilm).empty());
}

TEST(ContentFeatured, AtMostTwenty) {
    std::vector<VodItem> items;
    std::vector<TmdbPick> picks;
    // The picks carry a title that no item has, so only the TMDB ids 1000 to 1029 can match. All
    // 30 would match, and the limit keeps the first 20 picks.
    for (int i = 0; i < 30; ++i) {
        items.push_back(film(QString::number(i), QStringLiteral("Title %1x").arg(i), "1", QString::number(1000 + i)));
        picks.push_back(pick(1000 + i, "whatever"));
    }
    const auto out = content::featuredFromTmdb(picks, items, {}, kFilm);
    // ASSERT stops the test here on a wrong size, since front() and back() on an empty vector are
    // undefined.
    ASSERT_EQ(out.size(), 20u);
    EXPECT_EQ(out.front()->streamId, "0");
    EXPECT_EQ(out.back()->streamId, "19");
}

TEST(ContentHome, ChannelKeys) {
    struct Case {
        const char* name;
        const char* key;
    };
    // A short country tag in front is dropped, whether in brackets or followed by a colon or bar,
    // and also when two come in a row. "[B]" is too short to count, and "ESPN:" and "Canal:" are
    // too long, so their letters stay. The rest is lowercased, loses its accents, and has each run
    // of other characters turned into one space; "!!!" leaves an empty key.
    const std::vector<Case> cases = {
        {"[BR] Globo HD", "globo hd"},  {"BR: Globo HD", "globo hd"},   {" br | Globo  HD ", "globo hd"},
        {"[BRA]SBT", "sbt"},            {"[B] Globo", "b globo"},      {"Record-TV (SP)", "record tv sp"},
        {"ESPN: Brasil", "espn brasil"},     {"Canal: Um", "canal um"},     {"Télé Ação", "tele acao"},
        {"[BR] BR: Band", "band"},      {"", ""},                      {"!!!", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(content::homeChannelKey(QString::fromUtf8(c.name)), c.key) << c.name;
}

TEST(ContentHome, PanelNamesMatchChannelsOnceAndNeverAdult) {
    const QStringList tags = {"FHD", "HD", "SD"};
    const std::vector<LiveStream> live = {
        stream("1", "Globo HD", "10"),   stream("2", "Globo FHD", "10"), stream("3", "SBT", "10"),
        stream("4", "Sexy Hot", "10"),   stream("5", "Band", "20"),       stream("6", "Globo SD", "30"),
        stream("7", "Record", "30"),     stream("8", "Hot +18 Canal", "30"),
    };
    const std::vector<Category> cats = {{"30", "Variedades"}, {"10", "Abertos"}, {"20", "Adultos"}};
    auto build = std::make_shared<const LiveBuild>(LiveGroups::build(live, tags, true));
    // The first two names both reduce to "globo", so the second adds nothing. "Sexy Hot" and "Hot
    // +18 Canal" drop out by their own names, "Band" through its adult category "20", and "Nada"
    // has no channel. That leaves Globo, SBT and Record in the order asked for.
    const auto out = content::homeLiveFromPanel({"[BR] Globo", "BR: GLOBO", "Sexy Hot", "Band", "SBT", "Record", "Nada", "Hot +18 Canal"},
                                                build, cats, tags);
    // Category order decides which Globo wins: "30" comes first in the list.
    EXPECT_EQ(names(out), QStringList({"6", "3", "7"}));
    EXPECT_TRUE(content::homeLiveFromPanel({}, build, cats, tags).empty());
}

TEST(ContentHome, IndexCachedPerBuildAndRemadeOnChange) {
    const QStringList tags = {"HD"};
    std::vector<LiveStream> live;
    for (int i = 0; i < 40; ++i) live.push_back(stream(QString::number(i), QStringLiteral("Canal %1 HD").arg(i), "1"));
    std::vector<Category> cats = {{"1", "Todos"}};
    QStringList wanted;
    for (int i = 0; i < 30; ++i) wanted << QStringLiteral("Canal %1").arg(i);

    auto build = std::make_shared<const LiveBuild>(LiveGroups::build(live, tags, true));
    // The counter runs for the whole process and other tests raise it too, so only differences
    // from this value mean anything.
    const int before = content::detail::homeIndexBuilds();
    EXPECT_EQ(content::homeLiveFromPanel(wanted, build, cats, tags).size(), 20u);
    content::homeLiveFromPanel(wanted, build, cats, tags);
    EXPECT_EQ(content::detail::homeIndexBuilds(), before + 1) << "the second call reuses the index";
    // Other tags, or another category list, make it again.
    content::homeLiveFromPanel(wanted, build, cats, {"HD", "SD"});
    EXPECT_EQ(content::detail::homeIndexBuilds(), before + 2);
    // An equal copy still counts as another list: the index goes by which list it was made from,
    // not by comparing contents. A caller that passes a fresh copy each time gets no benefit from
    // the cache.
    const std::vector<Category> other = cats;
    content::homeLiveFromPanel(wanted, build, other, {"HD", "SD"});
    EXPECT_EQ(content::detail::homeIndexBuilds(), before + 3);
    // The entry goes with its build.
    const int entries = content::detail::homeIndexEntries();
    // This drops the last reference to the build. The cache must not own the build, or it would
    // stay alive here and its entry with it. The count falls by just one, so the three indexes
    // made above shared a single entry.
    build.reset();
    EXPECT_EQ(content::detail::homeIndexEntries(), entries - 1);
}

TEST(ContentRows, ColumnAfterChange) {
    struct Case {
        std::vector<QString> before, after;
        int index, expected;
    };
    // Focus follows its key when the key is still there: "c" at index 2 moves to 0, "b" at 1 moves
    // to 3. When the key is gone, the old index is kept but held inside the new row, so 5 becomes
    // 1 in a row of two. A negative index or an empty new row gives 0.
    const std::vector<Case> cases = {
        {{"a", "b", "c"}, {"c", "a"}, 2, 0},
        {{"a", "b", "c"}, {"x", "y"}, 5, 1},
        {{"a", "b", "c"}, {"x", "y", "z", "b"}, 1, 3},
        {{"a", "b", "c"}, {"x", "y", "z"}, 1, 1},
        {{"a"}, {}, 0, 0},
        {{"a"}, {"x", "y"}, -1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(content::columnAfterChange(c.before, c.after, c.index), c.expected);
    // Key lists work the same way.
    EXPECT_EQ(content::columnAfterChange<int>({1, 2, 3}, {3, 2}, 1), 1);
}
