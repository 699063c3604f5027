/*
 * Pins how raw live streams become channels, from splitting a name into a base and a quality tag
 * up to the complete build, which is checked against a second, plain version of the same rules.
 * Streams with a tag join by category and upper-cased base, and their variants also join one set
 * per base across categories. Variants are sorted best first before they are labelled, since
 * repeats are numbered by position. The set's labels are then carried back into the channels. The
 * table tests fix single helpers, and the closing test compares builds of seeded random lists with
 * the plain version, field by field.
 */
#include "core/catalog/live_groups.h"

#include "core/catalog/titles.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <map>

namespace {

// Only the name is decoded as UTF-8, because names are the one argument here that carries accents
// and superscripts.
LiveStream stream(const char* id, const char* name, const char* cat = "1", const char* icon = "", bool archive = false) {
    LiveStream s;
    s.streamId = QString::fromLatin1(id);
    s.name = QString::fromUtf8(name);
    s.categoryId = QString::fromLatin1(cat);
    s.streamIcon = QString::fromLatin1(icon);
    s.tvArchive = archive;
    return s;
}

// The split takes the first tag in the list that fits, so the list has to be longest first: with
// "HD" ahead of "FULL HD", "Nova Full HD" would split into "Nova Full" and "HD".
QStringList defaultTags() {
    QStringList tags{"HD", "FHD", "SD", "4K", "UHD", "FULL HD", "ALT", "H265", "HD ALT"};
    return LiveGroups::sortByLength(tags);
}

// Renders variants as "id=label" in their stored order, so one string comparison checks both the
// sorting and the labelling.
QString labels(const std::vector<LiveVariant>& vs) {
    QStringList out;
    for (const auto& v : vs) out << v.stream.streamId + u'=' + v.label;
    return out.join(u',');
}

// The returned reference points into the build, so the build has to outlive it.
const LiveGroup& only(const LiveBuild& b, const char* cat) {
    const auto* groups = b.byCategory.find(QString::fromLatin1(cat));
    EXPECT_TRUE(groups && groups->size() == 1);
    return groups->front();
}

}  // namespace

TEST(LiveGroups, SplitNames) {
    struct Case {
        const char* name;
        const char* base;
        const char* tag;
    };
    const Case cases[] = {
        {"Nova HD", "Nova", "HD"},
        {"  Nova   fhd ", "Nova", "FHD"},      // tags in any case, white space collapsed
        {"Nova HD 2", "Nova", "HD 2"},         // a source number after a split tag
        {"Nova HD2", "Nova", "HD2"},
        {"Nova HD ALT", "Nova", "HD ALT"},     // the longest tag first
        {"Nova Full HD", "Nova", "FULL HD"},
        {"Nova FULL HD 3", "Nova", "FULL HD 3"},
        {"Nova ALT 2", "Nova ALT 2", ""},      // ALT may not stand before a source number
        {"HD", "HD", ""},                      // a name equal to a tag keeps no tag
        {"hd", "hd", ""},
        {"HD 2", "HD 2", ""},
        {"Nova", "Nova", ""},
        {"NovaHD", "NovaHD", ""},              // the tag needs a blank before it
        {"", "", ""},
        {"   ", "", ""},
        {"Nova 12", "Nova 12", ""},
    };
    // The split does not sort the tags itself; it relies on receiving them longest first, as here.
    const QStringList tags = defaultTags();
    for (const auto& c : cases) {
        const NameSplit s = LiveGroups::split(QString::fromUtf8(c.name), tags);
        EXPECT_EQ(s, (NameSplit{QString::fromUtf8(c.base), QString::fromUtf8(c.tag)})) << c.name;
    }
}

