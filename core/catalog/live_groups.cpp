#include "core/catalog/live_groups.h"

#include "core/catalog/titles.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

namespace {

bool isBlank(QChar c) { return c.isSpace(); }

// Variant order: higher rank first; at equal rank a regular source before an alternative one;
// then the earlier stream.
bool betterVariant(const LiveVariant& a, const LiveVariant& b) {
    if (a.rank != b.rank) return a.rank > b.rank;
    if (a.alt != b.alt) return !a.alt;
    return a.order < b.order;
}

// Stable: equal variants keep their order. Channel and set lists are short, so an insertion
// sort (no allocation) serves them; a long list falls back to a merge sort.
void sortVariants(std::vector<LiveVariant>& variants) {
    const std::size_t n = variants.size();
    if (n < 2) return;
    if (n > 24) {
        std::stable_sort(variants.begin(), variants.end(), betterVariant);
        return;
    }
    for (std::size_t i = 1; i < n; ++i) {
        if (!betterVariant(variants[i], variants[i - 1])) continue;
        LiveVariant moving = std::move(variants[i]);
        std::size_t j = i;
        while (j > 0 && betterVariant(moving, variants[j - 1])) {
            variants[j] = std::move(variants[j - 1]);
            --j;
        }
        variants[j] = std::move(moving);
    }
}

// The quality words of a name's tail, and the form each takes in a badge.
constexpr std::array<std::string_view, 10> kQualityWords{"FHD", "HD",  "SD",   "4K",  "UHD",
                                                        "H265", "H.265", "HEVC", "ALT", "ALTERNATIVO"};
const std::array<QString, 10>& badgeWords() {
    static const std::array<QString, 10> words{
        QStringLiteral("FHD"),  QStringLiteral("HD"),   QStringLiteral("SD"),   QStringLiteral("4K"),
        QStringLiteral("UHD"),  QStringLiteral("H265"), QStringLiteral("H265"), QStringLiteral("HEVC"),
        QStringLiteral("ALT"),  QStringLiteral("ALT")};
    return words;
}

// The index of a word in kQualityWords (any case), -1 when it is none. An ASCII word is
// upper-cased and compared in place; another goes through QString's case-blind comparison,
// which also takes letters such as the Kelvin sign for their ASCII fold.
int qualityWordIndex(QStringView word) {
    const qsizetype n = word.size();
    if (n < 2 || n > 11) return -1;
    switch (word.front().unicode() | 0x20) {  // ASCII lower case of the first letter
    case u'f': case u'h': case u's': case u'4': case u'u': case u'a': break;
    default: return -1;
    }
    char upper[11];
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t c = word[i].unicode();
        if (c >= 0x80) break;
        upper[i] = (c >= u'a' && c <= u'z') ? char(c - 32) : char(c);
    }
    if (i == n) {
        for (std::size_t k = 0; k < kQualityWords.size(); ++k)
            if (kQualityWords[k].size() == std::size_t(n) && std::memcmp(kQualityWords[k].data(), upper, std::size_t(n)) == 0)
                return int(k);
        return -1;
    }
    for (std::size_t k = 0; k < kQualityWords.size(); ++k)
        if (word.compare(QLatin1String(kQualityWords[k].data(), qsizetype(kQualityWords[k].size())), Qt::CaseInsensitive) == 0)
            return int(k);
    return -1;
}

bool isQualityWord(QStringView word) { return qualityWordIndex(word) >= 0; }

// Where the trailing quality words of a trimmed name begin (the blank before the first of
// them); the name's length when it has none.
qsizetype qualityTailStart(const QString& trimmed) {
    qsizetype cut = trimmed.size();
    qsizetype end = trimmed.size();
    while (end > 0) {
        qsizetype tokenStart = end;
        while (tokenStart > 0 && !isBlank(trimmed.at(tokenStart - 1))) --tokenStart;
        if (tokenStart == 0) break;  // the word needs a blank before it
        if (!isQualityWord(QStringView(trimmed).mid(tokenStart, end - tokenStart))) break;
        qsizetype blankStart = tokenStart;
        while (blankStart > 0 && isBlank(trimmed.at(blankStart - 1))) --blankStart;
        cut = blankStart;
        end = blankStart;
    }
    return cut;
}

