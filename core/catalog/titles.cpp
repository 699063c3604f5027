#include "core/catalog/titles.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

// The accent table: lower-case accented letter -> plain letter; 0 when not in the table.
char16_t plainLetter(char16_t c) {
    switch (c) {
    case u'á': case u'à': case u'â': case u'ã': case u'ä': case u'å': return u'a';
    case u'é': case u'è': case u'ê': case u'ë': return u'e';
    case u'í': case u'ì': case u'î': case u'ï': return u'i';
    case u'ó': case u'ò': case u'ô': case u'õ': case u'ö': return u'o';
    case u'ú': case u'ù': case u'û': case u'ü': return u'u';
    case u'ç': return u'c';
    case u'ñ': return u'n';
    case u'ý': case u'ÿ': return u'y';
    default: return 0;
    }
}

bool asciiSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Quality and language words that a title key leaves out, by length.
bool isStopWord(QStringView w) {
    static constexpr std::u16string_view bySize[10][8] = {
        {},
        {},
        {u"4k", u"8k", u"hd", u"sd"},
        {u"uhd", u"fhd", u"hdr", u"dub", u"leg"},
        {u"h264", u"h265", u"x264", u"x265", u"hevc", u"480p", u"720p", u"dual"},
        {u"hdr10", u"1080p", u"2160p", u"audio"},
        {},
        {u"dublado", u"dublada"},
        {u"dublagem", u"nacional"},
        {u"legendado", u"legendada"},
    };
    if (w.size() < 2 || w.size() > 9) return false;
    const std::u16string_view v(w.utf16(), static_cast<std::size_t>(w.size()));
    for (std::u16string_view s : bySize[w.size()]) {
        if (s.empty()) break;
        if (s == v) return true;
    }
    return false;
}

const QHash<QString, QString>& tagTable() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        auto add = [&t](std::initializer_list<const char*> keys, const char* tag) {
            for (const char* k : keys) t.insert(QString::fromUtf8(k), QString::fromUtf8(tag));
        };
        add({"4K", "UHD", "2160P"}, "4k");
        add({"FHD", "FULLHD", "FULL HD", "1080P"}, "fullhd");
        add({"HD", "720P"}, "hd");
        add({"HDR", "HDR10", "HDR10+", "HYBRID", "DV", "DOLBY VISION"}, "hdr");
        add({"LEG", "LEGENDADO"}, "leg");
        add({"DUB", "DUBLADO"}, "dub");
        add({"DUAL", "DUAL AUDIO"}, "dual");
        add({"NACIONAL"}, "nacional");
        add({"3D"}, "3d");
        add({"IMAX"}, "imax");
        add({"ATMOS", "DOLBY ATMOS"}, "atmos");
        add({"EXTENDED", "ESTENDIDA", "VERSAO ESTENDIDA"}, "estendida");
        return t;
    }();
    return table;
}

#define KRV_PATTERN(name, text)                                            \
    const QRegularExpression& name() {                                     \
        static const QRegularExpression r(QString::fromUtf8(text));       \
        return r;                                                          \
    }
KRV_PATTERN(trailingGroup, "[\\[(]([^\\[\\]()]*)[\\])]$")
KRV_PATTERN(trailingSep, "[\\s\\-–|:]+$")
KRV_PATTERN(splitParenYear, "^(.*?)\\s*\\((\\d{4})\\)\\s*$")
KRV_PATTERN(splitDashYear, "^(.*?\\S)\\s+[-–|]\\s+((?:19|20)\\d{2})\\s*$")
KRV_PATTERN(whiteRun, "\\s+")
#undef KRV_PATTERN

QString stripTrailingSep(const QString& text) {
    const auto m = trailingSep().match(text);
    return m.hasMatch() ? text.left(m.capturedStart()) : text;
}

// The tag of a word or pair, or "" (the one-key table only when asked).
QString tagOf(const QString& word, bool groupTable) {
    const QString key = titles::foldText(word).toUpper();
    const auto it = tagTable().constFind(key);
    if (it != tagTable().constEnd()) return *it;
    if (groupTable && key == QLatin1String("L")) return QStringLiteral("leg");
    return QString();
}