// The clean name and the badge are two halves of one name: the badge is made from what follows the
// clean name. A quality word is therefore shown either in the name or in the badge, as with "HD
// FHD", where "HD" stays the name and "FHD" becomes the badge.
TEST(LiveGroups, NamesMadeOnlyOfQualityWordsOrEmpty) {
    struct Case {
        const char* name;
        const char* clean;
        const char* badge;
    };
    const Case cases[] = {
        {"HD", "HD", ""},                         // only a quality word: unchanged, no badge
        {"  fhd  ", "fhd", ""},
        {"HD FHD", "HD", "FHD"},                  // the first word stays
        {"4K UHD HEVC", "4K", "UHD HEVC"},
        {"", "", ""},
        {"   ", "", ""},
        {"Nova Alternativo HD", "Nova", "ALT HD"},
        {"Nova h.265 hevc", "Nova", "H265 HEVC"},
        {"Nova   HD   ALT", "Nova", "HD ALT"},
        {"Nova HDTV", "Nova HDTV", ""},
        {"Nova HD Plus", "Nova HD Plus", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(live_groups::cleanChannelName(QString::fromUtf8(c.name)), QString::fromUtf8(c.clean)) << c.name;
        EXPECT_EQ(LiveGroups::singleBadge(QString::fromUtf8(c.name)), QString::fromUtf8(c.badge)) << c.name;
    }

    // Streams named only by quality words, or not at all, each keep a channel of their own.
    const auto b = LiveGroups::build({stream("1", "HD"), stream("2", "HD"), stream("3", ""), stream("4", "  ")},
                                     defaultTags(), true);
    const auto* groups = b.byCategory.find("1");
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 4u);
    // The two "HD" streams have equal names but no split tag, so they are keyed by stream id and
    // stay apart instead of joining under the name.
    EXPECT_EQ((*groups)[0].key, "id|1");
    EXPECT_EQ((*groups)[0].name, "HD");
    EXPECT_EQ((*groups)[0].badge, "");
    EXPECT_EQ((*groups)[2].name, "");
    // An empty name still yields a visible placeholder.
    EXPECT_EQ(live_groups::channelInitials((*groups)[2].name), "?");
    EXPECT_EQ(live_groups::channelInitials((*groups)[3].name), "?");
    EXPECT_TRUE(b.sets.isEmpty());
}

// Rank orders qualities from 0 (none known) through SD 1, HD 2 and FHD 3 to 4K and UHD, which
// share 4. The alternative flag is separate and decides only between variants of equal rank.
TEST(LiveGroups, TagsInAnyCase) {
    struct Case {
        const char* tag;
        int rank;
        bool alt;
        const char* word;
    };
    const Case cases[] = {
        {"", 0, false, ""},        {"sd", 1, false, "SD"},       {"HD", 2, false, "HD"},    {"hd 2", 2, true, "HD"},
        {"fhd", 3, false, "FHD"},  {"Full HD", 3, false, "FHD"}, {"FULLHD", 3, false, "FHD"}, {"4k", 4, false, "4K"},
        {"UHD", 4, false, "UHD"},  {"HD ALT", 2, true, "HD"},    {"hd alt", 2, false, "HD"}, {"HD²", 2, true, "HD"},
        {"HD⁴", 2, true, "HD"},    {"H265", 0, true, ""},        {"HEVC", 0, false, ""},
    };
    for (const auto& c : cases) {
        const QString tag = QString::fromUtf8(c.tag);
        EXPECT_EQ(LiveGroups::rank(tag), c.rank) << c.tag;
        EXPECT_EQ(LiveGroups::isAlt(tag), c.alt) << c.tag;  // "ALT" is matched in upper case only
        EXPECT_EQ(LiveGroups::qualityWord(tag), QString::fromUtf8(c.word)) << c.tag;
    }

    // Tags may arrive as one comma-separated string or as an array. Both are trimmed, upper-cased
    // and stripped of blanks and repeats.
    struct Parse {
        Json value;
        QStringList tags;
    };
    const Parse parses[] = {
        {" fhd , hd,FHD ,, ", {"FHD", "HD"}},
        {Json::array({"hd", " full   hd ", nullptr, 4, "HD", ""}), {"HD", "FULL HD", "4"}},
        {Json(42), {}},
        {Json::object({{"a", "HD"}}), {}},
        {Json(), {}},
        {"", {}},
    };
    // Array elements are judged singly: null is dropped while the number 4 becomes the tag "4". A
    // bare number, an object, null and an empty string all give an empty list.
    for (const auto& p : parses) EXPECT_EQ(LiveGroups::parseTags(p.value), p.tags) << p.value.dump();

    QStringList tags{"HD", "FULL HD", "SD", "FHD", "4K"};
    QStringList& same = LiveGroups::sortByLength(tags);
    // Sorting happens in place and returns the same list, which lets callers pass the call
    // straight into a build; it needs a named list to work on.
    EXPECT_EQ(&same, &tags);
    // Tags of equal length keep their given order, so "HD", "SD" and "4K" stay as they were.
    EXPECT_EQ(tags, (QStringList{"FULL HD", "FHD", "HD", "SD", "4K"}));

    // Lower-case names group with upper-case tags; a tag list in lower case is upper-cased by
    // parseTags before it reaches the build.
    QStringList parsed = LiveGroups::parseTags(Json("hd,fhd"));
    const auto b = LiveGroups::build({stream("1", "nova hd"), stream("2", "NOVA Fhd")}, LiveGroups::sortByLength(parsed), true);
    const LiveGroup& g = only(b, "1");
    EXPECT_EQ(g.variants.size(), 2u);
    // FHD has rank 3 and HD rank 2, so the second stream becomes the best one although it came
    // later.
    EXPECT_EQ(g.best().streamId, "2");
}