// The badge of a trimmed name whose trailing quality words begin at start: those words upper
// case, "ALTERNATIVO" as "ALT" and "H.265" as "H265", one blank between them.
QString badgeOfTail(const QString& trimmed, qsizetype start) {
    if (start >= trimmed.size()) return QString();
    const QStringView tail = QStringView(trimmed).mid(start);
    bool ascii = true;
    for (QChar c : tail) ascii = ascii && c.unicode() < 0x80;
    if (!ascii) {
        QString t = tail.toString().trimmed().toUpper();
        t.replace(QLatin1String("ALTERNATIVO"), QLatin1String("ALT"));
        t.replace(QLatin1String("H.265"), QLatin1String("H265"));
        return t.simplified();
    }
    // Every blank-separated word of the tail is a quality word: each gives its badge form.
    QString out;
    qsizetype i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && isBlank(tail[i])) ++i;
        const qsizetype from = i;
        while (i < tail.size() && !isBlank(tail[i])) ++i;
        if (i == from) break;
        const QString& word = badgeWords()[std::size_t(qualityWordIndex(tail.mid(from, i - from)))];
        if (out.isEmpty()) {
            out = word;  // the common one-word badge shares the static text
        } else {
            out.append(u' ');
            out.append(word);
        }
    }
    return out;
}

const std::set<QString>& splitTagSet() {
    static const std::set<QString> tags{QStringLiteral("FHD"), QStringLiteral("FULL HD"), QStringLiteral("HD"),
                                        QStringLiteral("SD"),  QStringLiteral("4K"),      QStringLiteral("UHD")};
    return tags;
}

// The tags of a build, prepared once: each with its blank-prefixed form, whether it may stand
// before a source number, and its rank and alternative flag (so that a variant of that tag
// needs neither worked out again).
struct PreparedTag {
    QString tag;
    QString spaced;  // " " + tag
    bool splitTag;
    int rank;
    bool alt;
    char16_t last;  // the tag's last character, 0 for an empty tag

    // Whether text of n characters ends with " " + tag.
    bool endsSpaced(const char16_t* text, qsizetype n) const {
        const qsizetype m = spaced.size();
        return n >= m && std::memcmp(text + (n - m), spaced.constData(), std::size_t(m) * sizeof(char16_t)) == 0;
    }
};

std::vector<PreparedTag> prepare(const QStringList& tags) {
    std::vector<PreparedTag> out;
    out.reserve(std::size_t(tags.size()));
    for (const QString& t : tags)
        out.push_back(PreparedTag{t, u' ' + t, splitTagSet().count(t) > 0, LiveGroups::rank(t), LiveGroups::isAlt(t),
                                  t.isEmpty() ? char16_t(0) : t.back().unicode()});
    return out;
}

// The upper case of a character that upper-cases to one character by a plain rule: ASCII, the
// Latin-1 letters and symbols, and the superscript digits that quality tags use. 0 for the
// others, which QString upper-cases ('ß' becomes two letters, 'ÿ' and 'µ' leave Latin-1).
char16_t plainUpper(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    if (c >= 0xE0 && c <= 0xFE) return c == 0xF7 ? c : char16_t(c - 32);
    if (c >= 0xC0 && c <= 0xDE) return c;
    if (c >= 0xA0 && c <= 0xBF) return (c == 0xAA || c == 0xB5 || c == 0xBA) ? char16_t(0) : c;
    if (c == 0x2070 || (c >= 0x2074 && c <= 0x2079)) return c;
    return 0;
}

bool isAscii(QStringView text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// True when simplified() would give the text back unchanged: no white space at either end,
// none but single blanks inside.
bool isSimplified(const QString& text) {
    const qsizetype n = text.size();
    bool previousBlank = true;  // a blank at the start counts as a run
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (!c.isSpace()) {
            previousBlank = false;
            continue;
        }
        if (c != u' ' || previousBlank) return false;
        previousBlank = true;
    }
    return n == 0 || !previousBlank;
}

// A split of one name. The upper-cased name lives in a buffer that the caller reuses from one
// name to the next, so a build allocates nothing for names that already read as they should.
struct SplitParts {
    QString working;              // the name trimmed, white-space runs collapsed
    qsizetype baseLength = 0;     // the base is working.left(baseLength)
    QString tag;                  // "" when none
    const PreparedTag* prepared = nullptr;  // the tag found as it stands, or nullptr
    const PreparedTag* numbered = nullptr;  // the tag found before a source number, or nullptr
    qsizetype upperBase = 0;      // length of the base within the upper-cased name

    QString base() const { return baseLength == working.size() ? working : working.left(baseLength); }
};