// Start offsets of the white-space separated words of a text.
std::vector<std::pair<qsizetype, qsizetype>> wordSpans(const QString& text) {
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && text.at(i).isSpace()) ++i;
        if (i >= n) break;
        const qsizetype start = i;
        while (i < n && !text.at(i).isSpace()) ++i;
        spans.emplace_back(start, i - start);
    }
    return spans;
}

bool asciiAlnum(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}
bool asciiUpper(QChar c) { return c >= u'A' && c <= u'Z'; }

qsizetype skipSpace(QStringView t, qsizetype i) {
    while (i < t.size() && asciiSpace(t.at(i).unicode())) ++i;
    return i;
}

// The length of a leading "[...]" group (1 to 12 characters inside) and its blanks; 0 if none.
qsizetype bracketPrefixLength(QStringView t) {
    if (t.isEmpty() || t.at(0) != u'[') return 0;
    const qsizetype close = t.indexOf(u']', 1);
    if (close < 2 || close > 13) return 0;
    return skipSpace(t, close + 1);
}

// A leading code of 2 to 5 letters or digits and a bar.
qsizetype pipePrefixLength(QStringView t) {
    qsizetype n = 0;
    while (n < t.size() && asciiAlnum(t.at(n))) ++n;
    if (n < 2 || n > 5) return 0;
    const qsizetype i = skipSpace(t, n);
    if (i >= t.size() || t.at(i) != u'|') return 0;
    return skipSpace(t, i + 1);
}

// Two leading capital letters and a colon.
qsizetype countryPrefixLength(QStringView t) {
    if (t.size() < 3 || !asciiUpper(t.at(0)) || !asciiUpper(t.at(1))) return 0;
    const qsizetype i = skipSpace(t, 2);
    if (i >= t.size() || t.at(i) != u':') return 0;
    return skipSpace(t, i + 1);
}

// Lower case, accents made plain, white space collapsed; with blankGroups every "(...)" and
// "[...]" group counts as one blank (brackets keep their places through lower-casing).
QString fold(QStringView text, bool blankGroups = false) {
    const qsizetype n = text.size();
    const char16_t* src = text.utf16();
    bool ascii = true;
    for (qsizetype i = 0; i < n; ++i) {
        if (src[i] >= 0x80) {
            ascii = false;
            break;
        }
    }
    // Latin-1 letters lower-case by one step; anything beyond goes through Qt's case tables.
    bool latin1 = true;
    if (!ascii)
        for (qsizetype i = 0; i < n && latin1; ++i) latin1 = src[i] < 0x100;
    QString lowered;
    if (!ascii && !latin1) {
        lowered = text.toString().toLower();
        src = reinterpret_cast<const char16_t*>(lowered.constData());
    }
    const qsizetype len = ascii || latin1 ? n : lowered.size();
    // Folding never lengthens the text: write it in place of a buffer of the same size.
    QString out(len, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    qsizetype w = 0;
    bool pendingBlank = false;
    for (qsizetype i = 0; i < len; ++i) {
        char16_t c = src[i];
        if (c < 0x80) {
            if (asciiSpace(c)) {
                pendingBlank = w > 0;
                continue;
            }
            if (blankGroups && (c == u'(' || c == u'[')) {
                const char16_t closing = c == u'(' ? u')' : u']';
                qsizetype close = i + 1;
                while (close < len && src[close] != closing) ++close;
                if (close < len) {
                    pendingBlank = w > 0;
                    i = close;
                    continue;
                }
            }
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        } else if (QChar(c).isSpace()) {
            pendingBlank = w > 0;
            continue;
        } else {
            if (latin1 && c >= 0xC0 && c <= 0xDE && c != 0xD7) c = static_cast<char16_t>(c + 0x20);
            if (const char16_t plain = plainLetter(c)) c = plain;
        }
        if (pendingBlank) {
            dst[w++] = u' ';
            pendingBlank = false;
        }
        dst[w++] = c;
    }
    out.truncate(w);
    return out;
}

// A title trimmed, with its leading tag, code and country prefixes cut.
QStringView afterPrefixes(const QString& title) {
    QStringView t(title);
    while (!t.isEmpty() && t.front().isSpace()) t = t.sliced(1);
    while (!t.isEmpty() && t.back().isSpace()) t.chop(1);
    t = t.mid(bracketPrefixLength(t));
    t = t.mid(pipePrefixLength(t));
    t = t.mid(countryPrefixLength(t));
    return t;
}

// The folded text whose words make the title key: prefixes cut, groups blanked.
QString wordText(const QString& title) { return fold(afterPrefixes(title), true); }

bool wordChar(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); }

