#include "core/catalog/catalog_order.h"
#include "core/catalog/titles.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char* in;
    const char* out;
};

TEST(Titles, FoldText) {
    const TextCase cases[] = {
        {"", ""},
        {"ÉLITE", "elite"},
        {"a\t\tb", "a b"},
        {"  Ação   Total ", "acao total"},
        {"ÁÀÂÃÄÅ éèêë ÍÌÎÏ óòôõö úùûü Ç Ñ ýÿ", "aaaaaa eeee iiii ooooo uuuu c n yy"},
        {"Straße ж 東京", "straße ж 東京"},
        {"A\u00a0\u2003B\n", "a b"},
        {"ØRE × ÞORN ß µ", "øre × þorn ß µ"},
        {"ŸES Ÿ", "yes y"},
    };
    for (const auto& c : cases) EXPECT_EQ(titles::foldText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(Titles, TitleKey) {
    const TextCase cases[] = {
        {"[PT] BR | Cidade Alta 2 (2010) 4K", "cidade alta 2"},
        {"Orbit 1999", "orbit"},
        {"1917", "1917"},
        {"[4K]", ""},
        {"HD", ""},
        {"US: The Studio (2005)", "the studio"},
        {"Ação: O Filme - Dublado", "acao o filme"},
        {"Film 2040", "film 2040"},
        {"A (b) [c] d", "a d"},
        {"Open ( paren", "open paren"},
        {"Tudo [ao] (Vivo) 1999", "tudo"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(titles::titleKey(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Latin-1 titles take a one-pass path; a trailing em space (trimmed like any blank) sends the
// same title down the general path, so the two must agree on every title.
TEST(Titles, Latin1TitlesKeyAsTheGeneralRulesDo) {
    static const char* pieces[] = {"[PT] ", "BR | ", "US: ", "Orbit", "orbit", "HD", "4k", "Dublado", " ", "  ",
                                   "\t", "(", ")", "[", "]", "(2010)", "1999", "2040", "-", ":", "|", "x264",
                                   "A", "b", "Z9", "The", "1080p", "a.b", "[4K]", "(sub)", "Leg", "Ação",
                                   "ÉLITE", "\u00a0", "Straße", "Ø×Þ", "ÿ", "µ", "ÀÉÎÕÜÇÑÝ", "[Çà]", "[(1999)] ",
                                   "((2001))", "[a (2002) b]", "(19", "99)"};
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 5000; ++round) {
        std::string title;
        for (int n = static_cast<int>(next() >> 28) + 1; n > 0; --n) title += pieces[(next() >> 16) % std::size(pieces)];
        const QString latin1 = QString::fromStdString(title);
        const TitleKeyYear fast = titles::titleKeyYear(latin1);
        const TitleKeyYear general = titles::titleKeyYear(latin1 + QChar(0x2003));
        ASSERT_EQ(fast.key, general.key) << title;
        ASSERT_EQ(fast.year, general.year) << title;
    }
}

TEST(Titles, TitleYear) {
    const std::pair<const char*, int> cases[] = {
        {"Film (1999) (2021)", 2021}, {"Film 2019", 2019},     {"2019", 0},
        {"Film (1899)", 0},           {"Film (2035)", 2035},   {"Film (2036) 1999", 1999},
        {"Film (2040) (1990)", 1990}, {"Film (3000)", 0},      {"", 0},
        {"[(1999)] Film", 1999},      {"[a (2001) b] Film", 2001}, {"Film ((2002))", 2002},
        {"[(1999)(2000)] Film", 2000}, {"[(1999)] Film (2004)", 2004},
        {"Filme (2003) Ж", 2003},
    };
    for (const auto& [in, year] : cases) EXPECT_EQ(titles::titleYear(QString::fromUtf8(in)), year) << in;
}

TEST(Titles, SplitYear) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Title (2019)", "Title", "2019"},
        {"(2019)", "", "2019"},
        {"Title – 1999", "Title", "1999"},
        {"Title | 2001 ", "Title", "2001"},
        {"Title - 2100", "Title - 2100", ""},
        {" Plain ", " Plain ", ""},
    };
    for (const auto& [in, title, year] : cases) {
        const TitleYear ty = titles::splitYear(QString::fromUtf8(in));
        EXPECT_EQ(ty.title, QString::fromUtf8(title)) << in;
        EXPECT_EQ(ty.year, QString::fromUtf8(year)) << in;
    }
}

TEST(Titles, VersionTags) {
    struct Case {
        const char* in;
        std::vector<QString> tags;
        const char* base;
    };
    const Case cases[] = {
        {"Ocean 4K HDR", {"4k", "hdr"}, "Ocean"},
        {"Filme [4K HDR]", {"4k", "hdr"}, "Filme"},
        {"Filme (Dublado)", {"dub"}, "Filme"},
        {"Filme - Versão Estendida", {"estendida"}, "Filme"},
        {"Filme (2019)", {}, "Filme (2019)"},
        {"(4K)", {}, "(4K)"},
        {"HD 4K", {"4k"}, "HD"},
        {"Film (L)", {"leg"}, "Film"},
        {"Film 4K 4K", {"4k"}, "Film"},
        {"Film Dolby Atmos", {"atmos"}, "Film"},
        {"Film [4K Extra]", {}, "Film [4K Extra]"},
        {"  Film  Full HD | ", {"fullhd"}, "Film"},
        {"4K", {}, "4K"},
    };
    for (const auto& c : cases) {
        const VersionSplit v = titles::versionTags(QString::fromUtf8(c.in));
        EXPECT_EQ(v.tags, c.tags) << c.in;
        EXPECT_EQ(v.base, QString::fromUtf8(c.base)) << c.in;
    }
}

TEST(CatalogOrder, ParseAndName) {
    EXPECT_EQ(CatalogOrder::parse("Newest"), CatalogOrder::newest);
    EXPECT_EQ(CatalogOrder::parse("oldest"), CatalogOrder::oldest);
    EXPECT_EQ(CatalogOrder::parse("alphabetical"), CatalogOrder::alphabetical);
    EXPECT_EQ(CatalogOrder::parse(""), CatalogOrder::newest);
    EXPECT_EQ(CatalogOrder(CatalogOrder::oldest).name(), "oldest");
}

// Each order reads back from its stored name and names the text key of its label.
TEST(CatalogOrder, NamesAndLabelKeys) {
    struct Case {
        CatalogOrder::Value order;
        const char* name;
        const char* labelKey;
    };
    const Case cases[] = {
        {CatalogOrder::newest, "newest", "fl_sort_newest"},
        {CatalogOrder::oldest, "oldest", "fl_sort_oldest"},
        {CatalogOrder::alphabetical, "alphabetical", "fl_sort_az"},
    };
    for (const Case& c : cases) {
        const CatalogOrder order(c.order);
        EXPECT_EQ(order.name(), c.name);
        EXPECT_EQ(order.labelKey(), c.labelKey) << c.name;
        EXPECT_EQ(CatalogOrder::parse(order.name()), c.order) << c.name;
    }
}

TEST(CatalogOrder, OrdersDatedFirstAndKeepsTies) {
    struct Item {
        int added;
        QString name;
        int tag;
    };
    const std::vector<Item> items = {{5, "b", 0}, {0, "Á", 1}, {9, "a", 2}, {-1, "c", 3}, {5, "B", 4}};
    auto tags = [](const std::vector<Item>& v) {
        std::vector<int> out;
        for (const auto& i : v) out.push_back(i.tag);
        return out;
    };
    auto added = [](const Item& i) { return i.added; };
    auto name = [](const Item& i) { return i.name; };
    EXPECT_EQ(tags(catalog_order::orderCatalog(items, CatalogOrder::newest, added, name)),
              (std::vector<int>{2, 0, 4, 1, 3}));
    EXPECT_EQ(tags(catalog_order::orderCatalog(items, CatalogOrder::oldest, added, name)),
              (std::vector<int>{0, 4, 2, 1, 3}));
    // Folded names: "a", "a" (from Á), "b", "b", "c"; ties keep input order.
    EXPECT_EQ(tags(catalog_order::orderCatalog(items, CatalogOrder::alphabetical, added, name)),
              (std::vector<int>{1, 2, 0, 4, 3}));
    EXPECT_EQ(tags(items), (std::vector<int>{0, 1, 2, 3, 4}));  // input untouched
}

}  // namespace