SplitParts splitPrepared(const QString& name, const std::vector<PreparedTag>& tags, QString& upperBuffer) {
    SplitParts out;
    out.working = isSimplified(name) ? name : name.simplified();
    const QString& working = out.working;
    out.baseLength = working.size();
    if (tags.empty()) return out;
    {
        upperBuffer.resize(working.size());
        char16_t* dst = reinterpret_cast<char16_t*>(upperBuffer.data());
        const char16_t* src = reinterpret_cast<const char16_t*>(working.constData());
        qsizetype i = 0;
        for (; i < working.size(); ++i) {
            const char16_t u = plainUpper(src[i]);
            if (!u) break;
            dst[i] = u;
        }
        if (i < working.size()) upperBuffer = working.toUpper();
    }
    const QString& upper = upperBuffer;
    const char16_t* up = reinterpret_cast<const char16_t*>(upper.constData());
    // A source number: one or two digits at the end.
    qsizetype digits = 0;
    while (digits < 2 && digits < upper.size()) {
        const QChar c = upper.at(upper.size() - 1 - digits);
        if (c < u'0' || c > u'9') break;
        ++digits;
    }
    QStringView stem;
    if (digits > 0) {
        qsizetype stemEnd = upper.size() - digits;
        while (stemEnd > 0 && upper.at(stemEnd - 1) == u' ') --stemEnd;
        stem = QStringView(upper).left(stemEnd);
    }
    // Positions are taken from the end: upper-casing may change the length of earlier text.
    const char16_t last = upper.isEmpty() ? char16_t(0) : upper.back().unicode();
    const char16_t stemLast = stem.isEmpty() ? char16_t(0) : stem.back().unicode();
    for (const PreparedTag& t : tags) {
        if (t.last == 0 || (t.last != last && t.last != stemLast)) continue;  // cheap test before the comparisons
        const qsizetype len = t.tag.size();
        if (len + 1 < upper.size() && t.endsSpaced(up, upper.size())) {
            out.baseLength = working.size() - (len + 1);
            out.tag = t.tag;
            out.prepared = &t;
            out.upperBase = upper.size() - (len + 1);
            return out;
        }
        if (t.splitTag && len + 1 < stem.size() && t.endsSpaced(up, stem.size())) {
            const qsizetype blank = stem.size() - len - 1;  // index of the blank in upper
            const qsizetype fromEnd = upper.size() - blank;
            out.baseLength = working.size() - fromEnd;
            out.tag = upper.mid(blank + 1);
            out.numbered = &t;
            out.upperBase = blank;
            return out;
        }
    }
    return out;
}

// "<tag> <n>" written into a buffer that the caller reuses: candidates are compared as views
// and only the label finally given is made into a text.
QStringView numberedLabel(std::u16string& buffer, const QString& tag, int n) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    buffer.assign(reinterpret_cast<const char16_t*>(tag.utf16()), std::size_t(tag.size()));
    buffer.push_back(u' ');
    for (const char* d = digits; d < end; ++d) buffer.push_back(char16_t(*d));
    return QStringView(buffer.data(), qsizetype(buffer.size()));
}

// The labels of distinctLabels of the variants' tags, written into the variants. Lists are
// short (a channel's or a set's variants): plain scans, and a first occurrence keeps its tag
// as its label without any text being made.
void applyLabels(std::vector<LiveVariant>& variants) {
    const std::size_t n = variants.size();
    if (n > 32) {
        QStringList tags;
        tags.reserve(qsizetype(n));
        for (const LiveVariant& v : variants) tags << v.tag;
        const QStringList labels = LiveGroups::distinctLabels(tags);
        for (std::size_t i = 0; i < n; ++i) variants[i].label = labels.at(qsizetype(i));
        return;
    }
    // At most 32 variants: the variants given a numbered label so far, one bit each, and the
    // last number given to each tag, under the index of the tag's first occurrence.
    std::uint32_t numbered = 0;
    std::array<int, 32> lastNumber{};
    std::u16string buffer;
    for (std::size_t i = 0; i < n; ++i) {
        const QString& l = variants[i].tag;
        std::size_t first = i;
        for (std::size_t k = 0; k < i; ++k)
            if (variants[k].tag == l) {
                first = k;
                break;
            }
        if (first == i) {
            if (!variants[i].label.isSharedWith(l)) variants[i].label = l;
            continue;
        }
        int number = lastNumber[first] == 0 ? 1 : lastNumber[first];
        auto taken = [&](QStringView candidate) {
            for (const LiveVariant& v : variants)
                if (v.tag == candidate) return true;
            for (std::uint32_t m = numbered; m; m &= m - 1)
                if (variants[std::size_t(std::countr_zero(m))].label == candidate) return true;
            return false;
        };
        QStringView candidate;
        do {
            ++number;
            candidate = numberedLabel(buffer, l, number);
        } while (taken(candidate));
        lastNumber[first] = number;
        numbered |= std::uint32_t(1) << i;
        variants[i].label = candidate.toString();
    }
}

