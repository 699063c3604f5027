#pragma once
// Live channel grouping: the flat list of live streams turned into channels, each holding its
// streams as quality variants ('Nova HD', 'Nova FHD', 'Nova HD 2' -> channel 'Nova'), with a
// display name without quality words, a quality badge, a logo and a catch-up flag. Channels of
// one name across categories share a quality set, from which the live screen offers quality
// families and picks the order in which variants are tried. Pure and synchronous.
#include "core/catalog/catalog.h"
#include "platform/json/json.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

// One stream of a channel.
struct LiveVariant {
    LiveStream stream;
    QString tag;    // the quality tag found in the name, "" when none
    QString label;  // what the quality picker shows; starts as the tag, set when the build finishes
    int rank = 0;   // LiveGroups::rank of the tag, 0..4
    bool alt = false;  // LiveGroups::isAlt of the tag: an alternative source
    int order = 0;     // the stream's position in the live list

    LiveVariant() = default;
    LiveVariant(LiveStream stream, QString tag, int order);
    bool operator==(const LiveVariant&) const = default;
};

// One channel in one category.
struct LiveGroup {
    QString key;       // "g|" category "|" BASE for a tagged name, else "id|" stream id
    QString baseName;  // the name without its tag
    bool rawNames = false;  // grouping off: names shown as they come
    std::vector<LiveVariant> variants;  // best first
    std::optional<QString> setKey;      // "q|" BASE when the channel belongs to a quality set
    QString name;   // display name
    QString badge;  // quality badge beside the name, "" when none
    QString icon;   // the first non-empty stream icon among the sorted variants
    bool tvArchive = false;  // some variant has catch-up
    int firstIndex = 0;      // index in variants of the first stream in list order

    // The stream of the first variant in list order, and of the best one (the variants are
    // sorted best first). Read from the variants rather than copied: a build holds tens of
    // thousands of channels.
    const LiveStream& first() const { return variants[std::size_t(firstIndex)].stream; }
    const LiveStream& best() const { return variants.front().stream; }
    const QString& logo() const { return icon; }
};

// The variants of one base name across all categories, best first.
struct LiveSet {
    std::vector<LiveVariant> variants;
};

// A quality family of a channel for the quality picker.
struct LiveFamily {
    int rank = 0;
    QString label;  // "SD", "HD", "FHD", "4K"/"UHD"; for rank 0 its first variant's tag (or label)
    int order = 0;  // position at creation
    std::vector<LiveVariant> variants;
};

struct NameSplit {
    QString base;
    QString tag;  // "" when none
    bool operator==(const NameSplit&) const = default;
};

// The category ids in order of first appearance in the live list, each with its channels in
// the order of their first streams.
class LiveCategories {
public:
    using Entry = std::pair<QString, std::vector<LiveGroup>>;
    const std::vector<LiveGroup>* find(const QString& categoryId) const;
    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    std::vector<Entry>::const_iterator begin() const { return _entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return _entries.end(); }

private:
    friend struct LiveBuilder;
    std::vector<Entry> _entries;
    QHash<QString, std::size_t> _index;
};

// The result of a build. Move-only: byStreamId points into byCategory.
class LiveBuild {
public:
    LiveBuild() = default;
    LiveBuild(const LiveBuild&) = delete;
    LiveBuild& operator=(const LiveBuild&) = delete;
    LiveBuild(LiveBuild&&) = default;
    LiveBuild& operator=(LiveBuild&&) = default;

    LiveCategories byCategory;
    QHash<QString, const LiveGroup*> byStreamId;  // every stream id; a later stream replaces an earlier one
    QHash<QString, LiveSet> sets;                 // set key -> set

    // The build's set of the group's set key when present, else a new set holding a copy of
    // the group's own variants.
    LiveSet setOf(const LiveGroup& group) const;
    // The channel holding a stream id, or nullptr.
    const LiveGroup* group(const QString& streamId) const { return byStreamId.value(streamId, nullptr); }
};

namespace LiveGroups {

// streams in list order; tags upper case, longest first (sortByLength). With grouping off the
// tags are ignored: every stream is its own channel named as it comes.
LiveBuild build(const std::vector<LiveStream>& streams, const QStringList& tags, bool grouping);

// 'Nova HD' -> (Nova, HD); 'Nova HD 2' -> (Nova, HD 2); a name equal to a tag keeps no tag.
NameSplit split(const QString& name, const QStringList& tags);
int rank(const QString& tag);
bool isAlt(const QString& tag);
QString qualityWord(const QString& tag);
// The trailing quality words of a name, upper case ("Nova Alternativo HD" -> "ALT HD").
QString singleBadge(const QString& name);
// Repeats numbered: 'HD', 'HD', 'HD 2' -> 'HD', 'HD 3', 'HD 2'.
QStringList distinctLabels(const QStringList& labels);
// The variants of a channel's set (best first) grouped by rank (rank 0 by tag), best first.
std::vector<LiveFamily> families(const std::vector<LiveVariant>& variants);
// The variant of the remembered label, else of that tag, else the family's first.
LiveVariant familyPick(const LiveFamily& family, const QString& remembered);
int sourceIndex(const LiveFamily& family, const QString& streamId);
// The variant after the stream's one, wrapping; the first when the stream is absent.
LiveVariant nextSource(const LiveFamily& family, const QString& streamId);
int familyOf(const std::vector<LiveFamily>& families, const QString& streamId);
// "q|" + the name trimmed and upper-cased.
QString rememberKey(const QString& baseName);
// The preferred variant (or the remembered one, for two or more variants) first, then the
// others by rank in the order HD, FHD, SD, 4K/UHD, untagged.
std::vector<LiveVariant> playOrder(const std::vector<LiveVariant>& variants, const std::optional<LiveVariant>& preferred,
                                   const QString& remembered);
// A comma-separated text or a list: trimmed, blanks collapsed, upper case, empty ones and
// repeats dropped. Anything else gives no tags.
QStringList parseTags(const Json& value);
// Stable, longest first; sorts in place and returns the same list.
QStringList& sortByLength(QStringList& tags);

}  // namespace LiveGroups

namespace live_groups {

// The name trimmed, without its trailing quality words (FHD, HD, SD, 4K, UHD, H265, H.265,
// HEVC, ALT, ALTERNATIVO in any case); a name made only of such a word stays as it is.
QString cleanChannelName(const QString& name);
// Up to three initials for a logo placeholder ('Canal Norte HD' -> 'N', 'Sport 2' -> 'S2').
QString channelInitials(const QString& name);
// titles::foldText of every channel's display name, in the order of a walk over byCategory
// (category by category, each in its own order), for searches that fold a build once.
std::vector<QString> foldedNames(const LiveBuild& build);

}  // namespace live_groups