TEST(LiveGroups, ChannelsVariantsSetsAndBadges) {
    const auto b = LiveGroups::build(
        {stream("1", "Nova HD", "10", "", false), stream("2", "Nova FHD", "10", "http://logo/nova.png", true),
         stream("3", "Nova HD", "20"), stream("4", "Nova HD", "20"), stream("5", "Nova HD 2", "20"),
         stream("6", "Sport 2", "10"), stream("7", "Nova HD", "30")},
        defaultTags(), true);

    ASSERT_EQ(b.byCategory.size(), 3u);
    QStringList cats;
    for (const auto& [id, groups] : b.byCategory) cats << id;
    // Categories are walked in the order in which their first streams appear.
    EXPECT_EQ(cats, (QStringList{"10", "20", "30"}));

    const auto* ten = b.byCategory.find("10");
    ASSERT_EQ(ten->size(), 2u);
    const LiveGroup& nova = (*ten)[0];
    EXPECT_EQ(nova.key, "g|10|NOVA");
    EXPECT_EQ(nova.name, "Nova");
    EXPECT_EQ(nova.badge, "FHD");
    // The first stream is the earliest in the input, while the variants are sorted best first.
    // Here the two differ: stream 1 came first, stream 2 is best.
    EXPECT_EQ(nova.first().streamId, "1");
    EXPECT_EQ(nova.best().streamId, "2");
    // The icon comes from the best variant that has one. The archive flag is set when at least one
    // variant has it, here only stream 2.
    EXPECT_EQ(nova.icon, "http://logo/nova.png");
    EXPECT_TRUE(nova.tvArchive);
    EXPECT_EQ(nova.setKey, "q|NOVA");

    const LiveGroup& sport = (*ten)[1];
    // The bare number in "Sport 2" follows no quality tag, so nothing is split off; the channel is
    // keyed by its stream id and belongs to no set.
    EXPECT_EQ(sport.key, "id|6");
    EXPECT_EQ(sport.name, "Sport 2");
    EXPECT_FALSE(sport.setKey);
    EXPECT_EQ(live_groups::channelInitials(sport.name), "S2");

    // The same name twice in one category: numbered labels, the repeats skip 'HD 2'.
    const LiveGroup& twenty = only(b, "20");
    EXPECT_EQ(twenty.variants.size(), 3u);

    // One set across the three categories, best first, with distinct labels that the channels
    // carry too.
    ASSERT_EQ(b.sets.size(), 1);
    const LiveSet& set = b.sets["q|NOVA"];
    // Sorted best first, the tags read FHD, HD, HD, HD, HD, HD 2, as stream 5 counts as an
    // alternative and goes last. "HD 2" is already taken by stream 5, so the repeats of "HD"
    // continue with HD 3, HD 4 and HD 5.
    EXPECT_EQ(labels(set.variants), "2=FHD,1=HD,3=HD 3,4=HD 4,7=HD 5,5=HD 2");
    EXPECT_EQ(labels(nova.variants), "2=FHD,1=HD");
    EXPECT_EQ(labels(twenty.variants), "3=HD 3,4=HD 4,5=HD 2");
    const LiveGroup& thirty = only(b, "30");
    EXPECT_EQ(thirty.name, "Nova");
    // The badge stays the plain quality even though the variant's label is numbered within the
    // set, so the two can differ for a channel with a single variant.
    EXPECT_EQ(thirty.badge, "HD");
    EXPECT_EQ(labels(thirty.variants), "7=HD 5");

    // The address is compared, not the content: the stream index leads to the very channel held
    // under its category.
    EXPECT_EQ(b.group("5"), &twenty);
    EXPECT_EQ(b.group("6"), &sport);
    EXPECT_EQ(b.group("nope"), nullptr);
    EXPECT_EQ(b.byStreamId.size(), 7);

    // setOf: the build's set, or a copy of the channel's own variants.
    EXPECT_EQ(b.setOf(nova).variants.size(), 6u);
    LiveSet own = b.setOf(sport);
    ASSERT_EQ(own.variants.size(), 1u);
    // Clearing the returned set must leave the channel alone, which shows that a channel without a
    // set hands out a copy.
    own.variants.clear();
    EXPECT_EQ(sport.variants.size(), 1u);
}