// The quality word of a tag whose rank is known.
QString qualityWordOf(int rank, const QString& tag) {
    switch (rank) {
    case 1: return QStringLiteral("SD");
    case 2: return QStringLiteral("HD");
    case 3: return QStringLiteral("FHD");
    case 4: return tag.contains(QLatin1String("4K"), Qt::CaseInsensitive) ? QStringLiteral("4K") : QStringLiteral("UHD");
    default: return QString();
    }
}

void finish(LiveGroup& g) {
    const int firstOrder = g.variants.front().order;
    sortVariants(g.variants);
    for (std::size_t i = 0; i < g.variants.size(); ++i)
        if (g.variants[i].order == firstOrder) {
            g.firstIndex = int(i);
            break;
        }
    for (const LiveVariant& v : g.variants) {
        if (g.icon.isEmpty() && !v.stream.streamIcon.isEmpty()) g.icon = v.stream.streamIcon;
        if (v.stream.tvArchive) g.tvArchive = true;
    }
    if (g.variants.size() == 1) {
        // The first stream's name is trimmed and searched for its quality words once, for both
        // its clean name and its badge.
        const QString trimmed = g.first().name.toString().trimmed();
        const qsizetype tail = qualityTailStart(trimmed);
        if (g.setKey)
            g.name = live_groups::cleanChannelName(g.baseName);
        else if (g.rawNames)
            g.name = g.first().name.toString().simplified();
        else
            g.name = trimmed.left(tail);
        g.badge = badgeOfTail(trimmed, tail);
        g.variants.front().label = g.badge;
    } else {
        g.name = live_groups::cleanChannelName(g.baseName);
        applyLabels(g.variants);
        const LiveVariant& best = g.variants.front();
        const QString word = qualityWordOf(best.rank, best.tag);  // the variant's rank is rank(tag)
        g.badge = word.isEmpty() ? best.tag : word;
    }
}

}  // namespace

LiveVariant::LiveVariant(LiveStream s, QString t, int o)
    : stream(std::move(s)), tag(std::move(t)), label(tag), rank(LiveGroups::rank(tag)), alt(LiveGroups::isAlt(tag)),
      order(o) {}

const std::vector<LiveGroup>* LiveCategories::find(const QString& categoryId) const {
    auto it = _index.constFind(categoryId);
    return it == _index.constEnd() ? nullptr : &_entries[*it].second;
}

LiveSet LiveBuild::setOf(const LiveGroup& group) const {
    if (group.setKey) {
        auto it = sets.constFind(*group.setKey);
        if (it != sets.constEnd()) return *it;
    }
    return LiveSet{group.variants};
}

// Builds the categories of a LiveBuild (a friend of LiveCategories) in passes. The first
// (place) splits every name once and finds each stream's channel, counting the channels of
// every category and the variants of every channel and set; the next (makeLists, fill) make
// every list at its final size, so that no channel or variant is moved or copied while the
// lists grow; then the sets' labels are settled and the stream ids pointed at their channels.
struct LiveBuilder {
public:
    static LiveBuild run(const std::vector<LiveStream>& streams, const QStringList& tagList, bool grouping) {
        LiveBuilder b(streams, tagList, grouping);
        b.place();
        b.makeLists();
        b.fill();
        for (const Channel& c : b._channels) finish(*c.made);
        b.labelSets();
        b.index();
        return std::move(b._out);
    }

private:
    // A channel found by the first pass.
    struct Channel {
        QString key;
        QString baseName;
        std::size_t category = 0;
        int set = -1;   // index in the set list, -1 when the channel has no quality set
        int count = 0;  // its variants
        LiveGroup* made = nullptr;
    };
    // A stream's channel and its tag: an index in the prepared tags, or -1 for none, or -2 - i
    // for the i-th tag that carries a source number (kept aside, as it is made for its name).
    struct Placed {
        int channel;
        int tag;
    };
    struct NumberedTag {
        QString tag;
        int rank;
        bool alt;
    };

    LiveBuilder(const std::vector<LiveStream>& streams, const QStringList& tagList, bool grouping)
        : _streams(streams), _grouping(grouping), _tags(grouping ? prepare(tagList) : std::vector<PreparedTag>{}) {
        _channels.reserve(streams.size());
        _placed.reserve(streams.size());
        _channelAt.reserve(qsizetype(streams.size()));
    }