// Latin-1 characters as the key folds them (lower case, accents made plain), 0 for those that
// are no word characters then.
struct Latin1Keys {
    char16_t key[256];
    Latin1Keys() {
        for (char16_t c = 0; c < 256; ++c) {
            char16_t k = c;
            if (k >= u'A' && k <= u'Z') k = static_cast<char16_t>(k + 32);
            if (k >= 0xC0 && k <= 0xDE && k != 0xD7) k = static_cast<char16_t>(k + 0x20);
            if (const char16_t plain = plainLetter(k)) k = plain;
            key[c] = wordChar(k) ? k : 0;
        }
    }
};
const Latin1Keys& latin1Keys() {
    static const Latin1Keys keys;
    return keys;
}

// Calls fn(start, length) for each word of a folded text that is not a stop word; runs of
// anything but a-z and 0-9 separate the words.
template <typename Fn>
void forEachWord(const QString& t, Fn fn) {
    const char16_t* d = reinterpret_cast<const char16_t*>(t.constData());
    const qsizetype n = t.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && !wordChar(d[i])) ++i;
        const qsizetype start = i;
        while (i < n && wordChar(d[i])) ++i;
        if (i > start && !isStopWord(QStringView(d + start, i - start))) fn(start, i - start);
    }
}

int yearOfWord(QStringView word) {
    if (word.size() != 4) return 0;
    int n = 0;
    for (QChar c : word) {
        if (c < u'0' || c > u'9') return 0;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n >= 1900 && n <= 2035 ? n : 0;
}

// The year of a "(dddd)" at s[i], else 0.
int parenYearAt(const char16_t* s, qsizetype i, qsizetype n) {
    return s[i] == u'(' && i + 5 < n && s[i + 5] == u')' ? yearOfWord(QStringView(s + i + 1, 4)) : 0;
}

// The key and year of a Latin-1 title in one pass: folded, split, filtered and joined as it is
// read, the last "(dddd)" noted on the way. False, with r untouched, for any other title.
bool latin1KeyYear(const QString& title, TitleKeyYear& r) {
    const QStringView v = afterPrefixes(title);
    const char16_t* s = v.utf16();
    const qsizetype n = v.size();
    const char16_t* keyOf = latin1Keys().key;
    QString t(n, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(t.data());
    qsizetype w = 0;
    qsizetype count = 0;
    qsizetype lastStart = 0;
    int parenYear = 0;
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = s[i];
        if (c >= 0x100) return false;
        if (c == u'(' || c == u'[') {
            // A closed group counts as a blank; years in it still count.
            const char16_t closing = c == u'(' ? u')' : u']';
            qsizetype close = i + 1;
            char16_t any = 0;
            while (close < n && s[close] != closing) any |= s[close++];
            if (any >= 0x100) return false;
            if (close == n) {
                ++i;
                continue;
            }
            for (qsizetype k = i; k < close; ++k)
                if (const int y = parenYearAt(s, k, n)) parenYear = y;
            i = close + 1;
            continue;
        }
        if (!keyOf[c]) {
            ++i;
            continue;
        }
        const qsizetype start = w + (count > 0 ? 1 : 0);
        qsizetype e = start;
        for (char16_t k; i < n && s[i] < 0x100 && (k = keyOf[s[i]]) != 0; ++i) d[e++] = k;
        if (isStopWord(QStringView(d + start, e - start))) continue;
        if (count > 0) d[w] = u' ';
        lastStart = start;
        w = e;
        ++count;
    }
    // The cut prefixes hold no '(' but a tag prefix can: "[(1999)] Film". Its years count only
    // when the rest has none.
    const char16_t* whole = reinterpret_cast<const char16_t*>(title.constData());
    const qsizetype cut = v.utf16() - whole;
    int prefixYear = 0;
    for (qsizetype k = 0; k < cut; ++k) {
        if (whole[k] >= 0x100) return false;
        if (const int y = parenYearAt(whole, k, cut)) prefixYear = y;
    }
    if (!parenYear) parenYear = prefixYear;
    const int trailing = count >= 2 ? yearOfWord(QStringView(d + lastStart, w - lastStart)) : 0;
    if (trailing) w = lastStart - 1;
    t.truncate(w);
    r.key = std::move(t);
    r.year = parenYear ? parenYear : trailing;
    return true;
}

}  // namespace