// With grouping off the two Nova streams stay separate channels keyed by id. The name keeps its
// quality word with blanks collapsed, yet the badge is still worked out from it.
TEST(LiveGroups, GroupingOffAndEmptyList) {
    const auto off = LiveGroups::build({stream("1", " Nova   HD "), stream("2", "Nova FHD")}, defaultTags(), false);
    const auto* groups = off.byCategory.find("1");
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 2u);
    EXPECT_EQ((*groups)[0].key, "id|1");
    EXPECT_TRUE((*groups)[0].rawNames);
    EXPECT_EQ((*groups)[0].name, "Nova HD");
    EXPECT_EQ((*groups)[0].badge, "HD");
    EXPECT_EQ((*groups)[1].badge, "FHD");
    EXPECT_TRUE(off.sets.isEmpty());

    const auto empty = LiveGroups::build({}, defaultTags(), true);
    EXPECT_TRUE(empty.byCategory.empty());
    EXPECT_TRUE(empty.byStreamId.isEmpty());
    EXPECT_TRUE(empty.sets.isEmpty());
}

// A repeat takes the lowest number from 2 upwards that is not already a label. Labels in the input
// are reserved even when they come later: in "HD", "HD", "HD 2" the second becomes "HD 3", so the
// third can keep its own.
TEST(LiveGroups, DistinctLabels) {
    struct Case {
        QStringList in, out;
    };
    const Case cases[] = {
        {{"HD", "HD", "HD 2"}, {"HD", "HD 3", "HD 2"}},
        {{"HD", "HD", "HD"}, {"HD", "HD 2", "HD 3"}},
        {{"HD 2", "HD", "HD", "HD"}, {"HD 2", "HD", "HD 3", "HD 4"}},
        {{"FHD", "HD", "FHD", "HD 3", "HD"}, {"FHD", "HD", "FHD 2", "HD 3", "HD 2"}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(LiveGroups::distinctLabels(c.in), c.out) << c.in.join(u',').toStdString();
}

TEST(LiveGroups, FamiliesPicksAndPlayOrder) {
    const auto b = LiveGroups::build({stream("1", "Nova HD"), stream("2", "Nova FHD"), stream("3", "Nova HD 2"),
                                      stream("4", "Nova 4K"), stream("5", "Nova SD"), stream("6", "Nova H265"),
                                      stream("7", "Nova UHD")},
                                     defaultTags(), true);
    const LiveGroup& g = only(b, "1");
    // 4K and UHD share the top rank and fall back on input order. "HD 2" counts as an alternative
    // and follows plain "HD", and H265 comes last because it has rank 0.
    EXPECT_EQ(labels(g.variants), "4=4K,7=UHD,2=FHD,1=HD,3=HD 2,5=SD,6=H265");

    const auto fams = LiveGroups::families(g.variants);
    QStringList fl;
    for (const auto& f : fams) fl << f.label + u':' + QString::number(f.variants.size());
    // A family gathers variants of one quality and takes its label from its best member, so UHD
    // falls under "4K" and "HD 2" under "HD".
    EXPECT_EQ(fl, (QStringList{"4K:2", "FHD:1", "HD:2", "SD:1", "H265:1"}));
    // A family is found by the id of a stream in it, and the result is its position in the list,
    // or -1 when no family holds that stream.
    EXPECT_EQ(LiveGroups::familyOf(fams, "3"), 2);
    EXPECT_EQ(LiveGroups::familyOf(fams, "x"), -1);
    EXPECT_EQ(LiveGroups::familyOf({}, "1"), -1);
    EXPECT_EQ(LiveGroups::sourceIndex(fams[2], "3"), 1);
    EXPECT_EQ(LiveGroups::sourceIndex(fams[2], "2"), -1);
    EXPECT_EQ(LiveGroups::nextSource(fams[2], "1").stream.streamId, "3");
    EXPECT_EQ(LiveGroups::nextSource(fams[2], "3").stream.streamId, "1");  // wraps
    // An id that is not in the family starts again at its first source.
    EXPECT_EQ(LiveGroups::nextSource(fams[2], "x").stream.streamId, "1");
    // The remembered label picks the exact source; an empty or unknown label falls back to the
    // family's first.
    EXPECT_EQ(LiveGroups::familyPick(fams[2], "HD 2").stream.streamId, "3");
    EXPECT_EQ(LiveGroups::familyPick(fams[2], "").stream.streamId, "1");
    EXPECT_EQ(LiveGroups::familyPick(fams[2], "nothing").stream.streamId, "1");
    EXPECT_EQ(fams[0].variants.size(), 2u);  // 4K and UHD together; one says 4K
    EXPECT_EQ(LiveGroups::families({LiveVariant(stream("9", "x"), "", 0)}).front().label, "");

    auto ids = [](const std::vector<LiveVariant>& vs) {
        QStringList out;
        for (const auto& v : vs) out << v.stream.streamId;
        return out.join(u',');
    };
    // Without a pick or a remembered label, playing starts with the HD family, then FHD, SD and 4K
    // with UHD, and ends with the unranked H265. This differs from the best-first order of the
    // variants.
    EXPECT_EQ(ids(LiveGroups::playOrder(g.variants, std::nullopt, "")), "1,3,2,5,4,7,6");
    // A remembered label moves its variant to the front and leaves the rest in the default order.
    EXPECT_EQ(ids(LiveGroups::playOrder(g.variants, std::nullopt, "SD")), "5,1,3,2,4,7,6");
    // An explicit pick wins over the remembered label: UHD leads alone, its family partner 4K
    // keeps its later place, and SD is not moved forward.
    EXPECT_EQ(ids(LiveGroups::playOrder(g.variants, g.variants[1], "SD")), "7,1,3,2,5,4,6");
    const std::vector<LiveVariant> one{g.variants[0]};
    EXPECT_EQ(ids(LiveGroups::playOrder(one, std::nullopt, "HD")), "4");
    // The key for remembering a choice is trimmed and upper-cased into the same form as a set key,
    // so the choice applies across categories.
    EXPECT_EQ(LiveGroups::rememberKey("  Nova  "), "q|NOVA");
}

TEST(LiveGroups, FoldedNamesFollowTheWalkOverTheCategories) {
    // Categories in order of first appearance, channels in the order of their first streams.
    const auto b = LiveGroups::build({stream("1", "Ação HD", "7"), stream("2", "Zeta", "3"), stream("3", "AÇÃO FHD", "7"),
                                      stream("4", "  Éclair ", "3"), stream("5", "Beta", "7")},
                                     defaultTags(), true);
    std::vector<QString> walked;
    for (const auto& [cat, groups] : b.byCategory)
        for (const LiveGroup& g : groups) walked.push_back(titles::foldText(g.name));
    // Category 7 appeared first, so its channels precede those of category 3 although "Zeta" comes
    // before "Beta" in the input. Streams 1 and 3 form one channel and give a single entry.
    EXPECT_EQ(walked, (std::vector<QString>{"acao", "beta", "zeta", "eclair"}));
    // There is one folded name per channel in walk order, so a position in this list identifies
    // the channel at the same position of the walk.
    EXPECT_EQ(live_groups::foldedNames(b), walked);
    EXPECT_TRUE(live_groups::foldedNames(LiveBuild{}).empty());
}

// Quality words at the end add no initial, as in "Canal Norte HD", and at most three are given: "a
// b c d" yields "ABC". A name without letters or digits is returned as it stands.
TEST(LiveGroups, ChannelInitials) {
    struct Case {
        const char* name;
        const char* initials;
    };
    const Case cases[] = {
        {"Canal Norte HD", "N"}, {"Sport 2", "S2"},          {"HD", "HD"},        {"", "?"},
        {"Rede Globo", "R"},     {"TV Cultura Brasil", "CB"}, {"Band SP Noticias", "BN"}, {"SP Band", "SB"},
        {"Ação & Aventura", "AA"}, {"a b c d", "ABC"},      {"4K", "4K"},        {" x", "X"},
        {"!!", "!!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(live_groups::channelInitials(QString::fromUtf8(c.name)), QString::fromUtf8(c.initials)) << c.name;
}

namespace {

// The grouping rules read plainly: one map lookup per stream, whole-list sorts, the label and
// name helpers called as the rules name them. The build must give exactly what this gives.
struct PlainGroup {
    // The key is "g|category|BASE" for tagged streams and "id|stream id" for the others. The base
    // name is the split result, from which the shown name is derived later.
    QString key, baseName, name, badge, icon;
    bool rawNames = false, tvArchive = false;
    std::optional<QString> setKey;
    std::vector<LiveVariant> variants;
    LiveStream first, best;
};
struct PlainBuild {
    // A vector keeps categories and channels in order of first appearance, which the comparison
    // checks; a map would sort them.
    std::vector<std::pair<QString, std::vector<QString>>> byCategory;  // category -> channel keys
    std::map<QString, PlainGroup> groups;                               // channel key -> channel
    std::map<QString, QString> byStreamId;                              // stream id -> channel key
    std::map<QString, std::vector<LiveVariant>> sets;
};

// The name split read plainly, upper-casing with QString.
NameSplit plainSplit(const QString& name, const QStringList& tags) {
    // Only these tags may stand before a source number. ALT is missing, so "Nova ALT 2" keeps its
    // whole name.
    static const QStringList splitTags{"FHD", "FULL HD", "HD", "SD", "4K", "UHD"};
    const QString working = name.simplified();
    const QString upper = working.toUpper();
    qsizetype digits = 0;
    // At most two trailing digits count as a source number. The comparison with '9' limits them to
    // ASCII, since isDigit also accepts decimal digits of other scripts.
    while (digits < 2 && digits < upper.size() && upper.at(upper.size() - 1 - digits).isDigit() &&
           upper.at(upper.size() - 1 - digits) <= u'9')
        ++digits;
    QString stem;
    if (digits > 0) {
        stem = upper.left(upper.size() - digits);
        while (stem.endsWith(u' ')) stem.chop(1);
    }
    for (const QString& tag : tags) {
        // The length check demands a blank and at least one more character before the tag, so a
        // name that is only "HD" is not split into an empty base.
        if (tag.size() + 1 < upper.size() && upper.endsWith(u' ' + tag))
            return {working.left(working.size() - tag.size() - 1), tag};
        if (splitTags.contains(tag) && tag.size() + 1 < stem.size() && stem.endsWith(u' ' + tag)) {
            const qsizetype blank = stem.size() - tag.size() - 1;
            // Both cuts are measured from the end, because upper-casing may lengthen the base.
            // "Straße HD 2" has 11 characters but 12 in upper case; the blank is at 7, so 12 - 7 =
            // 5 characters are removed and "Straße" remains, with "HD 2" as the tag.
            return {working.left(working.size() - (upper.size() - blank)), upper.mid(blank + 1)};
        }
    }
    return {working, QString()};
}

// The badge read plainly: what follows the clean name, upper case, with the two words replaced.
QString plainBadge(const QString& name) {
    const QString trimmed = name.trimmed();
    // This relies on the clean name being an unchanged prefix of the trimmed name. For "Nova
    // Alternativo HD" it skips the 4 characters of "Nova" and leaves "ALTERNATIVO HD", which
    // becomes "ALT HD". Upper-casing comes first so that the replacements match in any case.
    QString tail = trimmed.mid(live_groups::cleanChannelName(name).size()).trimmed().toUpper();
    tail.replace(QLatin1String("ALTERNATIVO"), QLatin1String("ALT"));
    tail.replace(QLatin1String("H.265"), QLatin1String("H265"));
    return tail.simplified();
}

// Higher rank first, plain before alternative, then input order. Positions are unique within one
// list, so two different variants never tie.
bool better(const LiveVariant& a, const LiveVariant& b) {
    if (a.rank != b.rank) return a.rank > b.rank;
    if (a.alt != b.alt) return !a.alt;
    return a.order < b.order;
}

// Call this only after sorting: the first variant with a tag keeps the bare label, and later ones
// receive numbers.
void applyDistinct(std::vector<LiveVariant>& vs) {
    QStringList tags;
    for (const LiveVariant& v : vs) tags << v.tag;
    const QStringList labels = LiveGroups::distinctLabels(tags);
    for (std::size_t i = 0; i < vs.size(); ++i) vs[i].label = labels.at(qsizetype(i));
}

PlainBuild plainBuild(const std::vector<LiveStream>& streams, QStringList tags, bool grouping) {
    // Without tags no name can be split, so the streams below are keyed by id and no set arises.
    if (!grouping) tags.clear();
    PlainBuild out;
    std::vector<QString> created;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const LiveStream& s = streams[i];
        const NameSplit split = plainSplit(s.name, tags);
        const bool tagged = !split.tag.isEmpty();
        // Upper-casing the base lets "nova hd" and "NOVA Fhd" meet. Untagged streams that repeat
        // an id share one key and so become variants of one channel, listed under the category of
        // the first.
        const QString key = tagged ? "g|" + s.categoryId + "|" + split.base.toUpper() : "id|" + s.streamId;
        if (!out.groups.count(key)) {
            PlainGroup g;
            g.key = key;
            g.baseName = split.base;
            g.rawNames = !grouping;
            out.groups[key] = g;
            created.push_back(key);
            auto cat = std::find_if(out.byCategory.begin(), out.byCategory.end(),
                                    [&](const auto& e) { return e.first == s.categoryId; });
            if (cat == out.byCategory.end()) cat = out.byCategory.insert(out.byCategory.end(), {s.categoryId, {}});
            cat->second.push_back(key);
        }
        PlainGroup& g = out.groups[key];
        // The index in the input serves as the variant's order, which both breaks sorting ties and
        // identifies the variant later, when ids may repeat.
        const LiveVariant v(s, split.tag, int(i));
        g.variants.push_back(v);
        // When an id occurs more than once, the last stream decides which channel the index names.
        out.byStreamId[s.streamId] = key;
        if (grouping && tagged) {
            const QString setKey = "q|" + split.base.toUpper();
            g.setKey = setKey;
            // The set receives its own copy of the variant, so labels given there have to be
            // copied back at the end.
            out.sets[setKey].push_back(v);
        }
    }
    for (const QString& key : created) {
        PlainGroup& g = out.groups[key];
        // This has to be read before the sort, while the front is still the earliest stream.
        g.first = g.variants.front().stream;
        std::stable_sort(g.variants.begin(), g.variants.end(), better);
        g.best = g.variants.front().stream;
        for (const LiveVariant& v : g.variants) {
            if (g.icon.isEmpty()) g.icon = v.stream.streamIcon;
            g.tvArchive = g.tvArchive || v.stream.tvArchive;
        }
        if (g.variants.size() == 1) {
            // A lone tagged stream is named from its split base, a stream in a raw build keeps its
            // whole name with blanks collapsed, and another untagged one is cleaned from the full
            // name.
            g.name = g.setKey     ? live_groups::cleanChannelName(g.baseName)
                     : g.rawNames ? g.first.name.toString().simplified()
                                  : live_groups::cleanChannelName(g.first.name);
            g.badge = LiveGroups::singleBadge(g.first.name);
            g.variants.front().label = g.badge;
        } else {
            g.name = live_groups::cleanChannelName(g.baseName);
            applyDistinct(g.variants);
            const QString word = LiveGroups::qualityWord(g.variants.front().tag);
            // The badge drops a source number, so a best variant tagged "HD 2" shows "HD". A tag
            // without a quality word, such as "H265", is shown whole.
            g.badge = word.isEmpty() ? g.variants.front().tag : word;
        }
    }
    for (auto& [setKey, vs] : out.sets) {
        std::stable_sort(vs.begin(), vs.end(), better);
        // A set of one uses the badge of the full name as its label, just as a channel with one
        // variant does; numbering is needed only from two on.
        if (vs.size() == 1)
            vs.front().label = LiveGroups::singleBadge(vs.front().stream.name);
        else
            applyDistinct(vs);
    }
    // A variant in a set carries the set's label: variants are told apart by their position.
    for (auto& [key, g] : out.groups) {
        // Untagged channels have no set and keep the labels given above.
        if (!g.setKey) continue;
        for (LiveVariant& gv : g.variants)
            for (const LiveVariant& sv : out.sets[*g.setKey])
                if (sv.order == gv.order) gv.label = sv.label;
    }
    return out;
}

// Streams drawn from pieces that meet every rule: tags in any case and with source numbers,
// alternatives and superscripts, repeated names within and across categories, repeated stream
// ids, untagged and blank names, names that are only a tag, blanks to collapse, text that
// upper-cases to another length.
std::vector<LiveStream> randomList(std::uint32_t seed, int n) {
    static const char* const bases[] = {"Nova", "nova", "Canal Sul", "Sport 2", "Ação", "Straße", "TV  Norte", " Rio ",
                                        "HD", "", "Cine Alternativo", "Kids", "Rádio µ", "Cine ÿ", "Ⓐ Tv", "àçñ"};
    // Some tails test the blank and case rules: a no-break space and a tab count as blanks to
    // collapse, while the Kelvin sign in the last but one is already upper case, so upper-casing
    // does not turn it into the "K" of the tag "4K".
    static const char* const tails[] = {"",      " HD",   " FHD",  " hd",      " HD 2", " FHD 12", " SD ALT", " 4K",
                                        " UHD",  " HD²",  " FHD³", " HD ALT",  " ALT",  " H265",   " HEVC",   " Full HD",
                                        " FULL HD 3", " HD  ", "  FHD", " [BR]", " 4K HDR", " HD ALT 01",
                                        " alternativo hd", " h.265 Hevc", " Alt\u00a0HD", " 4\u212a", " uhd\tsd"};
    std::uint32_t x = seed;
    auto next = [&](std::uint32_t bound) {
        // The unsigned product wraps, which makes the sequence depend on the seed alone. The low 8
        // bits are dropped because in such a generator they repeat after short periods.
        x = x * 1664525u + 1013904223u;
        return (x >> 8) % bound;
    };
    std::vector<LiveStream> out;
    for (int i = 0; i < n; ++i) {
        LiveStream s;
        // About one stream in four draws its id from 0 to n - 1 and may repeat another; the rest
        // get unique ids from 1000 up. The longest list used has 285 streams, so the two ranges do
        // not meet.
        s.streamId = QString::number(next(4) == 0 ? next(std::uint32_t(n)) : std::uint32_t(1000 + i));
        s.name = QString::fromUtf8(bases[next(std::size(bases))]) + QString::fromUtf8(tails[next(std::size(tails))]);
        s.categoryId = QString::number(next(5));
        // Missing icons make the search move on from the best variant to the next one.
        s.streamIcon = next(3) == 0 ? QString() : "http://logo/" + QString::number(next(7));
        s.tvArchive = next(6) == 0;
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

// Random lists, grouped by the build and by the plain rules, give the same channels, sets and
// stream index, field by field.
TEST(LiveGroups, BuildAgreesWithThePlainRules) {
    // The list also holds tags with superscripts and longer endings, so tails such as " HD²" and "
    // HD ALT 01" match as whole tags.
    QStringList tags{"HD", "FHD", "SD", "4K", "UHD", "FULL HD", "ALT", "H265", "HD ALT", "HD²", "FHD³", "SD ALT",
                     "HD ALT 01", "4K HDR", "HEVC"};
    LiveGroups::sortByLength(tags);
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        for (bool grouping : {true, false}) {
            // The list is rebuilt from the same seed for both modes, so they see identical
            // streams. Sizes run from 12 for seed 1 to 285 for seed 40.
            const std::vector<LiveStream> streams = randomList(seed, int(5 + seed * 7));
            const LiveBuild b = LiveGroups::build(streams, tags, grouping);
            const PlainBuild want = plainBuild(streams, tags, grouping);
            SCOPED_TRACE(testing::Message() << "seed " << seed << (grouping ? " grouped" : " raw"));
            for (const LiveStream& s : streams)
            {
                EXPECT_EQ(LiveGroups::split(s.name, tags), plainSplit(s.name, tags)) << s.name.toString().toStdString();
                EXPECT_EQ(LiveGroups::singleBadge(s.name), plainBadge(s.name)) << s.name.toString().toStdString();
            }

            // The sizes have to stop the test when they differ, because the loop below indexes the
            // expected lists by position.
            ASSERT_EQ(b.byCategory.size(), want.byCategory.size());
            std::size_t c = 0;
            for (const auto& [category, groups] : b.byCategory) {
                const auto& [wantCategory, wantKeys] = want.byCategory[c++];
                EXPECT_EQ(category, wantCategory);
                ASSERT_EQ(groups.size(), wantKeys.size());
                for (std::size_t k = 0; k < groups.size(); ++k) {
                    const LiveGroup& g = groups[k];
                    const PlainGroup& w = want.groups.at(wantKeys[k]);
                    EXPECT_EQ(g.key, w.key);
                    EXPECT_EQ(g.baseName, w.baseName);
                    EXPECT_EQ(g.rawNames, w.rawNames);
                    EXPECT_EQ(g.setKey, w.setKey);
                    EXPECT_EQ(g.name, w.name) << g.key.toStdString();
                    EXPECT_EQ(g.badge, w.badge) << g.key.toStdString();
                    EXPECT_EQ(g.icon, w.icon);
                    EXPECT_EQ(g.tvArchive, w.tvArchive);
                    EXPECT_EQ(g.first(), w.first);
                    EXPECT_EQ(g.best(), w.best);
                    // Variants are compared in order and with their labels, so this also covers
                    // the sort and the labels carried back from the sets.
                    EXPECT_EQ(g.variants, w.variants) << g.key.toStdString() << ": " << labels(g.variants).toStdString()
                                                      << " / " << labels(w.variants).toStdString();
                }
            }
            // Equal sizes together with a lookup of each expected id rule out extra entries as
            // well as missing ones.
            ASSERT_EQ(std::size_t(b.byStreamId.size()), want.byStreamId.size());
            for (const auto& [id, key] : want.byStreamId) {
                const LiveGroup* g = b.group(id);
                ASSERT_TRUE(g) << id.toStdString();
                EXPECT_EQ(g->key, key) << id.toStdString();
            }
            ASSERT_EQ(std::size_t(b.sets.size()), want.sets.size());
            for (const auto& [key, variants] : want.sets) {
                ASSERT_TRUE(b.sets.contains(key)) << key.toStdString();
                EXPECT_EQ(b.sets.value(key).variants, variants) << key.toStdString();
            }
        }
    }
}