    // Writes pieces into a text reused from one stream to the next.
    static void write(QString& to, std::initializer_list<QStringView> pieces) {
        qsizetype n = 0;
        for (QStringView p : pieces) n += p.size();
        to.resize(n);
        QChar* d = to.data();
        for (QStringView p : pieces) {
            std::memcpy(d, p.data(), std::size_t(p.size()) * sizeof(QChar));
            d += p.size();
        }
    }
    static QString owned(const QString& text) { return QString(text.constData(), text.size()); }

    // The first pass: each stream's channel (made when new, with its category and set) and tag.
    void place() {
        auto& entries = _out.byCategory._entries;
        auto& catIndex = _out.byCategory._index;
        QString upper;  // reused from one name to the next
        // The channel and set keys are written into texts reused from one stream to the next;
        // a key of its own is copied out only for a new channel or set, so that the buffers
        // stay unshared and keep their room.
        QString keyText, setKeyText;
        const QStringView gPrefix(u"g|"), idPrefix(u"id|"), qPrefix(u"q|"), bar(u"|");
        for (std::size_t i = 0; i < _streams.size(); ++i) {
            const LiveStream& s = _streams[i];
            SplitParts parts = splitPrepared(s.name, _tags, upper);
            const bool tagged = !parts.tag.isEmpty();
            const QStringView upperBase = QStringView(upper).left(tagged ? parts.upperBase : 0);
            if (tagged)
                write(keyText, {gPrefix, s.categoryId, bar, upperBase});
            else
                write(keyText, {idPrefix, s.streamId});

            int at;
            auto found = _channelAt.constFind(keyText);
            if (found == _channelAt.constEnd()) {
                at = int(_channels.size());
                Channel c;
                auto cat = catIndex.constFind(s.categoryId);
                if (cat == catIndex.constEnd()) {
                    c.category = entries.size();
                    catIndex.insert(s.categoryId, c.category);
                    entries.emplace_back(s.categoryId, std::vector<LiveGroup>{});
                    _channelsOfCategory.push_back(0);
                } else {
                    c.category = *cat;
                }
                ++_channelsOfCategory[c.category];
                c.key = owned(keyText);
                c.baseName = parts.base();
                if (_grouping && tagged) {
                    write(setKeyText, {qPrefix, upperBase});
                    auto known = _setIndex.constFind(setKeyText);
                    if (known == _setIndex.constEnd()) {
                        c.set = int(_setList.size());
                        QString setKey = owned(setKeyText);
                        _setIndex.insert(setKey, c.set);
                        _setList.emplace_back(std::move(setKey), LiveSet{});
                        _variantsOfSet.push_back(0);
                    } else {
                        c.set = *known;
                    }
                }
                _channelAt.insert(c.key, at);
                _channels.push_back(std::move(c));
            } else {
                at = *found;
            }
            Channel& c = _channels[std::size_t(at)];
            ++c.count;
            if (c.set >= 0) ++_variantsOfSet[std::size_t(c.set)];
            int tag = -1;
            if (parts.prepared) {
                tag = int(parts.prepared - _tags.data());
            } else if (tagged) {
                // A split tag and its source number ('HD 2'): the number adds no quality word,
                // so the rank is the split tag's, and a tag ending in a digit is an alternative.
                tag = -2 - int(_numberedTags.size());
                _numberedTags.push_back(NumberedTag{std::move(parts.tag), parts.numbered->rank, true});
            }
            _placed.push_back(Placed{at, tag});
        }
    }

    // Every list at its final size: the channels of each category, the variants of each channel
    // and of each set.
    void makeLists() {
        auto& entries = _out.byCategory._entries;
        for (std::size_t c = 0; c < entries.size(); ++c) entries[c].second.reserve(_channelsOfCategory[c]);
        for (Channel& c : _channels) {
            std::vector<LiveGroup>& groups = entries[c.category].second;
            groups.emplace_back();
            LiveGroup& g = groups.back();
            g.key = std::move(c.key);
            g.baseName = std::move(c.baseName);
            g.rawNames = !_grouping;
            if (c.set >= 0) g.setKey = _setList[std::size_t(c.set)].first;
            g.variants.reserve(std::size_t(c.count));
            c.made = &g;
        }
        for (std::size_t k = 0; k < _setList.size(); ++k) _setList[k].second.variants.reserve(_variantsOfSet[k]);
    }