namespace titles {

QString foldText(const QString& text) { return fold(text); }

TitleKeyYear titleKeyYear(const QString& title) {
    TitleKeyYear r;
    if (latin1KeyYear(title, r)) return r;
    // The kept words are joined in place, over the folded text they come from.
    QString t = wordText(title);
    char16_t* d = reinterpret_cast<char16_t*>(t.data());
    qsizetype w = 0;
    qsizetype count = 0;
    qsizetype lastStart = 0;
    forEachWord(t, [&](qsizetype start, qsizetype n) {
        if (count > 0) d[w++] = u' ';
        lastStart = w;
        std::memmove(d + w, d + start, static_cast<std::size_t>(n) * sizeof(char16_t));
        w += n;
        ++count;
    });
    const int trailing = count >= 2 ? yearOfWord(QStringView(d + lastStart, w - lastStart)) : 0;
    if (trailing) w = lastStart - 1;
    t.truncate(w);
    r.key = std::move(t);
    // The last "(dddd)" in range wins over a trailing year word.
    const char16_t* c = reinterpret_cast<const char16_t*>(title.constData());
    for (qsizetype i = title.size() - 6; i >= 0 && !r.year; --i)
        if (c[i] == u'(' && c[i + 5] == u')') r.year = yearOfWord(QStringView(c + i + 1, 4));
    if (!r.year) r.year = trailing;
    return r;
}

QString titleKey(const QString& title) { return titleKeyYear(title).key; }

int titleYear(const QString& title) { return titleKeyYear(title).year; }

TitleYear splitYear(const QString& title) {
    if (const auto m = splitParenYear().match(title); m.hasMatch()) return {m.captured(1), m.captured(2)};
    if (const auto m = splitDashYear().match(title); m.hasMatch()) return {m.captured(1), m.captured(2)};
    return {title, QString()};
}

VersionSplit versionTags(const QString& title) {
    const QString trimmed = title.trimmed();
    QString text = trimmed;
    std::vector<QString> found;
    while (true) {
        text = stripTrailingSep(text);
        if (text.isEmpty()) break;
        if (const auto m = trailingGroup().match(text); m.hasMatch()) {
            const QString inner = m.captured(1).trimmed();
            std::vector<QString> groupTags;
            if (QString tag = tagOf(inner, true); !tag.isEmpty()) {
                groupTags.push_back(tag);
            } else {
                const QStringList pieces = inner.split(whiteRun(), Qt::SkipEmptyParts);
                bool all = !pieces.isEmpty();
                for (const QString& p : pieces) {
                    QString t = tagOf(p, true);
                    if (t.isEmpty()) {
                        all = false;
                        break;
                    }
                    groupTags.push_back(t);
                }
                if (!all) break;
            }
            for (auto r = groupTags.rbegin(); r != groupTags.rend(); ++r) found.push_back(*r);
            text = text.left(m.capturedStart());
            continue;
        }
        const auto spans = wordSpans(text);
        if (spans.size() >= 3) {
            const auto& a = spans[spans.size() - 2];
            const auto& b = spans[spans.size() - 1];
            const QString pair = text.mid(a.first, a.second) + QLatin1Char(' ') + text.mid(b.first, b.second);
            if (QString tag = tagOf(pair, false); !tag.isEmpty()) {
                found.push_back(tag);
                text = text.left(a.first);
                continue;
            }
        }
        if (spans.size() >= 2) {
            const auto& b = spans.back();
            if (QString tag = tagOf(text.mid(b.first, b.second), false); !tag.isEmpty()) {
                found.push_back(tag);
                text = text.left(b.first);
                continue;
            }
        }
        break;
    }
    const QString base = stripTrailingSep(text).trimmed();
    if (base.isEmpty() || found.empty()) return {{}, trimmed};
    VersionSplit out;
    out.base = base;
    for (auto r = found.rbegin(); r != found.rend(); ++r)
        if (std::find(out.tags.begin(), out.tags.end(), *r) == out.tags.end()) out.tags.push_back(*r);
    return out;
}

}  // namespace titles