    // Each stream as a variant of its channel, and of its set.
    void fill() {
        for (std::size_t i = 0; i < _streams.size(); ++i) {
            const Placed& p = _placed[i];
            const Channel& c = _channels[std::size_t(p.channel)];
            LiveVariant& v = c.made->variants.emplace_back();
            v.stream = _streams[i];
            if (p.tag >= 0) {
                const PreparedTag& t = _tags[std::size_t(p.tag)];
                v.tag = t.tag;
                v.rank = t.rank;
                v.alt = t.alt;
            } else if (p.tag <= -2) {
                NumberedTag& t = _numberedTags[std::size_t(-2 - p.tag)];
                v.tag = std::move(t.tag);
                v.rank = t.rank;
                v.alt = t.alt;
            }
            v.label = v.tag;
            v.order = int(i);
            if (c.set >= 0) _setList[std::size_t(c.set)].second.variants.push_back(v);
        }
    }

    // A variant that is in a set carries the set's label, whatever its channel gave it. Each
    // stream is in one set at most, found by its position in the live list.
    void labelSets() {
        std::vector<const QString*> setLabel(_streams.size(), nullptr);
        for (auto& [setKey, set] : _setList) {
            std::vector<LiveVariant>& vs = set.variants;
            sortVariants(vs);
            if (vs.size() == 1)
                // The label is singleBadge of the stream's name. Its channel holds no other
                // stream (every variant of a channel with a set is in that set), so the
                // channel's badge is that already.
                vs.front().label = _channels[std::size_t(_placed[std::size_t(vs.front().order)].channel)].made->badge;
            else
                applyLabels(vs);
            for (const LiveVariant& v : vs) setLabel[std::size_t(v.order)] = &v.label;
        }
        for (const Channel& c : _channels) {
            if (c.set < 0) continue;
            for (LiveVariant& v : c.made->variants)
                if (const QString* label = setLabel[std::size_t(v.order)]) v.label = *label;
        }
        _out.sets.reserve(qsizetype(_setList.size()));
        for (auto& [setKey, set] : _setList) _out.sets.emplace(std::move(setKey), std::move(set));
    }

    // The groups no longer move: point the stream ids at them.
    void index() {
        _out.byStreamId.reserve(qsizetype(_streams.size()));
        for (std::size_t i = 0; i < _streams.size(); ++i)
            _out.byStreamId.insert(_streams[i].streamId, _channels[std::size_t(_placed[i].channel)].made);
    }

    const std::vector<LiveStream>& _streams;
    const bool _grouping;
    const std::vector<PreparedTag> _tags;
    LiveBuild _out;
    std::vector<Channel> _channels;  // in order of creation
    std::vector<std::size_t> _channelsOfCategory;
    std::vector<Placed> _placed;
    std::vector<NumberedTag> _numberedTags;
    QHash<QString, int> _channelAt;
    // The quality sets in order of creation; a channel finds its set once, when it is made.
    std::vector<std::pair<QString, LiveSet>> _setList;
    std::vector<std::size_t> _variantsOfSet;
    QHash<QString, int> _setIndex;
};

namespace LiveGroups {

LiveBuild build(const std::vector<LiveStream>& streams, const QStringList& tags, bool grouping) {
    return LiveBuilder::run(streams, tags, grouping);
}

NameSplit split(const QString& name, const QStringList& tags) {
    QString upper;
    SplitParts parts = splitPrepared(name, prepare(tags), upper);
    return NameSplit{parts.base(), std::move(parts.tag)};
}

int rank(const QString& tag) {
    // Plain ASCII needs no upper-cased copy: a case-blind search finds the same words.
    const bool ascii = isAscii(tag);
    const QString t = ascii ? tag : tag.toUpper();
    const Qt::CaseSensitivity cs = ascii ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (t.contains(QLatin1String("UHD"), cs) || t.contains(QLatin1String("4K"), cs)) return 4;
    if (t.contains(QLatin1String("FHD"), cs) || t.contains(QLatin1String("FULL HD"), cs) ||
        t.contains(QLatin1String("FULLHD"), cs))
        return 3;
    if (t.contains(QLatin1String("HD"), cs)) return 2;
    if (t.contains(QLatin1String("SD"), cs)) return 1;
    return 0;
}

bool isAlt(const QString& tag) {
    if (tag.contains(QLatin1String("ALT"))) return true;
    if (tag.isEmpty()) return false;
    const char16_t c = tag.back().unicode();
    return (c >= u'0' && c <= u'9') || c == 0x00B9 || c == 0x00B2 || c == 0x00B3 || (c >= 0x2070 && c <= 0x2079);
}

QString qualityWord(const QString& tag) { return qualityWordOf(rank(tag), tag); }

QString singleBadge(const QString& name) {
    const QString trimmed = name.trimmed();
    return badgeOfTail(trimmed, qualityTailStart(trimmed));
}

namespace {
// Hash sets for long lists (a name repeated across many categories).
QStringList distinctLabelsHashed(const QStringList& labels) {
    QSet<QString> taken(labels.begin(), labels.end());
    QSet<QString> seen;
    QHash<QString, int> lastNumber;
    QStringList out;
    out.reserve(labels.size());
    for (const QString& l : labels) {
        if (!seen.contains(l)) {
            seen.insert(l);
            out << l;
            continue;
        }
        int n = lastNumber.value(l, 1);
        QString candidate;
        do {
            ++n;
            candidate = l + u' ' + QString::number(n);
        } while (taken.contains(candidate));
        taken.insert(candidate);
        lastNumber.insert(l, n);
        out << candidate;
    }
    return out;
}
}  // namespace

QStringList distinctLabels(const QStringList& labels) {
    if (labels.size() > 32) return distinctLabelsHashed(labels);
    // A channel's or a set's variants are usually few: plain lists serve.
    QStringList taken = labels;
    std::vector<std::pair<QString, int>> lastNumber;  // label -> last number given out
    QStringList out;
    out.reserve(labels.size());
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const QString& l = labels.at(i);
        bool repeat = false;
        for (qsizetype k = 0; k < i && !repeat; ++k) repeat = labels.at(k) == l;
        if (!repeat) {
            out << l;
            continue;
        }
        auto last = std::find_if(lastNumber.begin(), lastNumber.end(), [&](const auto& e) { return e.first == l; });
        int n = last == lastNumber.end() ? 1 : last->second;
        QString candidate;
        do {
            ++n;
            candidate = l + u' ' + QString::number(n);
        } while (taken.contains(candidate));
        taken << candidate;
        if (last == lastNumber.end())
            lastNumber.emplace_back(l, n);
        else
            last->second = n;
        out << candidate;
    }
    return out;
}

std::vector<LiveFamily> families(const std::vector<LiveVariant>& variants) {
    std::vector<LiveFamily> out;
    std::vector<QString> keys;
    for (const LiveVariant& v : variants) {
        const QString key = v.rank >= 1 ? u'r' + QString::number(v.rank) : QStringLiteral("t|") + v.tag;
        auto it = std::find(keys.begin(), keys.end(), key);
        if (it == keys.end()) {
            LiveFamily f;
            f.rank = v.rank;
            f.label = v.rank >= 1 ? QString() : (v.tag.isEmpty() ? v.label : v.tag);
            f.order = int(out.size());
            keys.push_back(key);
            out.push_back(std::move(f));
            out.back().variants.push_back(v);
        } else {
            out[std::size_t(it - keys.begin())].variants.push_back(v);
        }
    }
    for (LiveFamily& f : out) {
        switch (f.rank) {
        case 1: f.label = QStringLiteral("SD"); break;
        case 2: f.label = QStringLiteral("HD"); break;
        case 3: f.label = QStringLiteral("FHD"); break;
        case 4: {
            const bool fourK = std::any_of(f.variants.begin(), f.variants.end(), [](const LiveVariant& v) {
                return v.tag.contains(QLatin1String("4K"), Qt::CaseInsensitive);
            });
            f.label = fourK ? QStringLiteral("4K") : QStringLiteral("UHD");
            break;
        }
        default: break;
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const LiveFamily& a, const LiveFamily& b) {
        if (a.rank != b.rank) return a.rank > b.rank;
        return a.order < b.order;
    });
    return out;
}

namespace {
const LiveVariant* rememberedIn(const std::vector<LiveVariant>& variants, const QString& remembered) {
    for (const LiveVariant& v : variants)
        if (v.label == remembered) return &v;
    for (const LiveVariant& v : variants)
        if (v.tag == remembered) return &v;
    return nullptr;
}
}  // namespace

LiveVariant familyPick(const LiveFamily& family, const QString& remembered) {
    if (!remembered.isEmpty())
        if (const LiveVariant* v = rememberedIn(family.variants, remembered)) return *v;
    return family.variants.empty() ? LiveVariant() : family.variants.front();
}

int sourceIndex(const LiveFamily& family, const QString& streamId) {
    for (std::size_t i = 0; i < family.variants.size(); ++i)
        if (family.variants[i].stream.streamId == streamId) return int(i);
    return -1;
}

LiveVariant nextSource(const LiveFamily& family, const QString& streamId) {
    if (family.variants.empty()) return LiveVariant();
    const int i = sourceIndex(family, streamId);
    if (i < 0 || std::size_t(i) + 1 >= family.variants.size()) return family.variants.front();
    return family.variants[std::size_t(i) + 1];
}

int familyOf(const std::vector<LiveFamily>& families, const QString& streamId) {
    for (std::size_t i = 0; i < families.size(); ++i)
        if (sourceIndex(families[i], streamId) >= 0) return int(i);
    return -1;
}

QString rememberKey(const QString& baseName) { return QStringLiteral("q|") + baseName.trimmed().toUpper(); }

std::vector<LiveVariant> playOrder(const std::vector<LiveVariant>& variants, const std::optional<LiveVariant>& preferred,
                                   const QString& remembered) {
    std::optional<LiveVariant> first = preferred;
    if (!first && variants.size() >= 2 && !remembered.isEmpty())
        if (const LiveVariant* v = rememberedIn(variants, remembered)) first = *v;
    std::vector<LiveVariant> out;
    out.reserve(variants.size() + 1);
    if (first) out.push_back(*first);
    for (int r : {2, 3, 1, 4, 0})
        for (const LiveVariant& v : variants)
            if (v.rank == r && !(first && v == *first)) out.push_back(v);
    return out;
}

QStringList parseTags(const Json& value) {
    std::vector<QString> raw;
    if (value.is_string()) {
        for (const QString& piece : QString::fromStdString(value.get<std::string>()).split(u',')) raw.push_back(piece);
    } else if (value.is_array()) {
        for (const Json& el : value) raw.push_back(el.is_null() ? QString() : json::text(el));
    } else {
        return {};
    }
    QStringList out;
    QSet<QString> seen;
    for (const QString& r : raw) {
        const QString tag = r.simplified().toUpper();
        if (tag.isEmpty() || seen.contains(tag)) continue;
        seen.insert(tag);
        out << tag;
    }
    return out;
}

QStringList& sortByLength(QStringList& tags) {
    std::stable_sort(tags.begin(), tags.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return tags;
}

}  // namespace LiveGroups

namespace live_groups {

QString cleanChannelName(const QString& name) {
    const QString trimmed = name.trimmed();
    return trimmed.left(qualityTailStart(trimmed));
}

QString channelInitials(const QString& name) {
    static const std::set<QString> stopWords{
        QStringLiteral("GLOBO"), QStringLiteral("CANAL"), QStringLiteral("TV"),  QStringLiteral("FHD"),
        QStringLiteral("HD"),    QStringLiteral("SD"),    QStringLiteral("4K"),  QStringLiteral("H265"),
        QStringLiteral("UHD"),   QStringLiteral("DE"),    QStringLiteral("DA"),  QStringLiteral("DO")};
    QString upper = name.toUpper();
    for (QChar& c : upper) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || (u >= 0x00C0 && u <= 0x00DA) || u == u' ';
        if (!keep) c = u' ';
    }
    // Split at blank runs; a leading run gives an empty first piece, as a plain split would.
    QStringList pieces;
    {
        QString current;
        bool inBlank = false;
        for (QChar c : upper) {
            if (c == u' ') {
                if (!inBlank) {
                    pieces << current;
                    current.clear();
                }
                inBlank = true;
            } else {
                current += c;
                inBlank = false;
            }
        }
        pieces << current;
    }
    QString initials;
    int count = 0;
    for (qsizetype i = 0; i < pieces.size() && count < 3; ++i) {
        const QString& p = pieces.at(i);
        if (p.isEmpty() || stopWords.count(p)) continue;
        if (i == 1 && p.size() == 2 && p.at(0) >= u'A' && p.at(0) <= u'Z' && p.at(1) >= u'A' && p.at(1) <= u'Z') continue;
        initials += p.at(0);
        ++count;
    }
    if (count > 0) return initials;
    const QString source = name.trimmed().isEmpty() ? QStringLiteral("?") : name;
    QString compact;
    for (QChar c : source)
        if (!c.isSpace()) compact += c;
    return compact.left(2).toUpper();
}

std::vector<QString> foldedNames(const LiveBuild& build) {
    std::vector<QString> out;
    for (const auto& [categoryId, groups] : build.byCategory)
        for (const LiveGroup& g : groups) out.push_back(titles::foldText(g.name));
    return out;
}

}  // namespace live_groups
